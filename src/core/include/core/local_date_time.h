#pragma once
// A local calendar date and time of the PC, as the clock adapter reads it.

namespace quillon {

struct LocalDateTime {
  int year = 2000; // four digits
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 0; // 0 = Sunday .. 6 = Saturday
};

} // namespace quillon
