#include "cli/cli_arguments.h"

#include "cli/archive_arguments.h"
#include "cli/audit_arguments.h"
#include "cli/logger_list.h"

#include <charconv>
#include <cmath>

namespace quillon::cli {

namespace {

constexpr int kUsage = 2;

ParseResult Usage(const std::string& problem) {
  return {std::nullopt, kUsage, "quillon-cli: " + problem + "\nTry 'quillon-cli --help'.\n"};
}

std::optional<double> Seconds(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value))
    return std::nullopt;
  return value;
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
  log sync [--stop-logging [--resume-logging]] [--verbose]
                               store in the archive what it lacks of the logger's log:
                               blocks new or still being written; quiet on success
                               unless --verbose (one summary line)
  sync --config FILE           log sync for each logger listed in FILE (see
                               /etc/quillon/loggers.conf), one line per logger
  archive list                 each archived logger: model, location, first and last record,
                               record count, and gaps longer than three logging intervals
  archive export --logger MAC [--from T] [--to T] --csv FILE [--iso]
                               the archived records of a logger in time order as CSV; with
                               --iso one ISO 8601 date-time column with the PC's UTC offset
                               at each download instead of the date and time columns
  archive import FILE.qnb... --logger MAC
                               raw log files saved earlier into the archive, as the blocks
                               of that logger; a file that is not a raw block is refused
  archive remove-block SHA256 --logger MAC
                               remove one stored block of that logger, named by the SHA-256
                               of its .qnb file (as sha256sum and the report show it), with
                               the records no other stored block holds; says what it removed
  audit list [--logger MAC] [--from T] [--to T] [--json]
                               the audit trail: who did what, when (UTC), to which logger,
                               from which values to which, and why; T as below, in UTC
  audit verify                 walk the audit trail's hash chain and every stored raw
                               block's SHA-256; names the first that does not match (exit 1)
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
                               --mkt-dh KJ_PER_MOL (default 83.144). An archive report
                               is recorded in the audit trail and lists the logger's
                               audit events of the period; with --sign NAME
                               --meaning review|approval|responsibility it is signed
                               as it is written
  report sign FILE.pdf --name NAME --meaning MEANING [--pdf OUT.pdf] [--archive URL]
                               sign a report recorded in the archive's audit trail:
                               the signature block goes into a new version, OUT.pdf
                               or FILE-signed-N.pdf (N: its count of signatures);
                               FILE.pdf stays as it is

Options:
  --device ADDRESS   logger IPv4 address (default 192.168.77.1)
  --port N           logger command port (default 13577)
  --loopback         treat loopback as the logger network (a quillon-sim running apart)
  --demo             start the built-in stand-in logger and work with it
  --stop-logging     log get, log sync: stop a recording logger first (otherwise they
                     refuse)
  --resume-logging   log sync: start logging again afterwards and check that it runs
  --verbose          log sync, sync: a summary line even on success
  --trace            write the diagnostic trace to standard error
  --archive PLACE    the archive: a SQLite file, or a postgresql:// URI (default
                     $QUILLON_ARCHIVE, else $XDG_DATA_HOME/quillon/archive.sqlite;
                     with --demo $XDG_DATA_HOME/quillon/demo-archive.sqlite)
  --from T, --to T   first and last record time on the logger's clock, inclusive:
                     2024-03-09T14:05:00, or 2024-03-09 (from its start, to its end)
  -h, --help         show this help

Output files (--csv, --raw, --raw-dir, --pdf): "-" is standard output; a named pipe
or a device such as /dev/null is written to as it is, never replaced; a folder, a
socket or a link to nothing is refused. Only a regular file is replaced, and only whole.
Progress goes to standard error when it is a terminal.
Exit status: 0 success, 1 failure (no partial output file is left), 2 bad usage.
)";
}

ParseResult ParseArguments(const std::vector<std::string>& arguments) {
  if (auto report = ParseReportArguments(arguments))
    return *report;
  Arguments a;
  ArchiveOptionsSeen archive;
  std::vector<std::string> words;
  bool all = false;
  std::optional<long long> count;
  std::optional<double> every;
  std::optional<std::string> config;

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
    } else if (const auto shared = TakeLoggerOption(arguments, i, a)) {
      if (shared->name == "device" && (shared->error || !IsIpv4Address(*a.device)))
        return Usage("--device needs an IPv4 address: four numbers from 0 to 255 joined by dots, "
                     "such as 192.168.77.1");
      if (shared->error == LoggerOptionError::MissingValue)
        return Usage("--port needs a number");
      if (shared->error == LoggerOptionError::BadPort)
        return Usage("--port needs a number from 1 to 65535");
    } else if (arg == "--stop-logging") {
      a.stopLogging = true;
    } else if (arg == "--resume-logging") {
      a.resumeLogging = true;
    } else if (arg == "--verbose") {
      a.verbose = true;
    } else if (arg == "--config") {
      if (!value(v) || v.empty())
        return Usage("--config needs a file name");
      config = v;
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
    } else if (arg == "--archive" || arg == "--logger" || arg == "--from" || arg == "--to" ||
               arg == "--iso") {
      if (const auto problem = TakeArchiveOption(arguments, i, archive, a))
        return Usage(*problem);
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
    return Usage("a command is needed (info, live, log list, log get, log convert, log stats, "
                 "log sync, sync, archive, audit)");
  const bool loggerOptions = count || every || a.rawFile || a.rawDir || all || a.stopLogging ||
                             a.trace || a.device || a.port || a.loopback || a.demo ||
                             a.resumeLogging || a.verbose || config;
  if (words[0] == "audit") {
    if (loggerOptions || a.csvFile || a.iso)
      return Usage("audit commands work without a logger and take only --archive, --logger, "
                   "--from, --to and --json");
    if (const auto problem = ParseAuditCommand(words, a))
      return Usage(*problem);
    return {a, 0, {}};
  }
  if (words[0] == "archive") {
    if (loggerOptions || a.stats.AnyOption())
      return Usage("archive commands work without a logger and take only archive options");
    if (const auto problem = ParseArchiveCommand(words, a))
      return Usage(*problem);
    return {a, 0, {}};
  }
  const bool statsCommand = words.size() >= 2 && words[0] == "log" && words[1] == "stats";
  if (a.stats.AnyOption() && !statsCommand)
    return Usage("--limit, --mkt-dh and --json belong to log stats");
  if (statsCommand) {
    // An archive range to summarise instead of files: the archive options as the stats read them.
    if (a.iso)
      return Usage("--iso belongs to archive export");
    a.stats.archive = a.archive;
    a.stats.logger = a.logger;
    if (a.from)
      a.stats.from = IsoTimeText(*a.from);
    if (a.to)
      a.stats.to = IsoTimeText(*a.to);
    archive.given = nullptr;
  }
  const auto tooMany = [&](std::size_t expected) {
    return Usage("unexpected argument " + words[expected]);
  };
  const bool liveOptions = count || every;
  const bool getOptions = a.rawFile || a.csvFile || a.rawDir || all || a.stopLogging;
  const bool syncCommand =
      words[0] == "sync" || (words[0] == "log" && words.size() > 1 && words[1] == "sync");
  // Of the archive options, the syncs take only --archive.
  const bool onlyArchivePlace = !a.logger && !a.from && !a.to && !a.iso;
  if (archive.given && !(syncCommand && onlyArchivePlace))
    return Usage(archive.given + std::string(" belongs to the archive commands") +
                 (archive.given == std::string("--archive") ? " and the syncs" : ""));
  if (!syncCommand && (a.resumeLogging || a.verbose || config))
    return Usage("--resume-logging, --verbose and --config belong to log sync and sync");
  if (syncCommand) {
    if (liveOptions || a.rawFile || a.csvFile || a.rawDir || all || !onlyArchivePlace)
      return Usage("log sync and sync take no file, live or archive range options");
    if (a.resumeLogging && !a.stopLogging)
      return Usage("--resume-logging needs --stop-logging");
  }
  if (words[0] == "sync") {
    if (words.size() > 1)
      return tooMany(1);
    if (!config)
      return Usage("sync needs --config FILE");
    if (a.device || a.port || a.demo || a.stopLogging)
      return Usage("sync takes the loggers, their ports and whether to stop logging from its "
                   "--config file");
    a.command = Command::SyncConfig;
    a.configFile = *config;
    return {a, 0, {}};
  }
  if (config)
    return Usage("--config belongs to sync");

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
    return Usage("log needs list, get, convert, stats or sync");
  if (words[1] == "sync") {
    if (words.size() > 2)
      return tooMany(2);
    a.command = Command::LogSync;
    return {a, 0, {}};
  }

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
