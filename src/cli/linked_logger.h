#pragma once
// The link and the log flows as quillon-cli runs them, without a window, and the link-up every
// command that talks to a logger starts with.

#include "cli/cli_arguments.h"

#include "link/running_link.h"
#include "logs/log_chart_controller.h"
#include "platform/no_dialogs.h"
#include "sim/stand_in_logger.h"

#include <functional>
#include <memory>
#include <string>

namespace quillon::cli {

// The link and the log flows, as the window has them, without a window.
struct Utility : RunningLink {
  explicit Utility(bool loopbackNetwork) : RunningLink(loopbackNetwork) {}

  NoDialogs dialogs;
  LogChartController controller{link, logConfigSender, dialogs};
};

// A linked logger: the demo logger when one was asked for, and the utility linked to it.
struct LinkedLogger {
  std::unique_ptr<sim::StandInLogger> demo;
  std::unique_ptr<Utility> utility;
};

struct LinkUp {
  int status = 0; // kExitOk, kExitFailure or kExitUsage (a --device that is no address)
  std::string message;
};

// Starts the demo logger if asked, sets the address, checks the host network and links with
// Get-device. trace, when set, receives the diagnostic trace.
LinkUp LinkToLogger(const Arguments& arguments, LinkedLogger& linked,
                    const std::function<void(const std::string&)>& trace);

} // namespace quillon::cli
