#pragma once
// The link and the log flows as quillon-cli runs them, without a window, and the link-up every
// command that talks to a logger starts with.

#include "cli/cli_arguments.h"

#include "link/running_link.h"
#include "logs/log_chart_controller.h"
#include "platform/dialogs.h"
#include "sim/stand_in_logger.h"

#include <functional>
#include <memory>
#include <string>

namespace quillon::cli {

// The command line tells each failure in its own words (the window's boxes speak of its chart
// and its buttons), so boxes are not shown; questions are answered No, because the command line
// asks its questions with options (--stop-logging).
class NoDialogs final : public Dialogs {
public:
  BoxAnswer ShowMessage(BoxKind kind, const std::string&, const std::string&) override {
    return kind == BoxKind::Question ? BoxAnswer::No : BoxAnswer::Ok;
  }
  std::optional<std::string> OpenFileName(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> SaveFileName(const std::string&, const std::string&,
                                          const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> AskText(const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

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
