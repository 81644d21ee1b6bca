#pragma once
// A clock that stays at a chosen instant, for tests.

#include "platform/clock.h"

namespace quillon {

class FixedClock final : public Clock {
public:
  FixedClock() = default;
  explicit FixedClock(const LocalDateTime& now) : now_(now) {}

  LocalDateTime Now() const override { return now_; }
  void Set(const LocalDateTime& now) { now_ = now; }

private:
  LocalDateTime now_;
};

} // namespace quillon
