/*
 * Writes a data-log configuration to the logger and records the write. The constructor registers
 * the Set_Func_Cfg reply handler, which announces logConfigWritten only when the reply's status
 * byte is kStatusAccepted. The async send waits one event-loop turn, then sends the built frame.
 * On success it copies the new configuration into the records, and RecordWrite logs the action
 * with before and after JSON. The blocking form only waits on the async task.
 */
#include "link/log_config_sender.h"

#include "link/link.h"
#include "platform/blocking_wait.h"
#include "platform/event_wait.h"

namespace quillon {

LogConfigSender::LogConfigSender(Link& link) : link_(link) {
  link_.RegisterHandler(cmd::Set_Func_Cfg, [this](ByteSpan reply) {
    if (reply[kReplyStatusByte] == kStatusAccepted)
      emit link_.Facts().logConfigWritten();
  });
}

namespace {

// A write that only turns the data log on or off is a start or a stop; any other is a change of
// its settings.
std::string LogConfigAction(const LogConfig& before, const LogConfig& after) {
  const bool sameSettings = after.recordMode == before.recordMode &&
                            after.fullAction == before.fullAction &&
                            after.startDate == before.startDate &&
                            after.startTime == before.startTime &&
                            after.endDate == before.endDate && after.endTime == before.endTime &&
                            after.intervalSeconds == before.intervalSeconds;
  // Example: enabled going from 0 to 1 with every setting equal gives "data log started"; if
  // intervalSeconds changed as well, the result is "data log settings" although enabled changed
  // too.
  const bool onlySwitch = sameSettings && after.enabled != before.enabled;
  if (!onlySwitch)
    return "data log settings";
  return after.enabled == 1 ? "data log started" : "data log stopped";
}

} // namespace

Outcome LogConfigSender::SendLogConfig(const LogConfig& config) {
  return WaitBlocking(SendLogConfigAsync(config));
}

QCoro::Task<Outcome> LogConfigSender::SendLogConfigAsync(LogConfig config) {
  co_await NextEventLoopTurn();
  // Taken before the send, so the recorded write shows the configuration that the send replaced,
  // even when it fails.
  const LogConfig before = link_.Records().log;
  const Reply reply = co_await link_.Send({cmd::Set_Func_Cfg, [&](Frame& f) {
                                             link_.Trace("Set_Func_Cfg");
                                             return BuildSetFuncCfg(f, config);
                                           }});
  const Outcome outcome = reply.outcome;
  if (outcome.ok())
    link_.Records().log = config;
  // A logger that took enabled = 0 records no more.
  LogConfig after = link_.Records().log;
  // The records keep what was sent; only the copy written to the log shows running as 0.
  if (outcome.ok() && after.enabled == 0)
    after.running = 0;
  RecordWrite(link_, LogConfigAction(before, config), LogConfigJson(before), LogConfigJson(after),
              outcome);
  co_return outcome;
}

} // namespace quillon
