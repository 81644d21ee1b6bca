#pragma once
// Sends the data-log configuration (Set_Func_Cfg). Used by the data logger window's Apply and by
// the log download, which stops a running log first. It owns the Set_Func_Cfg reply.

#include "core/records.h"
#include "link/outcome.h"

#include <QCoro/QCoroTask>

namespace quillon {

class Link;

class LogConfigSender {
public:
  explicit LogConfigSender(Link& link);

  // Sends config. The shared LogConfig record takes config only when the logger accepted it.
  // A refusal clears the pending command, so a later Apply is not blocked by it.
  Outcome SendLogConfig(const LogConfig& config);
  // The same as a coroutine, for flows that await it (the monitor syncs many loggers at once).
  QCoro::Task<Outcome> SendLogConfigAsync(LogConfig config);

private:
  Link& link_;
};

} // namespace quillon
