#include "data_logger_window/schedule_date_edit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTextCharFormat>

#include <algorithm>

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
  // The calendar's drop-down window is shown each time the calendar opens.
  calendar->window()->installEventFilter(this);
}

QDate ScheduleDateEdit::Today() const {
  return std::clamp(QDate::currentDate(), QDate(2000, 1, 1), maximumDate());
}

std::optional<std::string> ScheduleDateEdit::PartialText() const {
  const QString shown = lineEdit()->displayText();
  if (IsEmpty() || shown == textFromDateTime(dateTime()))
    return std::nullopt;
  return shown.toStdString();
}

void ScheduleDateEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (IsEmpty() && !text.isEmpty() && text.front().isDigit()) {
    setDate(Today());
    setSelectedSection(YearSection);
  }
  QDateEdit::keyPressEvent(event);
}

bool ScheduleDateEdit::eventFilter(QObject* watched, QEvent* event) {
  // An empty edit would open its calendar at the "no date" day in 1999. Today is offered
  // instead; the calendar's signals are held so that opening it does not choose a date: the
  // edit stays empty until the operator takes one.
  if (event->type() == QEvent::Show && IsEmpty()) {
    QCalendarWidget* calendar = calendarWidget();
    const QSignalBlocker hold(calendar);
    calendar->setSelectedDate(Today());
  }
  return QDateEdit::eventFilter(watched, event);
}

} // namespace quillon
