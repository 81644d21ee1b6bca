#pragma once
// Hands each alarm notice to every way of delivering a site configured (Alertmanager, the alarm
// command, e-mail), each way on its own lane: notices go in order on each, and one way that is
// down or hangs holds up no other.

#include "alerting/alarm_command_hook.h"
#include "alerting/alarm_mail.h"
#include "alerting/alarm_notice.h"
#include "alerting/alertmanager_client.h"
#include "alerting/delivery_log.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillon::alerting {

// Where alarm notices go; the alarm engine hands them over and goes on at once.
class NoticeSink {
public:
  virtual ~NoticeSink() = default;
  virtual void Send(const AlarmNotice& notice) = 0;
  // Called at every round of the monitor: for what a way repeats by itself.
  virtual void Tick() {}
};

class NoticeDispatch final : public NoticeSink {
public:
  explicit NoticeDispatch(DeliveryLog log);
  ~NoticeDispatch() override;
  NoticeDispatch(const NoticeDispatch&) = delete;
  NoticeDispatch& operator=(const NoticeDispatch&) = delete;

  void UseAlertmanager(AlertmanagerAddress address, AlertmanagerTiming timing = {});
  void UseCommand(ProgramCall command);
  void UseMail(MailSettings settings);

  void Send(const AlarmNotice& notice) override;
  // Alertmanager's resend of firing alerts and its watchdog.
  void Tick() override;
  // Ends once every notice handed over went to each way or failed there (each way bounds its
  // own wait); Alertmanager's queue for a server that is down is left to the process's end.
  QCoro::Task<> Finish();

private:
  struct Lane {
    std::function<QCoro::Task<bool>(const AlarmNotice&)> deliver;
    std::deque<AlarmNotice> queue;
    bool running = false;
    std::optional<QCoro::Task<>> runner;
  };
  void AddLane(std::function<QCoro::Task<bool>(const AlarmNotice&)> deliver);
  static QCoro::Task<> Run(Lane& lane);
  QCoro::Task<> TickOnce();

  DeliveryLog log_;
  std::unique_ptr<AlertmanagerClient> alertmanager_;
  std::unique_ptr<AlarmCommandHook> command_;
  std::unique_ptr<AlarmMailer> mail_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  bool ticking_ = false;
  std::optional<QCoro::Task<>> tick_;
};

} // namespace quillon::alerting
