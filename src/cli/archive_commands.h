#pragma once
// quillon-cli archive list|export|import|remove-block: the archive from a terminal, without a
// logger.

#include "archive/archive.h"
#include "cli/cli_arguments.h"
#include "cli_commands.h"

#include <ostream>
#include <string>

namespace quillon::cli {

inline bool IsArchiveCommand(Command command) {
  return command == Command::ArchiveList || command == Command::ArchiveExport ||
         command == Command::ArchiveImport || command == Command::ArchiveRemoveBlock;
}

// Tells err "quillon-cli: message"; the failure exit status.
inline int TellFailure(std::ostream& err, const std::string& message) {
  err << "quillon-cli: " << message << '\n';
  return kExitFailure;
}

// The archive --archive names (or the default one), opened to read or to store.
archive::Result<archive::Archive> OpenArchiveOption(const std::optional<std::string>& option,
                                                   archive::Access access);

// Runs an archive command; the exit status.
int RunArchiveCommand(const Arguments& arguments, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
