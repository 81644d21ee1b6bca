#include "platform/system_clock.h"

#include <QDateTime>

namespace quillon {

LocalDateTime SystemClock::Now() const {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  // Qt counts Monday as 1 and Sunday as 7; the device counts Sunday as 0.
  return {date.year(),   date.month(),  date.day(),          time.hour(),
          time.minute(), time.second(), date.dayOfWeek() % 7};
}

} // namespace quillon
