#include "cli/report_arguments.h"

#include "archive/archive.h"
#include "cli/cli_arguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace quillon::cli {

namespace {

// Every option of the program that takes a value, so that the command word is found whatever
// stands before it.
constexpr std::array<std::string_view, 15> kOptionsWithValue = {
    "--device", "--port",   "--count", "--every",  "--raw",    "--csv",    "--raw-dir", "--archive",
    "--config", "--pdf",    "--limit", "--mkt-dh", "--logger", "--from",   "--to"};

bool TakesValue(std::string_view option) {
  return std::find(kOptionsWithValue.begin(), kOptionsWithValue.end(), option) !=
         kOptionsWithValue.end();
}

ParseResult Usage(const std::string& problem) {
  return {std::nullopt, 2, "quillon-cli: " + problem + "\nTry 'quillon-cli --help'.\n"};
}

std::optional<double> PositiveNumber(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value) || value <= 0)
    return std::nullopt;
  return value;
}

} // namespace

std::optional<ParseResult> ParseReportArguments(const std::vector<std::string>& arguments) {
  std::size_t command = 0;
  while (command < arguments.size() && arguments[command].starts_with("-"))
    command += TakesValue(arguments[command]) ? 2 : 1;
  if (command >= arguments.size() || arguments[command] != "report")
    return std::nullopt;

  Arguments a;
  a.command = Command::Report;
  ReportArguments& r = a.report;
  std::optional<std::string> pdf;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (i == command)
      continue;
    if (arg == "-h" || arg == "--help")
      return ParseResult{std::nullopt, 0, HelpText()};
    if (!arg.starts_with("-") || arg == "-") {
      r.rawFiles.push_back(arg);
      continue;
    }
    if (arg == "--trace")
      continue; // the report talks to no logger: nothing to trace
    if (!TakesValue(arg))
      return Usage(arg + " does not apply to report");
    if (i + 1 >= arguments.size() || arguments[i + 1].empty())
      return Usage(arg + " needs a value");
    const std::string& v = arguments[++i];
    if (arg == "--pdf") {
      pdf = v;
    } else if (arg == "--archive") {
      r.archive = v;
    } else if (arg == "--logger") {
      r.logger = archive::NormalizeMac(v);
      if (!r.logger)
        return Usage("--logger needs a MAC address such as 00:0E:C6:12:34:56");
    } else if (arg == "--from" || arg == "--to") {
      const bool from = arg == "--from";
      const auto time =
          archive::ParseRangeTime(v, from ? archive::RangeEdge::From : archive::RangeEdge::To);
      if (!time)
        return Usage(arg + " needs a date or date and time such as 2026-11-15 or "
                           "2026-11-15T17:07:00");
      (from ? r.from : r.to) = time;
    } else if (arg == "--limit") {
      LimitReading limit = ReadLimitText(v);
      if (!limit.limit)
        return Usage("--limit " + v + ": " + limit.error);
      r.limits.push_back(*limit.limit);
    } else if (arg == "--mkt-dh") {
      const auto dh = PositiveNumber(v);
      if (!dh || *dh > 1000)
        return Usage("--mkt-dh needs the activation energy in kJ/mol, a number above 0 and up "
                     "to 1000 (83.144 when left out)");
      r.mktKjPerMol = *dh;
    } else {
      return Usage(arg + " does not apply to report");
    }
  }
  if (!pdf)
    return Usage("report needs --pdf FILE.pdf");
  r.pdf = *pdf;
  if (r.rawFiles.empty() == !r.logger)
    return Usage(r.logger ? "report takes raw files or --logger MAC, not both"
                          : "report needs raw files (FILE.qnb...) or --logger MAC");
  if (r.archive && !r.logger)
    return Usage("--archive belongs to a report of --logger MAC");
  if (r.from && r.to && *r.from > *r.to)
    return Usage("--from is later than --to");
  return ParseResult{a, 0, {}};
}

} // namespace quillon::cli
