#pragma once
// The audit commands' part of the command line.

#include "cli/cli_arguments.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

// "audit list|verify" with the options already taken (--archive, --logger, --from, --to and
// --json); the problem when it is not a whole audit command.
std::optional<std::string> ParseAuditCommand(const std::vector<std::string>& words, Arguments& a);

// The instants of --from and --to (read on the UTC clock) as Unix milliseconds: a from bound at
// its first millisecond, a to bound at its last.
std::optional<std::int64_t> AuditFromMilliseconds(const Arguments& a);
std::optional<std::int64_t> AuditToMilliseconds(const Arguments& a);

} // namespace quillon::cli
