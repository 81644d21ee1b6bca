#pragma once
// quillon-cli monitor: the site monitor as a long-running service.

#include "cli/cli_arguments.h"

#include <iosfwd>

namespace quillon::cli {

// Runs until SIGTERM or SIGINT; returns the exit status. Needs a QCoreApplication.
int RunMonitor(const Arguments& arguments, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
