#pragma once
// The PC's local date and time.

#include "core/local_date_time.h"

namespace quillon {

class Clock {
public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() const = 0;
};

} // namespace quillon
