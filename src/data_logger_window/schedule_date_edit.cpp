#include "data_logger_window/schedule_date_edit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QTextCharFormat>

namespace quillon {

ScheduleDateEdit::ScheduleDateEdit(QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat("yy/MM/dd");
  setDateRange(NoDate(), QDate(2099, 12, 31));
  setSpecialValueText(" ");
  setCalendarPopup(true);
  QCalendarWidget* calendar = calendarWidget();
  calendar->setFirstDayOfWeek(Qt::Sunday);
  QTextCharFormat weekend;
  weekend.setForeground(QColor(Qt::red));
  calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
  calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
}

void ScheduleDateEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (IsEmpty() && !text.isEmpty() && text.front().isDigit()) {
    setDate(std::clamp(QDate::currentDate(), QDate(2000, 1, 1), maximumDate()));
    setSelectedSection(YearSection);
  }
  QDateEdit::keyPressEvent(event);
}

} // namespace quillon
