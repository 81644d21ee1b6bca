/*
 * Checks the words of an audit command against the options already scanned, and turns the --from
 * and --to bounds into Unix-epoch milliseconds for the archive's audit query.
 */
#include "cli/audit_arguments.h"

#include "core/statistics.h"

namespace quillon::cli {

namespace {

// --from and --to are read as seconds of a clock that starts in 2000.
constexpr std::int64_t kUnixSecondsAt2000 = 946'684'800;

} // namespace

std::optional<std::string> ParseAuditCommand(const std::vector<std::string>& words, Arguments& a) {
  if (words.size() < 2)
    return "audit needs list or verify";
  if (words.size() > 2)
    return "unexpected argument " + words[2];
  // Audit shares Arguments with log stats, so a --limit or an --mkt-dh other than the default is
  // refused here by its value.
  if (!a.stats.limits.empty() || a.stats.mktActivationKjPerMol != kDefaultMktActivationKjPerMol)
    return "--limit and --mkt-dh belong to log stats and report";
  if (words[1] == "list") {
    if (a.from && a.to && *a.from > *a.to)
      return "--from is after --to";
    a.command = Command::AuditList;
    return std::nullopt;
  }
  if (words[1] == "verify") {
    if (a.logger || a.from || a.to || a.stats.json)
      return "audit verify takes only --archive (it checks the whole trail)";
    a.command = Command::AuditVerify;
    return std::nullopt;
  }
  return "unknown audit command " + words[1];
}

std::optional<std::int64_t> AuditFromMilliseconds(const Arguments& a) {
  if (!a.from)
    return std::nullopt;
  // --from 0 gives (0 + 946684800) * 1000 = 946684800000.
  return (*a.from + kUnixSecondsAt2000) * 1000;
}

std::optional<std::int64_t> AuditToMilliseconds(const Arguments& a) {
  if (!a.to)
    return std::nullopt;
  // Adding 999 stretches the bound to the last millisecond of that second: --to 10 gives
  // 946684810999, so --to stays inclusive.
  return (*a.to + kUnixSecondsAt2000) * 1000 + 999;
}

} // namespace quillon::cli
