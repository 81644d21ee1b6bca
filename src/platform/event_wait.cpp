#include "platform/event_wait.h"

#include <QCoro/QCoroTimer>

#include <algorithm>

namespace quillon {

QCoro::Task<> EventWait::Sleep(std::chrono::milliseconds duration) {
  // A wait of nothing still lets the events that are due run before the flow goes on.
  co_await QCoro::sleepFor(std::max(duration, std::chrono::milliseconds::zero()));
}

} // namespace quillon
