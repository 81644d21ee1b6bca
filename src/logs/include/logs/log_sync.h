#pragma once
// The sync of one logger into the archive: read the record table, plan which blocks the archive
// lacks, download each on the link, store each whole block in one archive transaction, and sum
// up. Stopping and restarting a recording logger are part of the flow, so that no caller can
// leave a logger stopped without saying so.

#include "core/bytes.h"
#include "core/records.h"
#include "logs/sync_plan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

class Link;
class LogChartController;

// Who the logger is, as its Get-device reply told.
struct LoggerIdentity {
  std::string mac; // "00:1A:2B:3C:4D:5E"
  std::string model;
  std::string firmware;
  std::string location; // UTF-8
  std::uint8_t deviceType = 10;
};

// The identity of the linked logger; an empty mac when none is linked.
LoggerIdentity LinkedLoggerIdentity(Link& link);

// A verified block, whole, as it goes into the archive.
struct DownloadedBlock {
  TableBlock where;
  ByteSpan bytes; // kLogBlockSize bytes
  bool complete = false;
};

// Records of one store, by what became of them.
struct StoreCounts {
  long long inserted = 0;
  long long alreadyArchived = 0;
  long long conflicting = 0;
};

// What the sync needs of the archive. Each call is whole or, with an error, changes nothing.
class SyncArchive {
public:
  virtual ~SyncArchive() = default;
  struct Blocks {
    std::vector<ArchivedBlock> blocks;
    std::string error; // set on failure
  };
  struct Stored {
    StoreCounts counts;
    std::string error; // set on failure: nothing of the block was stored
  };
  virtual Blocks ArchivedBlocks(const LoggerIdentity& logger) = 0;
  virtual Stored StoreBlock(const LoggerIdentity& logger, const DownloadedBlock& block) = 0;
};

struct SyncOptions {
  bool stopLogging = false;   // stop a recording logger (otherwise the sync refuses)
  bool resumeLogging = false; // start it again afterwards and check that it runs
};

struct SyncSummary {
  int blocksRead = 0;
  int blocksSkipped = 0;
  StoreCounts records;
};

// What became of the logger's logging.
enum class LoggingAfterSync {
  Untouched,    // it was not recording, or the sync refused: nothing was sent about it
  LeftStopped,  // stopped as asked, not started again
  Resumed,      // started again, and Get-device shows it recording
  NotResumed,   // stopped, and starting it again failed or did not take: it is NOT logging
};

struct SyncResult {
  SyncSummary summary;
  // One message per thing that went wrong (a refusal, a block not read, an archive failure).
  std::vector<std::string> failures;
  LoggingAfterSync logging = LoggingAfterSync::Untouched;
  std::string loggingMessage; // why it is not logging, for NotResumed

  bool ok() const { return failures.empty() && logging != LoggingAfterSync::NotResumed; }
};

// "2 blocks read, 14 skipped, 5376 records inserted, 21 already archived, 0 conflicting"
std::string SummaryText(const SyncSummary& summary);

class LogSync {
public:
  // controller's link must be link; its dialogs are not used for the flow's own failures.
  LogSync(Link& link, LogChartController& controller, SyncArchive& archive);

  // Syncs the linked logger (Get-device has answered).
  SyncResult Run(const SyncOptions& options);

private:
  void ReadAndStore(const LoggerIdentity& logger, SyncResult& result);
  void Resume(const LogConfig& previous, SyncResult& result);

  Link& link_;
  LogChartController& controller_;
  SyncArchive& archive_;
};

} // namespace quillon
