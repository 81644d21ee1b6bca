#pragma once
// The command line of "quillon-cli report": the records and the statistics options as log stats
// takes them, and where the PDF goes.

#include "cli/stats_arguments.h"
#include "core/record_series.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

struct ParseResult;

struct ReportArguments {
  std::string pdf;
  // --sign NAME --meaning review|approval|responsibility: the report is signed as it is written;
  // "report sign FILE" signs FILE instead (into --pdf when given, else FILE-signed-N.pdf).
  std::optional<std::string> signer;
  std::optional<std::string> meaning;
  std::optional<std::string> signFile;
  StatsArguments records; // files or an archive range, limits, --mkt-dh (no --json)
  // --from and --to read as logger times; the logger normalised ("00:0E:C6:12:34:56").
  std::optional<LoggerSeconds> from;
  std::optional<LoggerSeconds> to;
};

// The parse of arguments when their command is "report"; nothing when it is another command.
std::optional<ParseResult> ParseReportArguments(const std::vector<std::string>& arguments);

} // namespace quillon::cli
