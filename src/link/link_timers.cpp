#include "link/link_timers.h"

#include "link/link.h"

namespace quillon {

LinkTimers::LinkTimers(Link& link, QObject* parent) : QObject(parent), link_(link) {
  connect(&supervision_, &QTimer::timeout, this, &LinkTimers::OnSupervisionTimer);
  connect(&resend_, &QTimer::timeout, this, [this] { link_.ResendTick(); });
}

void LinkTimers::Start() {
  supervision_.stop();
  supervision_.setInterval(link_.Timings().supervisionInterval);
  supervision_.start();
  resend_.stop();
  resend_.setInterval(link_.Timings().resendInterval);
  resend_.start();
}

void LinkTimers::Stop() {
  supervision_.stop();
  resend_.stop();
}

void LinkTimers::OnSupervisionTimer() {
  // The tick may wait inside a transaction while events run; it must not run again meanwhile.
  supervision_.stop();
  link_.SupervisionTick();
  supervision_.start();
}

} // namespace quillon

#include "link/moc_link_timers.cpp"
