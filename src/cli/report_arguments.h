#pragma once
// The command line of "quillon-cli report": which records (raw files, or a logger's range in the
// archive), what to compute about them, and where the PDF goes.

#include "core/record_series.h"
#include "core/statistics.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

struct ParseResult;

struct ReportArguments {
  std::string pdf;
  std::vector<std::string> rawFiles;
  std::optional<std::string> logger; // the MAC, normalised
  std::optional<std::string> archive;
  std::optional<LoggerSeconds> from;
  std::optional<LoggerSeconds> to;
  std::vector<Limit> limits;
  double mktKjPerMol = kDefaultMktActivationKjPerMol;
};

// The parse of arguments when their command is "report"; nothing when it is another command.
std::optional<ParseResult> ParseReportArguments(const std::vector<std::string>& arguments);

} // namespace quillon::cli
