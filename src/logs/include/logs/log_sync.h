#pragma once
// The sync of one logger into the archive: read the record table, plan which blocks the archive
// lacks, download each on the link, store each whole block in one archive transaction, and sum
// up. Each block is stored in a transaction of its own, so what was read before a failure is
// kept. Stopping and restarting a recording logger are part of the flow, so that no caller can
// leave a logger stopped without saying so.

#include "core/bytes.h"
#include "core/records.h"
#include "logs/sync_plan.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class Link;
class LogChartController;

// Who the linked logger is, as its Get-device reply told; an empty mac when none is linked.
archive::LoggerIdentity LinkedLoggerIdentity(Link& link);

// A block of a logger of deviceType (1 or 10) as the archive keeps it, downloaded now, with the
// logger's clock offset against the PC's measured in the same run (nothing when unknown).
archive::DownloadedBlock ArchiveBlock(const TableBlock& where, ByteSpan bytes, bool complete,
                                      std::uint8_t deviceType,
                                      std::optional<std::int64_t> clockOffsetSeconds);

// The logger's clock as it read at pcUnixSeconds, minus the PC's local wall clock then (positive:
// the logger is ahead); nothing when the clock is no real time.
std::optional<std::int64_t> ClockOffsetSeconds(const DeviceClockBcd& loggerClock,
                                               std::int64_t pcUnixSeconds);

// Reads the logger's clock now (a live-data request, which sets nothing on the logger) and gives
// its offset against the PC's; nothing when the logger does not answer.
QCoro::Task<std::optional<std::int64_t>> MeasureClockOffset(Link& link);

struct SyncOptions {
  bool stopLogging = false;   // stop a recording logger (otherwise the sync refuses)
  bool resumeLogging = false; // start it again afterwards and check that it runs
  // Told before each block is read: its place among the blocks to read, and how many they are.
  std::function<void(std::size_t index, std::size_t count)> blockStarting = {};
};

struct SyncSummary {
  int blocksRead = 0;
  int blocksSkipped = 0;
  std::size_t recordsInserted = 0;
  std::size_t recordsAlreadyArchived = 0;
  std::size_t recordsConflicting = 0;
};

// What became of the logger's logging.
enum class LoggingAfterSync {
  Untouched,   // it was not recording, or the sync refused: nothing was sent about it
  LeftStopped, // stopped as asked, not started again
  Resumed,     // started again, and Get-device shows it recording
  NotResumed,  // stopped, and starting it again failed or did not take: it is NOT logging
  Unknown,     // the stop went unanswered and so did Get-device: it may not be logging
};

struct SyncResult {
  SyncSummary summary;
  // One message per thing that went wrong (a refusal, a block not read, an archive failure).
  std::vector<std::string> failures;
  LoggingAfterSync logging = LoggingAfterSync::Untouched;
  bool cancelled = false; // Cancel ended it (one of the failures says where)
  std::string loggingMessage; // why it is not logging, for NotResumed
  // An earlier sync had stopped the logger and ended before it started it again (it was
  // killed): this run started it again, and this says so. Empty otherwise.
  std::string earlierStopUndone;

  bool ok() const { return failures.empty() && logging != LoggingAfterSync::NotResumed; }
};

// "2 blocks read, 14 skipped, 5376 records inserted, 21 already archived, 0 conflicting"
std::string SummaryText(const SyncSummary& summary);

// What a sync came to, for the operator of the desktop program: the summary, each failure, and
// what became of the logging, in sentences; failed when something went wrong that the operator
// did not ask for (a cancel is not a failure, a logger that may not be logging is).
struct SyncReport {
  std::string text;
  bool failed = false;
};
SyncReport ReportOf(const SyncResult& result);

class LogSync {
public:
  // controller works on link; its dialogs see what its steps report, and Run returns every
  // failure itself.
  LogSync(Link& link, LogChartController& controller, archive::Archive& archive);

  // Syncs the linked logger (Get-device has answered).
  SyncResult Run(const SyncOptions& options);
  // The same as a coroutine: many loggers, each on its own link, sync at once in one thread.
  QCoro::Task<SyncResult> RunAsync(SyncOptions options);

  // Ends a running sync at once: the block being read is dropped and no further one is read;
  // what was stored stays, and a logger stopped for the sync is still started again. A cancel
  // before Run makes Run read nothing.
  void Cancel();

private:
  // Starts logging again when an earlier sync stopped it and did not live to start it again.
  // False when that failed: the run goes no further.
  QCoro::Task<bool> UndoEarlierStop(std::string mac, SyncResult& result);
  // The record table against the archive; nothing (and a failure) when either cannot be read.
  QCoro::Task<std::optional<SyncPlan>> Plan(std::string mac, SyncResult& result);
  // Stops a recording logger, noting the stop in the archive first when it is to be undone.
  // False when the run goes no further.
  QCoro::Task<bool> Stop(std::string mac, LogConfig previous, const SyncOptions& options,
                         SyncResult& result);
  QCoro::Task<> ReadAndStore(const archive::LoggerIdentity& logger, const SyncPlan& plan,
                             const SyncOptions& options, SyncResult& result);
  QCoro::Task<> Resume(std::string mac, LogConfig previous, SyncResult& result);
  // Starts logging with previous (enabled) and checks with Get-device that it records; empty
  // when it does, else why not.
  QCoro::Task<std::string> StartAgain(LogConfig previous);

  Link& link_;
  LogChartController& controller_;
  archive::Archive& archive_;
  bool cancelled_ = false;
  std::optional<std::int64_t> clockOffset_; // measured at the start of the run
};

} // namespace quillon
