#pragma once
// Runs one quillon-cli command: links to the logger (unless the command works offline), does the
// work with the same link and flows as the window, and returns the exit status.

#include "cli/cli_arguments.h"

#include <iosfwd>

namespace quillon::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// out receives the command's output, err messages and progress (progress only when
// errIsTerminal). Needs a QCoreApplication.
int RunCommand(const Arguments& arguments, std::ostream& out, std::ostream& err,
               bool errIsTerminal);

} // namespace quillon::cli
