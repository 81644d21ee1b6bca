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

Outcome LogConfigSender::SendLogConfig(const LogConfig& config) {
  return WaitBlocking(SendLogConfigAsync(config));
}

QCoro::Task<Outcome> LogConfigSender::SendLogConfigAsync(LogConfig config) {
  co_await NextEventLoopTurn();
  const Reply reply = co_await link_.Send({cmd::Set_Func_Cfg, [&](Frame& f) {
                                             link_.Trace("Set_Func_Cfg");
                                             return BuildSetFuncCfg(f, config);
                                           }});
  const Outcome outcome = reply.outcome;
  if (outcome.ok())
    link_.Records().log = config;
  co_return outcome;
}

} // namespace quillon
