#pragma once
// quillon-cli archive list|export|import|remove-block: the archive from a terminal, without a
// logger.

#include "cli/cli_arguments.h"

#include <iosfwd>

namespace quillon::cli {

inline bool IsArchiveCommand(Command command) {
  return command == Command::ArchiveList || command == Command::ArchiveExport ||
         command == Command::ArchiveImport || command == Command::ArchiveRemoveBlock;
}

// Runs an archive command; the exit status.
int RunArchiveCommand(const Arguments& arguments, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
