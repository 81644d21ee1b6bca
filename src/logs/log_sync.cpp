#include "logs/log_sync.h"

#include "core/text.h"
#include "link/link.h"
#include "logs/log_chart_controller.h"

#include <cctype>
#include <ctime>

namespace quillon {

archive::LoggerIdentity LinkedLoggerIdentity(Link& link) {
  const DeviceIdentity& device = link.Records().identity;
  archive::LoggerIdentity identity;
  if (link.Session().linked)
    identity.mac = FormatMac(device.mac);
  // "QN-22S-THL Device" on the main window; the model alone in the archive.
  std::string model = ModelName(device.modelCode, device.deviceType);
  if (const std::size_t suffix = model.rfind(" Device"); suffix != std::string::npos)
    model.erase(suffix);
  identity.model = model;
  identity.firmware = FormatFirmware(device.firmwareMajor, device.firmwareMinor);
  identity.location = Latin1ToUtf8(link.Records().settings.locationText);
  if (const std::uint32_t interval = link.Records().log.intervalSeconds; interval > 0)
    identity.intervalSeconds = interval;
  return identity;
}

archive::DownloadedBlock ArchiveBlock(const TableBlock& where, ByteSpan bytes, bool complete,
                                      std::uint8_t deviceType) {
  const std::int64_t now = std::time(nullptr);
  archive::DownloadedBlock block;
  block.segment = where.segment;
  block.block = where.block;
  block.stamp = where.StampText();
  block.bytes.assign(bytes.begin(), bytes.end());
  block.complete = complete;
  block.downloadedAtUtc = now;
  block.utcOffsetSeconds = archive::LocalUtcOffsetSeconds(now);
  block.deviceType =
      deviceType == kDeviceTypeWithLight ? kDeviceTypeWithLight : kDeviceTypeWithoutLight;
  return block;
}

std::string SummaryText(const SyncSummary& s) {
  return std::to_string(s.blocksRead) + " blocks read, " + std::to_string(s.blocksSkipped) +
         " skipped, " + std::to_string(s.recordsInserted) + " records inserted, " +
         std::to_string(s.recordsAlreadyArchived) + " already archived, " +
         std::to_string(s.recordsConflicting) + " conflicting";
}

SyncReport ReportOf(const SyncResult& result) {
  SyncReport report;
  report.text = "Sync: " + SummaryText(result.summary) + ".";
  for (std::string failure : result.failures) {
    if (!failure.empty())
      failure[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(failure[0])));
    report.text += " " + failure + ".";
  }
  report.failed = !result.failures.empty() && !result.cancelled;
  switch (result.logging) {
  case LoggingAfterSync::Resumed:
    report.text += " Logging started again.";
    break;
  case LoggingAfterSync::NotResumed:
    report.text += " The logger is NOT logging: " + result.loggingMessage + ".";
    report.failed = true;
    break;
  case LoggingAfterSync::Unknown:
    report.text += " The logger answered neither the stop nor Get-device: it may not be logging.";
    report.failed = true;
    break;
  case LoggingAfterSync::LeftStopped:
    report.text += " The logger is NOT logging.";
    report.failed = true;
    break;
  case LoggingAfterSync::Untouched:
    break;
  }
  return report;
}

LogSync::LogSync(Link& link, LogChartController& controller, archive::Archive& archive)
    : link_(link), controller_(controller), archive_(archive) {}

void LogSync::Cancel() {
  cancelled_ = true;
  controller_.CancelDownload();
}

SyncResult LogSync::Run(const SyncOptions& options) {
  cancelled_ = false;
  SyncResult result;
  const archive::LoggerIdentity logger = LinkedLoggerIdentity(link_);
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
      // Refused, or Get-device shows it recording: nothing changed.
      if (stop.end != LogFlowEnd::StopUnknown)
        return result;
      // A stop the logger may have taken is never left unsaid. Asked once more, an answer tells
      // and frees the link for the restart.
      const bool answered = link_.RequestDevice().ok();
      if (answered && link_.Records().log.running == 1)
        return result;
      result.logging = answered ? LoggingAfterSync::LeftStopped : LoggingAfterSync::Unknown;
      if (options.resumeLogging)
        Resume(previous, result);
      return result;
    }
    result.logging = LoggingAfterSync::LeftStopped;
  }
  ReadAndStore(logger, options, result);
  if (recording && options.resumeLogging)
    Resume(previous, result);
  return result;
}

void LogSync::ReadAndStore(const archive::LoggerIdentity& logger, const SyncOptions& options,
                           SyncResult& result) {
  const Outcome table = controller_.FetchLogRecord();
  if (table.kind != OutcomeKind::Accepted) {
    result.failures.push_back("the logger did not send its record table: " + table.Describe());
    return;
  }
  const archive::Result<std::vector<archive::ArchivedBlock>> archived = archive_.Blocks(logger.mac);
  if (!archived) {
    result.failures.push_back("the archive could not be read: " + archived.error());
    return;
  }
  const std::vector<TableBlock> blocks = TableBlocks(controller_.RecordTable());
  const SyncPlan plan = PlanSync(blocks, *archived);
  const std::optional<TableBlock> writing = BlockBeingWritten(blocks);
  result.summary.blocksSkipped = static_cast<int>(plan.skipped.size());

  for (std::size_t index = 0; index < plan.read.size(); ++index) {
    const TableBlock& where = plan.read[index];
    if (cancelled_) {
      result.cancelled = true;
      result.failures.push_back("the sync was cancelled; " + std::to_string(plan.read.size() - index) +
                                " block(s) were not read");
      return;
    }
    if (options.blockStarting)
      options.blockStarting(index, plan.read.size());
    // A block that does not arrive whole stores nothing; the others are still worth keeping
    // before the logger overwrites them, and this one is read again next time.
    const LogFlowResult download = controller_.DownloadBlock(where.segment, where.block);
    if (cancelled_ || download.end == LogFlowEnd::Cancelled) {
      result.cancelled = true;
      result.failures.push_back("the sync was cancelled while " + where.Name() +
                                " was read; it and " +
                                std::to_string(plan.read.size() - index - 1) +
                                " more block(s) were not stored");
      return;
    }
    if (!download.ok()) {
      result.failures.push_back(where.Name() + " was not read: " +
                                (controller_.LastReadFailure().empty()
                                     ? download.message
                                     : controller_.LastReadFailure()));
      continue;
    }
    const ByteSpan bytes = controller_.ImageContent();
    if (bytes.size() != kLogBlockSize) {
      result.failures.push_back(where.Name() + " arrived with " + std::to_string(bytes.size()) +
                                " bytes; nothing was stored");
      continue;
    }
    ++result.summary.blocksRead;
    const archive::DownloadedBlock block =
        ArchiveBlock(where, bytes, BlockComplete(bytes, writing && *writing == where),
                     link_.Session().deviceType);
    const archive::Result<archive::StoreCounts> stored =
        archive_.Store(logger, std::span(&block, 1));
    if (!stored) {
      // The archive itself failed (a full disk, a server gone): the next block would too.
      result.failures.push_back("the archive did not take " + where.Name() + ": " + stored.error() +
                                "; the archive is as it was before this block");
      return;
    }
    result.summary.recordsInserted += stored->recordsInserted;
    result.summary.recordsAlreadyArchived += stored->recordsAlreadyArchived;
    result.summary.recordsConflicting += stored->recordsConflicting;
  }
}

void LogSync::Resume(const LogConfig& previous, SyncResult& result) {
  result.logging = LoggingAfterSync::NotResumed;
  if (const LogFlowResult start = controller_.StartLoggingAgain(previous); !start.ok()) {
    result.loggingMessage = "the logger did not take its log configuration back: " + start.message;
    return;
  }
  const Outcome check = link_.RequestDevice();
  if (!check.ok()) {
    result.loggingMessage =
        "the logger did not answer Get-device after logging was started again: " + check.Describe();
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
