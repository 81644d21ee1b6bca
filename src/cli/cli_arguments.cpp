#include "cli/cli_arguments.h"

#include <charconv>
#include <cmath>

namespace quillon::cli {

namespace {

constexpr int kUsage = 2;

ParseResult Usage(const std::string& problem) {
  return {std::nullopt, kUsage, "quillon-cli: " + problem + "\nTry 'quillon-cli --help'.\n"};
}

std::optional<long long> WholeNumber(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty())
    return std::nullopt;
  return value;
}

std::optional<double> Seconds(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Four decimal numbers from 0 to 255 joined by dots: the only form of address the link takes.
bool IsIpv4Address(const std::string& text) {
  std::size_t start = 0;
  for (int field = 0; field < 4; ++field) {
    const std::size_t dot = field < 3 ? text.find('.', start) : text.size();
    if (dot == std::string::npos)
      return false;
    const std::string part = text.substr(start, dot - start);
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    if (const auto n = WholeNumber(part); !n || *n > 255)
      return false;
    start = dot + 1;
  }
  return true;
}

} // namespace

std::string HelpText() {
  return R"(Usage: quillon-cli [OPTIONS] COMMAND

Works with a Quillon data logger from a terminal or a script.

Commands:
  info                         identity, model, firmware, MAC, clock, log state and live
                               readings, one "name: value" a line
  live [--count N] [--every SECONDS]
                               live readings as CSV lines with a header, every SECONDS
                               (default 5) until N lines (default: until interrupted)
  log list                     used segments and blocks with their start stamps
  log get SEGMENT BLOCK [--raw FILE.qnb] [--csv FILE.csv]
                               download one block (segment 0-7, block 0-15); without
                               --raw or --csv its CSV goes to standard output
  log get --all --csv FILE [--raw-dir DIR]
                               download every used block, in turn, into one CSV in time
                               order; with --raw-dir each block also as a .qnb file
  log convert FILE.qnb --csv FILE.csv
                               the CSV of a raw log file, without a logger
  log stats FILE.qnb... [--limit SERIES:LOW..HIGH]... [--mkt-dh KJ_PER_MOL] [--json]
  log stats --logger MAC [--from T] [--to T] [--archive URL] [...]
                               statistics of raw log files or an archive range, without a
                               logger: per series count, minimum and maximum with their
                               times, mean, deviation, mean kinetic temperature (activation
                               energy default 83.144 kJ/mol); time outside each limit and its
                               excursions; gaps. SERIES is temperature_c, temperature_f,
                               humidity, dew_point or lux; either bound may be left out. A
                               table, or JSON with --json. T is 2026-11-15 or
                               2026-11-15T17:07:00
  report --pdf OUT.pdf FILE.qnb...
  report --pdf OUT.pdf --logger MAC [--from T] [--to T] [--archive URL]
                               a PDF report of raw files, or of a logger's records in
                               the archive (T: 2026-11-15 or 2026-11-15T17:07:00):
                               summary, limits and excursions, gaps, chart, and the
                               SHA-256 of every raw block; with
                               --limit SERIES:LOW..HIGH (repeatable; SERIES one of
                               temperature_c, temperature_f, humidity, dew_point, lux;
                               either bound may be left out) and
                               --mkt-dh KJ_PER_MOL (default 83.144)

Options:
  --device ADDRESS   logger IPv4 address (default 192.168.77.1)
  --port N           logger command port (default 13577)
  --loopback         treat loopback as the logger network (a quillon-sim running apart)
  --demo             start the built-in stand-in logger and work with it
  --stop-logging     log get: stop a recording logger first (otherwise log get refuses)
  --trace            write the diagnostic trace to standard error
  -h, --help         show this help

Progress goes to standard error when it is a terminal.
Exit status: 0 success, 1 failure (no partial output file is left), 2 bad usage.
)";
}

ParseResult ParseArguments(const std::vector<std::string>& arguments) {
  if (auto report = ParseReportArguments(arguments))
    return *report;
  Arguments a;
  std::vector<std::string> words;
  bool all = false;
  std::optional<long long> count;
  std::optional<double> every;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= arguments.size())
        return false;
      out = arguments[++i];
      return true;
    };
    std::string v;
    if (arg == "-h" || arg == "--help") {
      return {std::nullopt, 0, HelpText()};
    } else if (arg == "--device") {
      if (!value(v) || !IsIpv4Address(v))
        return Usage("--device needs an IPv4 address: four numbers from 0 to 255 joined by dots, "
                     "such as 192.168.77.1");
      a.device = v;
    } else if (arg == "--port") {
      if (!value(v))
        return Usage("--port needs a number");
      const auto n = WholeNumber(v);
      if (!n || *n < 1 || *n > 65535)
        return Usage("--port needs a number from 1 to 65535");
      a.port = static_cast<std::uint16_t>(*n);
    } else if (arg == "--loopback") {
      a.loopback = true;
    } else if (arg == "--demo") {
      a.demo = true;
    } else if (arg == "--trace") {
      a.trace = true;
    } else if (arg == "--stop-logging") {
      a.stopLogging = true;
    } else if (arg == "--all") {
      all = true;
    } else if (arg == "--count") {
      if (!value(v) || !(count = WholeNumber(v)) || *count < 1 || *count > 1'000'000'000)
        return Usage("--count needs a whole number of at least 1");
    } else if (arg == "--every") {
      if (!value(v) || !(every = Seconds(v)) || *every < 0.1 || *every > 86400)
        return Usage("--every needs a number of seconds from 0.1 to 86400");
    } else if (arg == "--raw" || arg == "--csv" || arg == "--raw-dir") {
      if (!value(v) || v.empty())
        return Usage(arg + " needs a file name");
      (arg == "--raw" ? a.rawFile : arg == "--csv" ? a.csvFile : a.rawDir) = v;
    } else if (const OptionTaken stats = TakeStatsOption(arguments, i, a.stats); stats.taken) {
      if (!stats.error.empty())
        return Usage(stats.error);
    } else if (arg.starts_with("-") && arg.size() > 1 && !WholeNumber(arg)) {
      // A negative number is a value out of range, told as such below, not an option.
      return Usage("unknown option " + arg);
    } else {
      words.push_back(arg);
    }
  }

  if (words.empty())
    return Usage("a command is needed (info, live, log list, log get, log convert, log stats)");
  const bool statsCommand = words.size() >= 2 && words[0] == "log" && words[1] == "stats";
  if (a.stats.AnyOption() && !statsCommand)
    return Usage("--limit, --mkt-dh, --json, --logger, --from, --to and --archive belong to "
                 "log stats");
  const auto tooMany = [&](std::size_t expected) {
    return Usage("unexpected argument " + words[expected]);
  };
  const bool liveOptions = count || every;
  const bool getOptions = a.rawFile || a.csvFile || a.rawDir || all || a.stopLogging;

  if (words[0] == "info" || words[0] == "live") {
    if (words.size() > 1)
      return tooMany(1);
    if (getOptions)
      return Usage("log options do not apply to " + words[0]);
    a.command = words[0] == "info" ? Command::Info : Command::Live;
    if (a.command == Command::Info && liveOptions)
      return Usage("--count and --every belong to live");
    a.count = count ? static_cast<int>(*count) : 0;
    a.everySeconds = every.value_or(5.0);
    return {a, 0, {}};
  }
  if (words[0] != "log")
    return Usage("unknown command " + words[0]);
  if (liveOptions)
    return Usage("--count and --every belong to live");
  if (words.size() < 2)
    return Usage("log needs list, get, convert or stats");

  if (words[1] == "list") {
    if (words.size() > 2)
      return tooMany(2);
    if (getOptions)
      return Usage("log list takes no file options");
    a.command = Command::LogList;
    return {a, 0, {}};
  }
  if (words[1] == "convert") {
    if (words.size() < 3)
      return Usage("log convert needs a FILE.qnb");
    if (words.size() > 3)
      return tooMany(3);
    if (!a.csvFile)
      return Usage("log convert needs --csv FILE.csv");
    if (a.rawFile || a.rawDir || all || a.stopLogging)
      return Usage("log convert takes only --csv");
    a.command = Command::LogConvert;
    a.inputFile = words[2];
    return {a, 0, {}};
  }
  if (statsCommand) {
    if (getOptions)
      return Usage("log stats takes no download or file options");
    if (const std::string problem = TakeStatsFiles(words, 2, a.stats); !problem.empty())
      return Usage("log stats: " + problem);
    a.command = Command::LogStats;
    return {a, 0, {}};
  }
  if (words[1] != "get")
    return Usage("unknown log command " + words[1]);
  if (all) {
    if (words.size() > 2)
      return Usage("log get --all takes no SEGMENT or BLOCK");
    if (!a.csvFile)
      return Usage("log get --all needs --csv FILE");
    if (a.rawFile)
      return Usage("log get --all writes raw files with --raw-dir, not --raw");
    a.command = Command::LogGetAll;
    return {a, 0, {}};
  }
  if (a.rawDir)
    return Usage("--raw-dir belongs to log get --all");
  if (words.size() != 4)
    return Usage("log get needs SEGMENT and BLOCK (or --all)");
  const auto segment = WholeNumber(words[2]);
  const auto block = WholeNumber(words[3]);
  if (!segment || *segment < 0 || *segment > 7)
    return Usage("SEGMENT must be a number from 0 to 7");
  if (!block || *block < 0 || *block > 15)
    return Usage("BLOCK must be a number from 0 to 15");
  a.command = Command::LogGet;
  a.segment = static_cast<int>(*segment);
  a.block = static_cast<int>(*block);
  return {a, 0, {}};
}

} // namespace quillon::cli
