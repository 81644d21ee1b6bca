#include "logs/log_sync.h"

#include "core/text.h"
#include "link/link.h"
#include "log_chart_window/log_chart_controller.h"

namespace quillon {

namespace {

std::string BlockName(const TableBlock& where) {
  return "segment " + std::to_string(where.segment) + " block " +
         (where.block < 10 ? "0" : "") + std::to_string(where.block);
}

} // namespace

LoggerIdentity LinkedLoggerIdentity(Link& link) {
  const MainStatus& status = link.Status();
  const std::string macPrefix = "Dev MAC: ";
  LoggerIdentity identity;
  if (link.Session().linked && status.identity.starts_with(macPrefix))
    identity.mac = status.identity.substr(macPrefix.size());
  identity.model = status.model.text;
  identity.firmware = status.firmware;
  identity.location = Latin1ToUtf8(link.Records().settings.locationText);
  identity.deviceType = link.Session().deviceType == kDeviceTypeWithLight
                            ? kDeviceTypeWithLight
                            : kDeviceTypeWithoutLight;
  return identity;
}

std::string SummaryText(const SyncSummary& s) {
  return std::to_string(s.blocksRead) + " blocks read, " + std::to_string(s.blocksSkipped) +
         " skipped, " + std::to_string(s.records.inserted) + " records inserted, " +
         std::to_string(s.records.alreadyArchived) + " already archived, " +
         std::to_string(s.records.conflicting) + " conflicting";
}

LogSync::LogSync(Link& link, LogChartController& controller, SyncArchive& archive)
    : link_(link), controller_(controller), archive_(archive) {}

SyncResult LogSync::Run(const SyncOptions& options) {
  SyncResult result;
  const LoggerIdentity logger = LinkedLoggerIdentity(link_);
  if (logger.mac.empty()) {
    result.failures.push_back("no logger is linked");
    return result;
  }
  const LogConfig previous = link_.Records().log;
  const bool recording = previous.running == 1;
  if (recording) {
    if (!options.stopLogging) {
      result.failures.push_back(
          "the logger is recording; give --stop-logging to stop its data log and sync");
      return result;
    }
    if (const LogFlowResult stop = controller_.StopLogging(); !stop.ok()) {
      result.failures.push_back(stop.message);
      return result;
    }
    result.logging = LoggingAfterSync::LeftStopped;
  }
  ReadAndStore(logger, result);
  if (recording && options.resumeLogging)
    Resume(previous, result);
  return result;
}

void LogSync::ReadAndStore(const LoggerIdentity& logger, SyncResult& result) {
  const Outcome table = controller_.FetchLogRecord();
  if (table.kind != OutcomeKind::Accepted) {
    result.failures.push_back("the logger did not send its record table: " + table.Describe());
    return;
  }
  SyncArchive::Blocks archived = archive_.ArchivedBlocks(logger);
  if (!archived.error.empty()) {
    result.failures.push_back("the archive could not be read: " + archived.error);
    return;
  }
  const std::vector<TableBlock> blocks = TableBlocks(controller_.RecordTable());
  const SyncPlan plan = PlanSync(blocks, archived.blocks);
  const std::optional<TableBlock> writing = BlockBeingWritten(blocks);
  result.summary.blocksSkipped = static_cast<int>(plan.skipped.size());

  for (const TableBlock& where : plan.read) {
    // A block that does not arrive whole stores nothing; the others are still worth keeping
    // before the logger overwrites them, and this one is read again next time.
    const LogFlowResult download = controller_.DownloadBlock(where.segment, where.block);
    if (!download.ok()) {
      result.failures.push_back(BlockName(where) + " was not read: " +
                                (controller_.LastReadFailure().empty()
                                     ? download.message
                                     : controller_.LastReadFailure()));
      continue;
    }
    const ByteSpan bytes = controller_.ImageContent();
    if (bytes.size() != kLogBlockSize) {
      result.failures.push_back(BlockName(where) + " arrived with " +
                                std::to_string(bytes.size()) + " bytes; nothing was stored");
      continue;
    }
    ++result.summary.blocksRead;
    const DownloadedBlock block{where, bytes, BlockComplete(bytes, writing && *writing == where)};
    const SyncArchive::Stored stored = archive_.StoreBlock(logger, block);
    if (!stored.error.empty()) {
      // The archive itself failed (a full disk, a server gone): the next block would too.
      result.failures.push_back("the archive did not take " + BlockName(where) + ": " +
                                stored.error + "; the archive is as it was before this block");
      return;
    }
    result.summary.records.inserted += stored.counts.inserted;
    result.summary.records.alreadyArchived += stored.counts.alreadyArchived;
    result.summary.records.conflicting += stored.counts.conflicting;
  }
}

void LogSync::Resume(const LogConfig& previous, SyncResult& result) {
  result.logging = LoggingAfterSync::NotResumed;
  if (const LogFlowResult start = controller_.StartLoggingAgain(previous); !start.ok()) {
    result.loggingMessage = "the logger did not take its log configuration back: " +
                            start.message;
    return;
  }
  const Outcome check = link_.RequestDevice();
  if (!check.ok()) {
    result.loggingMessage =
        "the logger did not answer Get-device after logging was started again: " +
        check.Describe();
    return;
  }
  if (link_.Records().log.running != 1) {
    result.loggingMessage = "the logger took its log configuration back but reports that it is "
                            "not recording";
    return;
  }
  result.logging = LoggingAfterSync::Resumed;
}

} // namespace quillon
