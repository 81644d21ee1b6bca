#include "platform/event_wait.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>

namespace quillon {

QCoro::Task<> EventWait::Sleep(std::chrono::milliseconds duration) {
  // Precise: a flow's wait is part of what the logger sees, never cut short by timer slack. A
  // wait of nothing still lets the events that are due run before the flow goes on.
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  timer.start(std::max(duration, std::chrono::milliseconds::zero()));
  co_await timer;
}

QCoro::Task<> NextEventLoopTurn() {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await timer;
}

} // namespace quillon
