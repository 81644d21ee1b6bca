#pragma once
// quillon-cli audit list|verify: the audit trail from a terminal, without a logger.

#include "cli/cli_arguments.h"

#include <iosfwd>

namespace quillon::cli {

inline bool IsAuditCommand(Command command) {
  return command == Command::AuditList || command == Command::AuditVerify;
}

// Runs an audit command; the exit status.
int RunAuditCommand(const Arguments& arguments, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
