#pragma once
// log sync and sync --config: the logger's log into the archive, from a terminal or a timer.

#include "cli/cli_arguments.h"

#include "archive/archive.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace quillon::cli {

// Runs Command::LogSync or Command::SyncConfig; returns the exit status. Needs a
// QCoreApplication.
int RunSync(const Arguments& arguments, std::ostream& out, std::ostream& err);

// The archive the syncs of `arguments` go to, and where it is; nothing when it cannot be used,
// said on err with `notDone` ("nothing was read").
struct SyncArchive {
  archive::Archive archive;
  std::string location;
};
std::optional<SyncArchive> OpenSyncArchive(const Arguments& arguments, std::ostream& err,
                                           const std::string& notDone);

} // namespace quillon::cli
