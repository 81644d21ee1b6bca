#pragma once
// A schedule date edit: "yy/MM/dd" with a calendar, years 2000 to 2099, and an empty look for a
// date the logger reported that is no date. The empty edit keeps that reported value; typing into
// it, or opening its calendar, starts from today, so a two-digit year lands in this century.

#include <QDateEdit>

#include <optional>
#include <string>

namespace quillon {

class ScheduleDateEdit : public QDateEdit {
public:
  // The value that stands for "no date": the day before the range, shown empty.
  static QDate NoDate() { return {1999, 12, 31}; }

  explicit ScheduleDateEdit(QWidget* parent = nullptr);

  bool IsEmpty() const { return date() == NoDate(); }

  // The text shown when it is no whole date (the operator cleared or cut it): the edit still
  // holds its last date, which must not be sent in its place.
  std::optional<std::string> PartialText() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Today, within the edit's range.
  QDate Today() const;
};

} // namespace quillon
