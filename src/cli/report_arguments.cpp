/*
 * Recognises a "report" command after any leading options and parses its arguments into Arguments,
 * or returns nothing so that another parser can take the line. ParseReportArguments first finds
 * the command word, skipping options and their values with TakesValue. It then reads every other
 * argument, passing stats options to TakeStatsOption. Finally it checks the combinations: either
 * signing an existing PDF, or writing a new one from raw files or an archive range. Each problem
 * becomes a usage result with status 2, while --help gives status 0 and the help text.
 */
#include "cli/report_arguments.h"

#include "archive/archive.h"
#include "cli/cli_arguments.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quillon::cli {

namespace {

// Every option of the program that takes a value, so that the command word is found whatever
// stands before it.
constexpr std::array<std::string_view, 18> kOptionsWithValue = {
    "--device", "--port",   "--count",  "--every",  "--raw",    "--csv",
    "--raw-dir", "--archive", "--config", "--pdf",   "--limit",  "--mkt-dh",
    "--logger", "--from",   "--to",     "--sign",   "--name",   "--meaning"};

// If a value-taking option were missing from the list, the scan would mistake that option's value
// for the command word.
bool TakesValue(std::string_view option) {
  return std::find(kOptionsWithValue.begin(), kOptionsWithValue.end(), option) !=
         kOptionsWithValue.end();
}

ParseResult Usage(const std::string& problem) {
  return {std::nullopt, 2, "quillon-cli: " + problem + "\nTry 'quillon-cli --help'.\n"};
}

} // namespace

std::optional<ParseResult> ParseReportArguments(const std::vector<std::string>& arguments) {
  std::size_t command = 0;
  // Each option before the command is skipped, together with its value when it takes one. For
  // "--archive DIR report", the command is found at index 2. A value-taking option at the very end
  // pushes command past the end, which means the line is not a report.
  while (command < arguments.size() && arguments[command].starts_with("-"))
    command += TakesValue(arguments[command]) ? 2 : 1;
  if (command >= arguments.size() || arguments[command] != "report")
    return std::nullopt;

  Arguments a;
  a.command = Command::Report;
  ReportArguments& r = a.report;
  std::optional<std::string> pdf;
  std::vector<std::string> files;
  // "report sign FILE": the word right after the command.
  const bool signing = command + 1 < arguments.size() && arguments[command + 1] == "sign";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // Arguments before the command word are read too, so options may stand on either side of it.
    if (i == command || (signing && i == command + 1))
      continue;
    if (arg == "-h" || arg == "--help")
      return ParseResult{std::nullopt, 0, HelpText()};
    if (!arg.starts_with("-") || arg == "-") {
      files.push_back(arg);
    } else if (arg == "--trace") {
      // the report talks to no logger: nothing to trace
    } else if (arg == "--pdf") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty())
        return Usage("--pdf needs a file name");
      pdf = arguments[++i];
    } else if (arg == "--logger" || arg == "--from" || arg == "--to" || arg == "--archive") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty())
        return Usage(arg + " needs a value");
      std::optional<std::string>& field = arg == "--logger" ? r.records.logger
                                          : arg == "--from" ? r.records.from
                                          : arg == "--to"   ? r.records.to
                                                            : r.records.archive;
      field = arguments[++i];
    } else if (arg == "--sign" || arg == "--name" || arg == "--meaning") {
      // --name is allowed only when signing and --sign only when not, while --meaning goes with
      // both. --sign and --name fill the same signer field.
      if (arg != "--meaning" && (arg == "--name") != signing)
        return Usage(signing ? "report sign takes the signer as --name NAME"
                             : "--name belongs to report sign");
      if (i + 1 >= arguments.size() || arguments[i + 1].empty())
        return Usage(arg + " needs a value");
      (arg == "--meaning" ? r.meaning : r.signer) = arguments[++i];
    } else if (arg == "--json") {
      return Usage("--json belongs to log stats");
    } else if (const OptionTaken taken = TakeStatsOption(arguments, i, r.records); taken.taken) {
      if (!taken.error.empty())
        return Usage(taken.error);
    } else {
      return Usage(arg + " does not apply to report");
    }
  }
  if (r.meaning && *r.meaning != "review" && *r.meaning != "approval" &&
      *r.meaning != "responsibility")
    return Usage("--meaning is review, approval or responsibility");
  if (r.signer.has_value() != r.meaning.has_value())
    return Usage(signing ? "report sign needs --name NAME and --meaning MEANING"
                         : "--sign NAME and --meaning MEANING go together");
  // Signing an existing file skips the --pdf requirement and the record checks; in this case
  // --pdf, if given, only names the output.
  if (signing) {
    if (files.size() != 1 || !r.signer)
      return Usage("report sign needs one FILE.pdf, --name NAME and --meaning MEANING");
    r.signFile = files.front();
    r.pdf = pdf.value_or("");
    return ParseResult{a, 0, {}};
  }
  if (!pdf)
    return Usage("report needs --pdf FILE.pdf");
  r.pdf = *pdf;
  if (const std::string problem = TakeStatsFiles(files, 0, r.records); !problem.empty())
    return Usage("report: " + problem);
  StatsArguments& records = r.records;
  if (records.logger) {
    // NormalizeMac gives nothing for text it cannot read as a MAC, and that becomes a usage error.
    records.logger = archive::NormalizeMac(*records.logger);
    if (!records.logger)
      return Usage("--logger needs a MAC address such as 00:0E:C6:12:34:56");
  }
  for (const bool from : {true, false}) {
    const std::optional<std::string>& text = from ? records.from : records.to;
    if (!text)
      continue;
    const auto time =
        archive::ParseRangeTime(*text, from ? archive::RangeEdge::From : archive::RangeEdge::To);
    if (!time)
      return Usage(std::string(from ? "--from" : "--to") +
                   " needs a date or date and time such as 2026-11-15 or 2026-11-15T17:07:00");
    (from ? r.from : r.to) = time;
  }
  // Equal times pass, giving a range of a single instant.
  if (r.from && r.to && *r.from > *r.to)
    return Usage("--from is later than --to");
  // Only archive reports are recorded (see the report command), and only a recorded report can
  // carry a signature.
  if (r.signer && !records.logger)
    return Usage("--sign needs a report of the archive (--logger MAC): only a recorded report "
                 "can be signed");
  return ParseResult{a, 0, {}};
}

} // namespace quillon::cli
