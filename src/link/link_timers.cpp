#include "link/link_timers.h"

#include "link/link.h"

#include <QCoro/QCoroTask>

namespace quillon {

LinkTimers::LinkTimers(Link& link, QObject* parent) : QObject(parent), link_(link) {
  connect(&supervision_, &QTimer::timeout, this, &LinkTimers::OnSupervisionTimer);
  connect(&resend_, &QTimer::timeout, this, [this] { link_.ResendTick(); });
}

void LinkTimers::Start() {
  running_ = true;
  supervision_.stop();
  supervision_.setInterval(link_.Timings().supervisionInterval);
  supervision_.start();
  resend_.stop();
  resend_.setInterval(link_.Timings().resendInterval);
  resend_.start();
}

void LinkTimers::Stop() {
  running_ = false;
  supervision_.stop();
  resend_.stop();
}

void LinkTimers::OnSupervisionTimer() {
  // The tick may wait for a transaction while events run; it must not run again meanwhile. The
  // timer starts again when the tick's task ends, unless the timers were stopped since.
  supervision_.stop();
  QCoro::connect(link_.SupervisionTick(), this, [this] {
    if (running_ && !supervision_.isActive())
      supervision_.start();
  });
}

} // namespace quillon

#include "link/moc_link_timers.cpp"
