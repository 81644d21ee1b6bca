#include "alerting/notice_dispatch.h"

namespace quillon::alerting {

NoticeDispatch::NoticeDispatch(DeliveryLog log) : log_(std::move(log)) {}

// A lane still delivering when the dispatch goes keeps its frame until it ends (QCoro lets a
// task that is dropped finish); Finish is awaited before that in the service.
NoticeDispatch::~NoticeDispatch() = default;

void NoticeDispatch::AddLane(std::function<QCoro::Task<bool>(const AlarmNotice&)> deliver) {
  auto lane = std::make_unique<Lane>();
  lane->deliver = std::move(deliver);
  lanes_.push_back(std::move(lane));
}

void NoticeDispatch::UseAlertmanager(AlertmanagerAddress address, AlertmanagerTiming timing) {
  alertmanager_ = std::make_unique<AlertmanagerClient>(std::move(address), log_, timing);
  AddLane([client = alertmanager_.get()](const AlarmNotice& notice) -> QCoro::Task<bool> {
    return [](AlertmanagerClient* to, AlarmNotice copy) -> QCoro::Task<bool> {
      co_await to->Deliver(copy);
      co_return true;
    }(client, notice);
  });
}

void NoticeDispatch::UseCommand(ProgramCall command) {
  command_ = std::make_unique<AlarmCommandHook>(std::move(command), log_);
  AddLane([hook = command_.get()](const AlarmNotice& notice) { return hook->Deliver(notice); });
}

void NoticeDispatch::UseMail(MailSettings settings) {
  mail_ = std::make_unique<AlarmMailer>(std::move(settings), log_);
  AddLane([mailer = mail_.get()](const AlarmNotice& notice) { return mailer->Deliver(notice); });
}

void NoticeDispatch::Send(const AlarmNotice& notice) {
  for (const auto& lane : lanes_) {
    lane->queue.push_back(notice);
    if (!lane->running)
      lane->runner.emplace(Run(*lane));
  }
}

QCoro::Task<> NoticeDispatch::Run(Lane& lane) {
  lane.running = true;
  while (!lane.queue.empty()) {
    // The notice lives in this frame while the way delivers it (it may keep a reference).
    const AlarmNotice notice = lane.queue.front();
    lane.queue.pop_front();
    co_await lane.deliver(notice);
  }
  lane.running = false;
}

void NoticeDispatch::Tick() {
  if (alertmanager_ && !ticking_)
    tick_.emplace(TickOnce());
}

QCoro::Task<> NoticeDispatch::TickOnce() {
  ticking_ = true;
  co_await alertmanager_->Tick();
  ticking_ = false;
}

QCoro::Task<> NoticeDispatch::Finish() {
  for (const auto& lane : lanes_)
    while (lane->running)
      co_await *lane->runner;
  if (ticking_)
    co_await *tick_;
}

} // namespace quillon::alerting
