#pragma once
// log sync and sync --config: the logger's log into the archive, from a terminal or a timer.

#include "cli/cli_arguments.h"

#include <iosfwd>

namespace quillon::cli {

// Runs Command::LogSync or Command::SyncConfig; returns the exit status. Needs a
// QCoreApplication.
int RunSync(const Arguments& arguments, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
