/*
 * Parses quillon-cli's command line in fixed stages. Report arguments go first to their own
 * parser. Everything else is scanned against an option table into CliWords, which gathers the
 * command words and the list of options given. FindCommand picks the longest command row that
 * matches, and MisplacedOption refuses any given option whose group bit that row lacks. The row's
 * finish function then checks the positional words, sets Command and copies CliWords-only values
 * into Arguments, and a final step enforces --require-reason. An option's parser lives in
 * kOwnOptions or LoggerOptionRows, while its group lives in kOptionGroups, so a new option needs
 * an entry in both.
 */
#include "cli/cli_arguments.h"

#include "cli/alarm_arguments.h"
#include "cli/archive_arguments.h"
#include "cli/audit_arguments.h"
#include "cli/logger_list.h"
#include "command_grammar/command_grammar.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace quillon::cli {

namespace {

// Exit status for bad usage, as the help text states.
constexpr int kUsage = 2;

ParseResult Usage(const std::string& problem) {
  // No Arguments, exit status 2, and a message on two lines pointing to --help.
  return {std::nullopt, kUsage, "quillon-cli: " + problem + "\nTry 'quillon-cli --help'.\n"};
}

std::optional<double> Seconds(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars must use up the whole text, so "5s" stops at 's' and is refused; isfinite turns
  // away the "inf" and "nan" that from_chars accepts. "2.5" gives 2.5.
  if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

} // namespace

std::string HelpText() {
  // The defaults stated here are set by the parsing code, for example FinishLive's 5 seconds and
  // count 0, so a change to one should be made to the other too.
  return R"(Usage: quillon-cli [OPTIONS] COMMAND

Works with a Quillon data logger from a terminal or a script.

Commands:
  info [--json]                identity, model, firmware, MAC, clock, log state and live
                               readings, one "name: value" a line (model QN-22S-THL,
                               firmware 01.08, clock 2026-12-17T06:32:49 on the logger's
                               clock, log recording or stopped); with --json one object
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
  monitor --config FILE [--limit SERIES:LOW..HIGH]... [--poll SECONDS]
          [--alertmanager URL] [--metrics ADDRESS:PORT]
                               watch every logger of FILE (the sync list, with
                               "monitor sync-minutes M", "monitor syncs-at-once K" and
                               "rule ..." lines): live readings every SECONDS (default
                               10), the logs synced into the archive every M minutes
                               (default 15), K loggers at once (default 16), each
                               logger's clock compared with the PC's at its sync; runs
                               until SIGTERM or SIGINT, which end it cleanly (exit 0).
                               Alarms: the "rule" lines (else --limit) on every reading
                               and on the records each sync stored, a logger silent for
                               "monitor not-answering-seconds" (120), a clock off by
                               "monitor clock-off-seconds" (120); kept in the archive and
                               sent to --alertmanager URL (http or https, no password in
                               it), "monitor alarm-command PROGRAM ARG..." (JSON on its
                               input) and "monitor alarm-mail ADDRESS..." (sendmail -t),
                               again every "monitor repeat-minutes" (60) until
                               acknowledged. --metrics serves /metrics for Prometheus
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
  alarm list [--active] [--logger MAC] [--json]
                               the alarms the monitor raised, by start: number, logger's MAC,
                               level, kind, series, start and end (UTC), extreme value, live
                               or found later in the stored records, acknowledgement, and
                               the rule; --active: those not ended yet
  alarm ack ID --comment TEXT  acknowledge alarm ID as the OS user with a comment (required),
                               recorded in the audit trail; an alarm is acknowledged once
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
  --device ADDRESS   logger IPv4 address (default 192.168.77.1): one host's, so not
                     0.x.x.x, a broadcast or a multicast address
  --port N           logger command port (default 13577)
  --loopback         treat loopback as the logger network (a quillon-sim running apart)
  --demo             start the built-in stand-in logger and work with it
  --stop-logging     log get, log sync: stop a recording logger first (otherwise they
                     refuse)
  --resume-logging   log sync: start logging again afterwards and check that it runs
  --require-reason   every change to a logger (a stop or start of its data log) needs
                     --reason; without it nothing is sent (exit 2)
  --reason TEXT      why the logger is changed, kept with the change in the audit trail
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

namespace {

// The words as the option table leaves them, before a command row makes them whole.
struct CliWords : Arguments {
  // Passed to TakeArchiveOption on each archive option, so that state is kept across separate
  // calls.
  ArchiveOptionsSeen archiveSeen;
  // A --help seen anywhere makes ParseArguments return the help text before any other check.
  bool help = false;
  bool all = false;
  // These live only in CliWords; FinishLive, FinishSync and FinishMonitor copy them into Arguments
  // fields, because the final slice to Arguments drops them.
  std::optional<long long> liveCount;
  std::optional<double> liveEvery;
  std::optional<std::string> config;
};

// Options come in groups; a command row lists the groups it takes.
enum Group : unsigned {
  kLoggerPlace = 1U << 0, // --device, --port, --demo
  kTrace = 1U << 1,
  kLoopback = 1U << 16,
  kStop = 1U << 2,
  kResume = 1U << 3,
  kVerbose = 1U << 4,
  kConfig = 1U << 5,
  kAll = 1U << 6,
  kLive = 1U << 7, // --count, --every
  kRaw = 1U << 8,
  kCsv = 1U << 9,
  kRawDir = 1U << 10,
  kArchivePlace = 1U << 11, // --archive
  kArchiveRange = 1U << 12, // --logger, --from, --to
  kIso = 1U << 13,
  kStatsOptions = 1U << 14, // --limit, --mkt-dh
  kJson = 1U << 15,
  kReason = 1U << 17,       // --require-reason, --reason
  kAlarmOptions = 1U << 18, // --active, --comment
  kMonitor = 1U << 19,      // --poll, --alertmanager, --metrics
};
// The options every logger-reaching command takes, including --trace and the reason options.
constexpr unsigned kLogger = kLoggerPlace | kLoopback | kTrace | kReason;
// The download options; kStop is here so that a row taking kFileOptions also accepts
// --stop-logging.
constexpr unsigned kFileOptions = kRaw | kCsv | kRawDir | kAll | kStop;
constexpr unsigned kArchiveOptions = kArchivePlace | kArchiveRange;

using Row = grammar::Option<CliWords>;
using grammar::Takes;
using Value = std::optional<std::string_view>;

// flag: a bool member of CliWords or of the Arguments it carries.
template <auto flag> std::optional<std::string> SetFlag(CliWords& w, std::string_view, Value) {
  // CliWords derives from Arguments, so a pointer to a bool member of either class works here.
  w.*flag = true;
  return std::nullopt;
}

template <std::optional<std::string> Arguments::*field>
std::optional<std::string> TakeFileName(CliWords& w, std::string_view name, Value value) {
  // A missing value and an empty one are both refused.
  if (!value || value->empty())
    return std::string(name) + " needs a file name";
  w.*field = std::string(*value);
  return std::nullopt;
}

std::optional<std::string> TakeReason(CliWords& w, std::string_view name, Value value) {
  // A reason of only spaces, tabs or line breaks counts as missing.
  if (!value || value->find_first_not_of(" \t\r\n") == std::string_view::npos)
    return std::string(name) + " needs a text: why the logger is changed";
  w.reason = std::string(*value);
  return std::nullopt;
}

std::optional<std::string> TakeConfig(CliWords& w, std::string_view name, Value value) {
  if (!value || value->empty())
    return std::string(name) + " needs a file name";
  w.config = std::string(*value);
  return std::nullopt;
}

std::optional<std::string> TakeComment(CliWords& w, std::string_view name, Value value) {
  // Only a missing value is refused; an empty comment passes this step.
  if (!value)
    return std::string(name) + " needs a text";
  w.comment = std::string(*value);
  return std::nullopt;
}

std::optional<std::string> TakeCount(CliWords& w, std::string_view, Value value) {
  // The upper bound of 1,000,000,000 keeps the value within int for FinishLive's static_cast.
  w.liveCount = value ? WholeNumber(*value) : std::nullopt;
  if (!w.liveCount || *w.liveCount < 1 || *w.liveCount > 1'000'000'000)
    return "--count needs a whole number of at least 1";
  return std::nullopt;
}

std::optional<std::string> TakeEvery(CliWords& w, std::string_view, Value value) {
  w.liveEvery = value ? Seconds(std::string(*value)) : std::nullopt;
  // Accepts 0.1 seconds up to 86400, one day.
  if (!w.liveEvery || *w.liveEvery < 0.1 || *w.liveEvery > 86400)
    return "--every needs a number of seconds from 0.1 to 86400";
  return std::nullopt;
}

// The archive and statistics readers take an option with its value as two words.
std::vector<std::string> OptionWords(std::string_view name, Value value) {
  // "--from" with "2024-03-09" gives {"--from", "2024-03-09"}; a flag such as --iso gives the name
  // alone.
  std::vector<std::string> words{std::string(name)};
  if (value)
    words.emplace_back(*value);
  return words;
}

std::optional<std::string> TakeArchive(CliWords& w, std::string_view name, Value value) {
  const std::vector<std::string> words = OptionWords(name, value);
  // Each call starts the shared reader at index 0 of a fresh vector; how far it advances is not
  // used here.
  std::size_t at = 0;
  return TakeArchiveOption(words, at, w.archiveSeen, w);
}

std::optional<std::string> TakeStats(CliWords& w, std::string_view name, Value value) {
  const std::vector<std::string> words = OptionWords(name, value);
  std::size_t at = 0;
  const OptionTaken taken = TakeStatsOption(words, at, w.stats);
  // The stats reader reports success as an empty error string; here that becomes nullopt.
  if (taken.error.empty())
    return std::nullopt;
  return taken.error;
}

std::optional<std::string> TakePoll(CliWords& w, std::string_view, Value value) {
  const std::optional<double> seconds = value ? Seconds(std::string(*value)) : std::nullopt;
  if (!seconds || *seconds < 0.1 || *seconds > 86400)
    return "--poll needs a number of seconds from 0.1 to 86400";
  w.monitor.pollSeconds = *seconds;
  return std::nullopt;
}

std::optional<std::string> TakeAlertmanager(CliWords& w, std::string_view, Value value) {
  if (!value)
    return "--alertmanager needs a URL";
  if (auto problem = AlertmanagerUrlProblem(*value))
    return "--alertmanager: " + *problem;
  w.monitor.alertmanagerUrl = std::string(*value);
  return std::nullopt;
}

std::optional<std::string> TakeMetrics(CliWords& w, std::string_view, Value value) {
  // Only the presence of a colon is checked here.
  if (!value || value->find(':') == std::string_view::npos)
    return "--metrics needs ADDRESS:PORT";
  w.monitor.metricsAddress = std::string(*value);
  return std::nullopt;
}

// Each row holds the long name, an optional short alias, whether a value follows and the handler.
constexpr auto kOwnOptions = std::to_array<Row>({
    {"--poll", {}, Takes::Value, TakePoll},
    {"--alertmanager", {}, Takes::Value, TakeAlertmanager},
    {"--metrics", {}, Takes::Value, TakeMetrics},
    {"--help", "-h", Takes::Nothing, SetFlag<&CliWords::help>},
    {"--stop-logging", {}, Takes::Nothing, SetFlag<&Arguments::stopLogging>},
    {"--resume-logging", {}, Takes::Nothing, SetFlag<&Arguments::resumeLogging>},
    {"--require-reason", {}, Takes::Nothing, SetFlag<&Arguments::requireReason>},
    {"--reason", {}, Takes::Value, TakeReason},
    {"--verbose", {}, Takes::Nothing, SetFlag<&Arguments::verbose>},
    {"--all", {}, Takes::Nothing, SetFlag<&CliWords::all>},
    {"--config", {}, Takes::Value, TakeConfig},
    {"--count", {}, Takes::Value, TakeCount},
    {"--every", {}, Takes::Value, TakeEvery},
    {"--raw", {}, Takes::Value, TakeFileName<&Arguments::rawFile>},
    {"--csv", {}, Takes::Value, TakeFileName<&Arguments::csvFile>},
    {"--raw-dir", {}, Takes::Value, TakeFileName<&Arguments::rawDir>},
    {"--archive", {}, Takes::Value, TakeArchive},
    {"--logger", {}, Takes::Value, TakeArchive},
    {"--from", {}, Takes::Value, TakeArchive},
    {"--to", {}, Takes::Value, TakeArchive},
    {"--iso", {}, Takes::Nothing, TakeArchive},
    {"--limit", {}, Takes::Value, TakeStats},
    {"--mkt-dh", {}, Takes::Value, TakeStats},
    {"--json", {}, Takes::Nothing, TakeStats},
    {"--active", {}, Takes::Nothing, SetFlag<&Arguments::activeOnly>},
    {"--comment", {}, Takes::Value, TakeComment},
});

std::vector<Row> CliOptions() {
  // The shared logger options such as --device and --port are appended after this file's own rows.
  std::vector<Row> rows(kOwnOptions.begin(), kOwnOptions.end());
  for (const Row& shared : LoggerOptionRows<CliWords>())
    rows.push_back(shared);
  return rows;
}

// Begins with a space, so BelongsElsewhere puts the option's name in front of it.
constexpr const char* kReachesLogger =
    " is for the commands that reach a logger (info, live, log list, log get, log sync)";

struct OptionGroup {
  std::string_view name;
  Group group;
  // A text that starts with a space is a sentence fragment after the option name; any other text
  // stands alone.
  const char* belongs; // where the option does belong, for a command that does not take it
};

constexpr const char* kMonitorOnly = "--poll, --alertmanager and --metrics belong to monitor";

// An option missing from this table gets group 0 and so passes every command.
constexpr auto kOptionGroups = std::to_array<OptionGroup>({
    {"--poll", kMonitor, kMonitorOnly},
    {"--alertmanager", kMonitor, kMonitorOnly},
    {"--metrics", kMonitor, kMonitorOnly},
    {"--device", kLoggerPlace, kReachesLogger},
    {"--port", kLoggerPlace, kReachesLogger},
    {"--loopback", kLoopback, kReachesLogger},
    {"--demo", kLoggerPlace, kReachesLogger},
    {"--trace", kTrace, kReachesLogger},
    {"--stop-logging", kStop, " belongs to log get and log sync"},
    {"--require-reason", kReason, kReachesLogger},
    {"--reason", kReason, kReachesLogger},
    {"--resume-logging", kResume,
     "--resume-logging, --verbose and --config belong to log sync and sync"},
    {"--verbose", kVerbose, "--resume-logging, --verbose and --config belong to log sync and sync"},
    {"--config", kConfig, " belongs to sync and monitor"},
    {"--all", kAll, " belongs to log get"},
    {"--count", kLive, "--count and --every belong to live"},
    {"--every", kLive, "--count and --every belong to live"},
    {"--raw", kRaw, " belongs to log get"},
    {"--csv", kCsv, " belongs to log get, log convert and archive export"},
    {"--raw-dir", kRawDir, " belongs to log get --all"},
    {"--archive", kArchivePlace, " belongs to the archive commands, the syncs and log get"},
    {"--logger", kArchiveRange, " belongs to the archive commands"},
    {"--from", kArchiveRange, " belongs to the archive commands"},
    {"--to", kArchiveRange, " belongs to the archive commands"},
    {"--iso", kIso, " belongs to archive export"},
    {"--limit", kStatsOptions, "--limit and --mkt-dh belong to log stats and report"},
    {"--mkt-dh", kStatsOptions, "--limit and --mkt-dh belong to log stats and report"},
    {"--json", kJson, " belongs to info, log stats, audit list and alarm list"},
    {"--active", kAlarmOptions, " belongs to alarm list"},
    {"--comment", kAlarmOptions, " belongs to alarm ack"},
});

// A linear search by name.
Group GroupOf(std::string_view option) {
  for (const OptionGroup& g : kOptionGroups)
    if (g.name == option)
      return g.group;
  // Group 0 passes every command in MisplacedOption.
  return Group(0); // --help
}

std::string BelongsElsewhere(std::string_view option) {
  for (const OptionGroup& g : kOptionGroups)
    if (g.name == option)
      return g.belongs[0] == ' ' ? std::string(option) + g.belongs : std::string(g.belongs);
  // Used for an option that is not in kOptionGroups.
  return std::string(option) + " does not apply here";
}

// What a command row says of options it does not take, for some of them in its own words.
struct Refusal {
  // The group bits this refusal covers.
  unsigned groups;
  const char* text;
};

// One command: its words, the option groups it takes and what makes it whole.
struct CommandRow {
  std::string_view words; // "log get"
  unsigned takes;
  // Rows with fewer refusals leave the rest value-initialized with groups 0, which no group ever
  // matches, so their null text is never read.
  std::array<Refusal, 2> refusals;
  // Checks the words left after the scan, sets the command, and returns a usage problem or
  // nullopt.
  std::optional<std::string> (*finish)(CliWords& w, const std::vector<std::string>& words);
};

std::optional<std::string> NoMoreWords(const std::vector<std::string>& words, std::size_t count) {
  // count is how many words are allowed, command words included: "log list x" with count 2 gives
  // "unexpected argument x".
  if (words.size() > count)
    return "unexpected argument " + words[count];
  return std::nullopt;
}

std::optional<std::string> FinishInfo(CliWords& w, const std::vector<std::string>& words) {
  w.command = Command::Info;
  return NoMoreWords(words, 1);
}

std::optional<std::string> FinishLive(CliWords& w, const std::vector<std::string>& words) {
  w.command = Command::Live;
  // A count of 0 means keep going until interrupted, and the interval defaults to 5 seconds.
  w.count = static_cast<int>(w.liveCount.value_or(0));
  w.everySeconds = w.liveEvery.value_or(5.0);
  return NoMoreWords(words, 1);
}

std::optional<std::string> FinishLogList(CliWords& w, const std::vector<std::string>& words) {
  w.command = Command::LogList;
  return NoMoreWords(words, 2);
}

std::optional<std::string> FinishLogConvert(CliWords& w, const std::vector<std::string>& words) {
  // words[2] is the raw file; words[0] and words[1] are "log convert".
  if (words.size() < 3)
    return "log convert needs a FILE.qnb";
  if (auto extra = NoMoreWords(words, 3))
    return extra;
  if (!w.csvFile)
    return "log convert needs --csv FILE.csv";
  w.command = Command::LogConvert;
  w.inputFile = words[2];
  return std::nullopt;
}

std::optional<std::string> FinishLogStats(CliWords& w, const std::vector<std::string>& words) {
  // An archive range to summarise instead of files: the archive options as the stats read them.
  w.stats.archive = w.archive;
  w.stats.logger = w.logger;
  if (w.from)
    w.stats.from = IsoTimeText(*w.from);
  if (w.to)
    w.stats.to = IsoTimeText(*w.to);
  // The file names start at words[2]; an empty string means they were taken.
  if (const std::string problem = TakeStatsFiles(words, 2, w.stats); !problem.empty())
    return "log stats: " + problem;
  w.command = Command::LogStats;
  return std::nullopt;
}

std::optional<std::string> FinishLogSync(CliWords& w, const std::vector<std::string>& words) {
  // Resuming only makes sense once logging has been stopped, so --resume-logging needs
  // --stop-logging.
  if (w.resumeLogging && !w.stopLogging)
    return "--resume-logging needs --stop-logging";
  w.command = Command::LogSync;
  return NoMoreWords(words, 2);
}

std::optional<std::string> FinishSync(CliWords& w, const std::vector<std::string>& words) {
  if (auto extra = NoMoreWords(words, 1))
    return extra;
  if (!w.config)
    return "sync needs --config FILE";
  if (w.resumeLogging && !w.stopLogging)
    return "--resume-logging needs --stop-logging";
  w.command = Command::SyncConfig;
  w.configFile = *w.config;
  return std::nullopt;
}

std::optional<std::string> FinishLogGet(CliWords& w, const std::vector<std::string>& words) {
  // With --all there are no SEGMENT or BLOCK words; every used block goes into one CSV, and raw
  // copies come only from --raw-dir.
  if (w.all) {
    if (words.size() > 2)
      return "log get --all takes no SEGMENT or BLOCK";
    if (!w.csvFile)
      return "log get --all needs --csv FILE";
    if (w.rawFile)
      return "log get --all writes raw files with --raw-dir, not --raw";
    w.command = Command::LogGetAll;
    return std::nullopt;
  }
  if (w.rawDir)
    return "--raw-dir belongs to log get --all";
  if (words.size() != 4)
    return "log get needs SEGMENT and BLOCK (or --all)";
  const auto segment = WholeNumber(words[2]);
  const auto block = WholeNumber(words[3]);
  // Segments 0 to 7 and blocks 0 to 15, the ranges the help text gives.
  if (!segment || *segment < 0 || *segment > 7)
    return "SEGMENT must be a number from 0 to 7";
  if (!block || *block < 0 || *block > 15)
    return "BLOCK must be a number from 0 to 15";
  w.command = Command::LogGet;
  w.segment = static_cast<int>(*segment);
  w.block = static_cast<int>(*block);
  return std::nullopt;
}

std::optional<std::string> FinishArchive(CliWords& w, const std::vector<std::string>& words) {
  // The archive, audit and alarm rows pass their subcommand words to their own parsers, which also
  // set the command.
  return ParseArchiveCommand(words, w);
}

std::optional<std::string> FinishAudit(CliWords& w, const std::vector<std::string>& words) {
  return ParseAuditCommand(words, w);
}

std::optional<std::string> FinishAlarm(CliWords& w, const std::vector<std::string>& words) {
  return ParseAlarmCommand(words, w);
}

std::optional<std::string> FinishMonitor(CliWords& w, const std::vector<std::string>& words) {
  if (auto extra = NoMoreWords(words, 1))
    return extra;
  if (!w.config)
    return "monitor needs --config FILE";
  // --mkt-dh shares kStatsOptions with --limit, which monitor takes, so it is refused here by its
  // value; a value equal to the default cannot be told apart and passes.
  if (w.stats.json || w.stats.mktActivationKjPerMol != kDefaultMktActivationKjPerMol)
    return "--json and --mkt-dh do not apply to monitor";
  w.command = Command::Monitor;
  w.configFile = *w.config;
  return std::nullopt;
}

constexpr const char* kArchiveNoLogger =
    "archive commands work without a logger and take only archive options";
constexpr const char* kAuditNoLogger = "audit commands work without a logger and take only "
                                       "--archive, --logger, --from, --to and --json";
constexpr const char* kSyncsNoFiles =
    "log sync and sync take no file, live or archive range options";

constexpr const char* kAlarmNoLogger = "alarm commands work without a logger and take only "
                                       "--archive, --logger, --active, --comment and --json";

// FindCommand picks the longest matching row, so the order of rows decides nothing. An option
// whose group a row neither takes nor refuses is named through BelongsElsewhere.
constexpr auto kCommands = std::to_array<CommandRow>({
    {"monitor",
     kLoopback | kConfig | kArchivePlace | kStatsOptions | kMonitor,
     {{{kLoggerPlace | kStop | kResume,
        "monitor takes the loggers, their ports and whether to stop logging from its --config "
        "file"},
       {kLive | kRaw | kCsv | kRawDir | kAll | kArchiveRange | kIso | kVerbose,
        "monitor takes only --config, --limit, --poll, --alertmanager, --metrics, --archive "
        "and --loopback"}}},
     FinishMonitor},
    {"info", kLogger | kJson, {{{kFileOptions, "log options do not apply to info"}}}, FinishInfo},
    {"live", kLogger | kLive, {{{kFileOptions, "log options do not apply to live"}}}, FinishLive},
    {"log list", kLogger, {{{kFileOptions, "log list takes no file options"}}}, FinishLogList},
    {"log get", kLogger | kFileOptions | kArchivePlace, {}, FinishLogGet},
    // The offline log commands let the options that name a logger pass, as scripts that always
    // give them rely on.
    {"log convert",
     kCsv | kLogger,
     {{{kRaw | kRawDir | kAll | kStop, "log convert takes only --csv"}}},
     FinishLogConvert},
    {"log stats",
     kArchiveOptions | kStatsOptions | kJson | kLogger,
     {{{kFileOptions, "log stats takes no download or file options"}}},
     FinishLogStats},
    {"log sync",
     kLogger | kStop | kResume | kVerbose | kArchivePlace,
     {{{kLive | kRaw | kCsv | kRawDir | kAll | kArchiveRange | kIso, kSyncsNoFiles}}},
     FinishLogSync},
    {"sync",
     kTrace | kLoopback | kReason | kResume | kVerbose | kConfig | kArchivePlace,
     {{{kLoggerPlace | kStop, "sync takes the loggers, their ports and whether to stop logging "
                              "from its --config file"},
       {kLive | kRaw | kCsv | kRawDir | kAll | kArchiveRange | kIso, kSyncsNoFiles}}},
     FinishSync},
    {"archive",
     kArchiveOptions | kIso | kCsv,
     {{{kLogger | kFileOptions | kLive | kResume | kVerbose | kConfig | kStatsOptions | kJson,
        kArchiveNoLogger}}},
     FinishArchive},
    {"audit",
     kArchiveOptions | kJson,
     {{{kLogger | kFileOptions | kLive | kResume | kVerbose | kConfig | kIso, kAuditNoLogger},
       {kStatsOptions, "--limit and --mkt-dh belong to log stats and report"}}},
     FinishAudit},
    {"alarm",
     kArchiveOptions | kJson | kAlarmOptions,
     {{{kLogger | kFileOptions | kLive | kResume | kVerbose | kConfig | kIso, kAlarmNoLogger},
       {kStatsOptions, "--limit and --mkt-dh belong to log stats and report"}}},
     FinishAlarm},
});

// The row whose words begin the command words; the longest such row.
const CommandRow* FindCommand(const std::vector<std::string>& words) {
  // Each row's words are split at spaces and compared one by one with the leading command words;
  // any words left over stay for the finish function. For "log get 0 3", only the "log get" row
  // matches.
  const CommandRow* found = nullptr;
  for (const CommandRow& row : kCommands) {
    std::string_view rest = row.words;
    std::size_t at = 0;
    bool matches = true;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      if (at >= words.size() || words[at] != rest.substr(0, space)) {
        matches = false;
        break;
      }
      ++at;
      rest = space == rest.npos ? std::string_view() : rest.substr(space + 1);
    }
    // Longer is measured in characters of row.words; on a tie, the row found first stays.
    if (matches && (!found || row.words.size() > found->words.size()))
      found = &row;
  }
  return found;
}

// Reached only when no row matched. Under a first word of "log", the second word is either missing
// or unknown.
std::string CommandProblem(const std::vector<std::string>& words) {
  if (words.empty())
    return "a command is needed (info, live, log list, log get, log convert, log stats, "
           "log sync, sync, monitor, archive, audit, alarm)";
  if (words[0] != "log")
    return "unknown command " + words[0];
  if (words.size() < 2)
    return "log needs list, get, convert, stats or sync";
  return "unknown log command " + words[1];
}

// The first option given that the command does not take, in the command's words or the
// option's.
std::optional<std::string> MisplacedOption(const CommandRow& row,
                                           const std::vector<std::string_view>& given) {
  // Options are checked in the order they were given, and the first misplaced one is reported; a
  // row's own refusal text wins over the option's text.
  for (const std::string_view option : given) {
    const Group group = GroupOf(option);
    if (group == 0 || (row.takes & group) != 0)
      continue;
    for (const Refusal& refusal : row.refusals)
      if ((refusal.groups & group) != 0)
        return refusal.text;
    return BelongsElsewhere(option);
  }
  return std::nullopt;
}

} // namespace

ParseResult ParseArguments(const std::vector<std::string>& arguments) {
  // Report arguments go through their own parser first, and its result is returned as it is.
  if (auto report = ParseReportArguments(arguments))
    return *report;
  CliWords w;
  const std::vector<std::string_view> views = grammar::WordViews(arguments);
  const grammar::Scan scan =
      grammar::ScanArguments<CliWords>(views, CliOptions(), w, {.negativeNumbersAreWords = true});
  // Help comes before scan problems, unknown options and every command check.
  if (w.help)
    return {std::nullopt, 0, HelpText()};
  if (scan.problem)
    return Usage(*scan.problem);
  if (scan.unknown)
    return Usage("unknown option " + *scan.unknown);
  const CommandRow* row = FindCommand(scan.words);
  if (!row)
    return Usage(CommandProblem(scan.words));
  if (auto misplaced = MisplacedOption(*row, scan.given))
    return Usage(*misplaced);
  if (auto problem = row->finish(w, scan.words))
    return Usage(*problem);
  // A sync's --config file may stop loggers too.
  const bool changesLogger = w.stopLogging || w.command == Command::SyncConfig;
  if (w.requireReason && changesLogger && !w.reason)
    return Usage("--require-reason: this command may stop a logger's data log, so it needs "
                 "--reason TEXT; nothing was sent");
  // Slicing to Arguments drops the CliWords-only fields, which the finish functions have already
  // copied where they are needed.
  return {static_cast<const Arguments&>(w), 0, {}};
}

std::optional<std::string> AlertmanagerUrlProblem(std::string_view url) {
  std::string_view rest = url;
  if (rest.starts_with("http://"))
    rest.remove_prefix(7);
  else if (rest.starts_with("https://"))
    rest.remove_prefix(8);
  else
    return "the URL must begin with http:// or https://";
  // The authority runs up to the first '/', '?' or '#'; an '@' inside it means a user or password
  // is in the URL.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos)
    return "the URL must not hold a user or password (give them in a file the service reads)";
  if (authority.empty() || authority.front() == ':')
    return "the URL names no host";
  // Whitespace is checked over the whole URL, path included.
  if (url.find_first_of(" \t\r\n") != std::string_view::npos)
    return "the URL must not hold spaces or line breaks";
  return std::nullopt;
}

} // namespace quillon::cli
