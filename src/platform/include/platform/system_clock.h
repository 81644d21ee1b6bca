#pragma once
// The PC's local date and time.

#include "platform/clock.h"

namespace quillon {

class SystemClock final : public Clock {
public:
  LocalDateTime Now() const override;
};

} // namespace quillon
