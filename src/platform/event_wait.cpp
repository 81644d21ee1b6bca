#include "platform/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace quillon {

void EventWait::Sleep(std::chrono::milliseconds duration) {
  if (duration <= std::chrono::milliseconds::zero()) {
    QCoreApplication::processEvents();
    return;
  }
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(duration);
  loop.exec();
}

} // namespace quillon
