#pragma once
// The command line of quillon-cli, parsed without touching anything: a pure function, so every
// form and every mistake can be tested.

#include "cli/report_arguments.h"
#include "cli/stats_arguments.h"
#include "logger_options/logger_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::cli {

enum class Command {
  Info,
  Live,
  LogList,
  LogGet,
  LogGetAll,
  LogConvert,
  ArchiveList,
  ArchiveExport,
  ArchiveImport,
  ArchiveRemoveBlock,
  LogSync,
  SyncConfig,
  LogStats,
  Report,
  AuditList,
  AuditVerify,
  AlarmList,
  AlarmAck,
  Monitor
};

// monitor: what the service takes besides its --config file (kept in configFile) and the
// limits (--limit, in stats.limits).
struct MonitorArguments {
  double pollSeconds = 10.0;
  std::optional<std::string> alertmanagerUrl; // http or https, no user or password in it
  std::optional<std::string> metricsAddress;  // "ADDRESS:PORT", checked when it is opened
};

// Where the logger is comes from the options quillon takes too.
struct Arguments : LoggerOptions {
  Command command = Command::Info;
  // live
  int count = 0; // 0: until interrupted
  double everySeconds = 5.0;
  // log get
  int segment = 0;
  int block = 0;
  std::optional<std::string> rawFile;
  std::optional<std::string> csvFile;
  std::optional<std::string> rawDir;
  bool stopLogging = false;
  // Every change to a logger (a stop or start of its data log) needs a reason, kept with its
  // audit event.
  bool requireReason = false;
  std::optional<std::string> reason;
  // log sync, sync --config (and --archive below)
  bool resumeLogging = false;
  bool verbose = false;
  std::string configFile;
  // log convert
  std::string inputFile;
  // archive: where it is (--archive), whose records (--logger, as a MAC in one form), which
  // (--from, --to: seconds of the logger's clock, inclusive), the export's form, the raw files
  std::optional<std::string> archive;
  std::optional<std::string> logger;
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> to;
  bool iso = false;
  std::vector<std::string> inputFiles;
  std::string blockSha256; // archive remove-block: 64 hex digits
  // audit list prints JSON with --json (kept in stats.json, where the option is read)
  // alarm list (--active; --logger and --json as above) and alarm ack ID --comment TEXT
  bool activeOnly = false;
  std::int64_t alarmId = 0;
  std::optional<std::string> comment;
  // log stats
  StatsArguments stats;
  // report
  ReportArguments report;
  // monitor
  MonitorArguments monitor;
};

// Why an Alertmanager URL cannot be used; nothing when it can: http:// or https://, a host, and
// no user or password (a secret on the command line is seen by every user of the machine).
std::optional<std::string> AlertmanagerUrlProblem(std::string_view url);

struct ParseResult {
  std::optional<Arguments> arguments; // nothing: print message and exit with exitCode
  int exitCode = 0;
  std::string message;
};

// arguments without the program name.
ParseResult ParseArguments(const std::vector<std::string>& arguments);

std::string HelpText();

} // namespace quillon::cli
