/*
 * Pipes one notice to the configured command as a single JSON line on its standard input. A
 * failure is logged with the alert's name and logger, and the result is true only when
 * RunWithInput reports nothing wrong.
 */
#include "alerting/alarm_command_hook.h"

#include "alerting/notice_text.h"

namespace quillon::alerting {

AlarmCommandHook::AlarmCommandHook(ProgramCall command, DeliveryLog log)
    : command_(std::move(command)), log_(std::move(log)) {}

QCoro::Task<bool> AlarmCommandHook::Deliver(const AlarmNotice& notice) {
  const std::optional<std::string> failed =
      co_await RunWithInput(command_, NoticeJson(notice) + "\n");
  // OneLine flattens the alarm texts so the log entry stays on one line.
  if (failed && log_)
    log_("alarm command " + *failed + "; the notice of " + OneLine(notice.alertname) + " for " +
         OneLine(notice.logger) + " was not taken");
  co_return !failed;
}

} // namespace quillon::alerting
