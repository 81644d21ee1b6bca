#include "link/log_config_sender.h"

#include "link/link.h"

namespace quillon {

LogConfigSender::LogConfigSender(Link& link) : link_(link) {
  link_.RegisterHandler(cmd::Set_Func_Cfg, [this](ByteSpan reply) {
    link_.Session().pendingCommand = 0;
    if (reply[kReplyStatusByte] == kStatusAccepted)
      emit link_.Facts().logConfigWritten();
  });
}

Outcome LogConfigSender::SendLogConfig(const LogConfig& config) {
  if (auto refused = link_.CheckBeforeSend(cmd::Set_Func_Cfg))
    return *refused;
  link_.Trace("Set_Func_Cfg");
  const Outcome outcome =
      link_.Transact(cmd::Set_Func_Cfg, BuildSetFuncCfg(link_.CommandFrame(), config));
  link_.Session().supervisionTicks = 0;
  if (outcome.ok())
    link_.Records().log = config;
  return outcome;
}

} // namespace quillon
