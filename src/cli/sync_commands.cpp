/*
 * Syncs one logger, or each logger listed in a monitor-style config file, into the archive,
 * reporting per logger and keeping the exit status. RunSync opens the archive, builds one
 * SyncRunner over it and its lock folder, and routes SIGTERM and SIGINT to that runner through
 * TerminationSignals. SyncOne links, locks, runs LogSync and records each sync. The runner's
 * running_ and interruption_ are the state shared with the signal callback: a signal cancels the
 * sync in progress and keeps any further logger from being synced.
 */
#include "sync_commands.h"

#include "audit_recording.h"
#include "cli/logger_list.h"
#include "cli_commands.h"
#include "linked_logger.h"
#include "logs/logger_lock.h"
#include "monitor/monitor_config.h"
#include "termination_signals.h"

#include "archive/archive.h"
#include "archive/open_for_store.h"
#include "logs/log_sync.h"

#include <fstream>
#include <ostream>
#include <sstream>

namespace quillon::cli {

namespace {

// What became of one logger: its exit status and its line ("2 blocks read, ..." or why not).
struct LoggerOutcome {
  int status = kExitOk;
  std::string line;
};

class SyncRunner {
public:
  SyncRunner(std::ostream& err, archive::Archive& archive, std::string lockFolder)
      : err_(err), archive_(archive), lockFolder_(std::move(lockFolder)) {}

  // Links to the logger `a` names, takes its lock, syncs it and starts its logging again when
  // asked. Messages that must never be missed (a logger left stopped) go to standard error
  // whatever becomes of the line.
  LoggerOutcome SyncOne(const Arguments& a, const std::string& who) {
    LinkedLogger linked;
    std::function<void(const std::string&)> trace;
    // An empty function means no tracing; with trace set, each line goes to err.
    if (a.trace)
      trace = [this](const std::string& line) { err_ << line << '\n'; };
    const LinkUp up = LinkToLogger(a, linked, trace);
    if (up.status != kExitOk)
      return {up.status, up.message};
    Utility& u = *linked.utility;
    const archive::LoggerIdentity logger = LinkedLoggerIdentity(u.link);
    // A signal that came while linking stops here, before the logger's lock is taken or anything
    // is read.
    if (!interruption_.empty())
      return {kExitFailure, "ended by " + interruption_ + " before the sync began"};
    // The lock lives until SyncOne returns, so it covers the run and the recording; a non-empty
    // text from Take says why the logger is busy.
    LoggerLock lock;
    if (std::string busy = lock.Take(lockFolder_, logger.mac, &archive_); !busy.empty())
      return {kExitFailure, busy};

    LogSync sync(u.link, u.controller, archive_);
    // running_ points at this local LogSync only while Run is going, so Interrupt can cancel it;
    // it is cleared right after so that a later signal never reaches an object that is gone.
    running_ = &sync;
    // A signal taken between the check above and running_ being set is caught here, and the sync
    // starts cancelled.
    if (!interruption_.empty())
      sync.Cancel();
    const SyncResult result =
        sync.Run({.stopLogging = a.stopLogging, .resumeLogging = a.resumeLogging});
    running_ = nullptr;
    const std::string& name = who.empty() ? logger.mac : who;
    TellLogging(result, name);
    if (result.summary.recordsConflicting > 0)
      err_ << "quillon-cli: " << name << ": " << result.summary.recordsConflicting
           << " record(s) differ from the archived ones of the same time; both are kept "
              "(archive list counts them)\n";
    std::string line = SummaryText(result.summary);
    const std::optional<std::string> unrecorded =
        RecordSync(archive_, logger.mac, result, a.reason);
    // Success needs all three: no failure, no cancellation and a recorded sync.
    if (result.ok() && !result.cancelled && !unrecorded)
      return {kExitOk, line};
    // The failure line joins its causes with "; " and ends with the summary in brackets, as in
    // "ended by SIGTERM; the logger is NOT logging (2 blocks read, ...)".
    std::string failure;
    if (result.cancelled && !interruption_.empty())
      failure = "ended by " + interruption_;
    for (const std::string& problem : result.failures)
      failure += (failure.empty() ? "" : "; ") + problem;
    if (unrecorded)
      failure += (failure.empty() ? "" : "; ") + *unrecorded;
    if (result.logging == LoggingAfterSync::NotResumed)
      failure += std::string(failure.empty() ? "" : "; ") + "the logger is NOT logging";
    return {kExitFailure, failure + " (" + line + ")"};
  }

  // SIGTERM or SIGINT: the running sync ends at its next step (a logger it stopped is started
  // again and checked), and no further logger is synced.
  void Interrupt(const std::string& signal) {
    // Only the first signal's name is kept; a later one cancels again but changes no text.
    if (interruption_.empty())
      interruption_ = signal;
    if (running_ != nullptr)
      running_->Cancel();
  }
  bool Interrupted() const { return !interruption_.empty(); }

private:
  // Each way logging can stand after the sync gets its own message on err, whether or not the sync
  // as a whole succeeded, so a stopped logger is reported even when the line is lost.
  void TellLogging(const SyncResult& result, const std::string& who) {
    if (!result.earlierStopUndone.empty())
      err_ << "quillon-cli: " << who << ": " << result.earlierStopUndone << "\n";
    if (result.logging == LoggingAfterSync::LeftStopped)
      err_ << "quillon-cli: " << who
           << ": the logger is NOT logging: its data log was stopped for the sync and stays "
              "stopped (--resume-logging starts it again)\n";
    if (result.logging == LoggingAfterSync::Unknown)
      err_ << "quillon-cli: " << who
           << ": WARNING: the logger may NOT be logging: it did not answer the request to stop "
              "its data log nor the Get-device after it; check it in the data logger window.\n";
    if (result.logging == LoggingAfterSync::NotResumed)
      err_ << "quillon-cli: " << who
           << ": WARNING: the logger is NOT logging: " << result.loggingMessage
           << ". Its data log was stopped for the sync; start it again from the data logger "
              "window.\n";
  }

  std::ostream& err_;
  archive::Archive& archive_;
  std::string lockFolder_;
  // Non-null only during LogSync::Run in SyncOne.
  LogSync* running_ = nullptr;
  std::string interruption_; // the signal that asked to end, once one did
};

int LogSyncCommand(const Arguments& a, SyncRunner& runner, std::ostream& out, std::ostream& err) {
  const LoggerOutcome outcome = runner.SyncOne(a, {});
  if (outcome.status == kExitOk) {
    // The summary line is printed only with verbose; a failed write to out turns the run into a
    // failure.
    if (a.verbose && !(out << outcome.line << '\n' << std::flush)) {
      err << "quillon-cli: could not write to standard output\n";
      return kExitFailure;
    }
    return kExitOk;
  }
  err << "quillon-cli: " << outcome.line << '\n';
  return outcome.status;
}

int SyncConfigCommand(const Arguments& a, SyncRunner& runner, std::ostream& out,
                      std::ostream& err) {
  std::ifstream file(a.configFile, std::ios::binary);
  std::ostringstream text;
  if (!file || !(text << file.rdbuf())) {
    err << "quillon-cli: cannot read " << a.configFile << '\n';
    return kExitFailure;
  }
  // The monitor's file serves as well: its settings and rules are the monitor's business.
  const monitor::MonitorConfig list =
      monitor::ParseMonitorConfig(text.str(), monitor::RuleLines::Kept);
  if (!list.error.empty()) {
    err << "quillon-cli: " << a.configFile << ": " << list.error << '\n';
    return kExitUsage;
  }
  if (list.loggers.empty()) {
    err << "quillon-cli: " << a.configFile << " lists no logger\n";
    return kExitUsage;
  }
  int status = kExitOk;
  // Loggers are synced one after another in file order; after a signal each remaining one gets a
  // FAILED line without being linked.
  for (const ListedLogger& listed : list.loggers) {
    if (runner.Interrupted()) {
      status = kExitFailure;
      out << listed.name << ' ' << listed.address << ':' << listed.port
          << ": FAILED: not synced: the run was ended by a signal\n";
      continue;
    }
    Arguments one = a;
    one.device = listed.address;
    one.port = listed.port;
    // Refuse leaves stopLogging off; StopResume is the only mode that also starts logging again
    // afterwards.
    one.stopLogging = listed.logging != LoggingWhileSyncing::Refuse;
    one.resumeLogging = listed.logging == LoggingWhileSyncing::StopResume;
    const LoggerOutcome outcome = runner.SyncOne(one, listed.name);
    if (outcome.status != kExitOk)
      status = kExitFailure;
    out << listed.name << ' ' << listed.address << ':' << listed.port << ": "
        << (outcome.status == kExitOk ? "ok: " : "FAILED: ") << outcome.line << '\n'
        << std::flush;
  }
  // The stream's failure state stays set after a failed write, so one check after all lines
  // catches any of them.
  if (!out) {
    err << "quillon-cli: could not write to standard output\n";
    return kExitFailure;
  }
  return status;
}

} // namespace

std::optional<SyncArchive> OpenSyncArchive(const Arguments& a, std::ostream& err,
                                           const std::string& notDone) {
  // demo picks the demonstration archive rather than the loggers' one.
  archive::Result<archive::OpenedArchive> opened = archive::OpenArchiveToStore(
      a.archive, a.demo ? archive::ArchiveFor::Demonstration : archive::ArchiveFor::Loggers);
  if (!opened) {
    err << "quillon-cli: " << opened.error() << "; " << notDone << "\n";
    return std::nullopt;
  }
  return SyncArchive{std::move(opened->archive), std::move(opened->location)};
}

int RunSync(const Arguments& a, std::ostream& out, std::ostream& err) {
  std::optional<SyncArchive> opened = OpenSyncArchive(a, err, "nothing was read");
  if (!opened)
    return kExitFailure;
  // One lock folder, derived from the archive's location, serves every logger of this run.
  SyncRunner runner(err, opened->archive, LoggerLock::FolderFor(opened->location));
  // terminations is declared after runner, so it is destroyed first: its final drain may still
  // call runner.Interrupt while the runner exists. The signals stay blocked until RunSync returns.
  const TerminationSignals terminations(
      [&runner](const std::string& signal) { runner.Interrupt(signal); });
  // Not fatal: without the signalfd the signals end the process as before, and the sync goes on.
  if (!terminations.Problem().empty())
    err << "quillon-cli: SIGTERM and SIGINT will end the sync at once: " << terminations.Problem()
        << '\n';
  return a.command == Command::SyncConfig ? SyncConfigCommand(a, runner, out, err)
                                          : LogSyncCommand(a, runner, out, err);
}

} // namespace quillon::cli
