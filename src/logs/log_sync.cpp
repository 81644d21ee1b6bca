/*
 * Copies a linked logger's stored data log into the archive, one block at a time.
 * LogSync::RunAsync drives the run: it reads the logger's identity, undoes any earlier stop that a
 * sync left behind, and plans the sync by comparing the logger's record table with the archived
 * blocks. It then measures the clock offset, stops a recording logger only when the plan calls for
 * it, downloads and stores each planned block, and starts logging again. The archive's sync-stop
 * note is the shared state: it is written before a stop and forgotten once logging runs again, so
 * a run that dies between stop and restart is undone by the next run. ReportOf turns the
 * SyncResult into one message and a failed flag.
 */
#include "logs/log_sync.h"

#include "archive/local_zone.h"
#include "core/instants.h"
#include "core/text.h"
#include "link/link.h"
#include "logs/log_chart_controller.h"
#include "platform/blocking_wait.h"
#include "platform/event_wait.h"

#include <cctype>
#include <ctime>

namespace quillon {

namespace {

// "2026-12-17 07:45:00" on the PC's clock, for messages.
std::string LocalTimeText(std::int64_t unixSeconds) {
  const auto time = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  // Starts empty, so a time that localtime_r cannot convert gives an empty string in the message.
  char text[32] = "";
  if (localtime_r(&time, &local) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

} // namespace

archive::LoggerIdentity LinkedLoggerIdentity(Link& link) {
  const DeviceIdentity& device = link.Records().identity;
  archive::LoggerIdentity identity;
  // The MAC is filled only for a linked session; RunAsync reads an empty MAC as "no logger is
  // linked".
  if (link.Session().linked)
    identity.mac = FormatMac(device.mac);
  identity.model = archive::LoggerModel{device.modelCode, device.deviceType};
  identity.firmware = archive::FirmwareVersion{device.firmwareMajor, device.firmwareMinor};
  identity.location = Latin1ToUtf8(link.Records().settings.locationText);
  // An interval of zero leaves intervalSeconds unset.
  if (const std::uint32_t interval = link.Records().log.intervalSeconds; interval > 0)
    identity.intervalSeconds = interval;
  return identity;
}

// Parses six packed-BCD bytes (year after 2000, month, day, hour, minute, second) and returns the
// logger's wall time minus the PC's local wall time in seconds. For example, a logger reading
// 07:45:30 while the PC shows 07:45:00 gives +30. Any malformed or impossible field gives nullopt.
std::optional<std::int64_t> ClockOffsetSeconds(const DeviceClockBcd& loggerClock,
                                               std::int64_t pcUnixSeconds) {
  std::array<int, 6> value{};
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::uint8_t b = loggerClock[i];
    // Each nibble must be a decimal digit: 0x17 becomes 17, and 0x1A is rejected.
    if ((b >> 4) > 9 || (b & 0x0F) > 9)
      return std::nullopt;
    value[i] = (b >> 4) * 10 + (b & 0x0F);
  }
  const LoggerClockFields fields{2000 + value[0], value[1], value[2],
                                 value[3],        value[4], value[5]};
  if (fields.month < 1 || fields.month > 12 || fields.day < 1 || fields.hour > 23 ||
      fields.minute > 59 || fields.second > 59)
    return std::nullopt;
  const LoggerSeconds logger = ToLoggerSeconds(fields);
  // Converting back and comparing the day catches a date the month lacks, which comes back as a
  // different day.
  if (FromLoggerSeconds(logger).day != fields.day)
    return std::nullopt; // 31 April
  // The PC's UTC seconds are shifted by the local zone offset and then rebased to the logger
  // epoch, so both sides count local time from the same origin.
  const std::int64_t pcWall =
      pcUnixSeconds + archive::LocalZone{}.UtcOffsetAt(pcUnixSeconds) - kLoggerEpochUnix;
  return logger - pcWall;
}

// Any answer other than Accepted, or readings without a clock, yields no offset. The PC time is
// taken when the answer arrives.
QCoro::Task<std::optional<std::int64_t>> MeasureClockOffset(Link& link) {
  const Outcome answer = co_await link.RequestLiveData();
  if (answer.kind != OutcomeKind::Accepted)
    co_return std::nullopt;
  const std::optional<DeviceClockBcd>& clock = link.Records().readings.clock;
  if (!clock)
    co_return std::nullopt;
  co_return ClockOffsetSeconds(*clock, std::time(nullptr));
}

// The download instant and its local UTC offset come from the same clock reading. Any device type
// other than kDeviceTypeWithLight is stored as kDeviceTypeWithoutLight.
archive::DownloadedBlock ArchiveBlock(const TableBlock& where, ByteSpan bytes, bool complete,
                                      std::uint8_t deviceType,
                                      std::optional<std::int64_t> clockOffsetSeconds) {
  const std::int64_t now = std::time(nullptr);
  archive::DownloadedBlock block;
  block.segment = where.segment;
  block.block = where.block;
  block.stamp = where.StampText();
  block.bytes.assign(bytes.begin(), bytes.end());
  block.complete = complete;
  block.downloadedAtUtc = now;
  block.utcOffsetSeconds = archive::LocalUtcOffsetSeconds(now);
  block.clockOffsetSeconds = clockOffsetSeconds;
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
  // Each failure is copied so its first letter can be capitalized and a period added.
  for (std::string failure : result.failures) {
    if (!failure.empty())
      failure[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(failure[0])));
    report.text += " " + failure + ".";
  }
  if (!result.earlierStopUndone.empty()) {
    std::string undone = result.earlierStopUndone;
    undone[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(undone[0])));
    report.text += " " + undone + ".";
  }
  // A cancelled run is not failed by its failures alone, but every logging state below except
  // Resumed and Untouched sets failed regardless.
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

// The flag is checked between steps; CancelDownload also ends a block read in progress.
void LogSync::Cancel() {
  cancelled_ = true;
  controller_.CancelDownload();
}

SyncResult LogSync::Run(const SyncOptions& options) {
  return WaitBlocking(RunAsync(options));
}

QCoro::Task<SyncResult> LogSync::RunAsync(SyncOptions options) {
  SyncResult result;
  const archive::LoggerIdentity logger = LinkedLoggerIdentity(link_);
  if (logger.mac.empty()) {
    result.failures.push_back("no logger is linked");
    co_return result;
  }
  // A failure while undoing an earlier stop ends the run before the logger is touched.
  const bool undone = co_await UndoEarlierStop(logger.mac, result);
  if (!undone)
    co_return result;
  // The configuration is saved before any stop so that Resume can hand it back.
  const LogConfig previous = link_.Records().log;
  const bool recording = previous.running == 1;
  if (recording && !options.stopLogging) {
    result.failures.push_back(
        "the logger is recording; give --stop-logging to stop its data log and sync");
    co_return result;
  }
  // Each start of logging may cost the logger its older history (it can open a new segment),
  // so the table is read first and a recording logger is stopped only when it must be.
  std::optional<SyncPlan> plan = co_await Plan(logger.mac, result);
  if (!plan)
    co_return result;
  // The drift of the logger's clock, kept with each block this run stores; unknown when the
  // logger does not answer (the reads that follow then say so).
  if (!plan->read.empty()) {
    std::optional<std::int64_t> offset = co_await MeasureClockOffset(link_);
    clockOffset_ = offset;
  }
  const bool stopping = recording && plan->stopNeeded && !cancelled_;
  if (stopping) {
    const bool stopped = co_await Stop(logger.mac, previous, options, result);
    if (!stopped)
      co_return result;
    // If this second Plan fails, plan becomes empty and no block is read, but the restart below
    // still runs.
    plan = co_await Plan(logger.mac, result); // the table as the stop left it
  }
  if (plan)
    co_await ReadAndStore(logger, *plan, options, result);
  // Restarts only a logger this run stopped; a failed Stop has already returned.
  if (stopping && options.resumeLogging)
    co_await Resume(logger.mac, previous, result);
  co_return result;
}

// Returns false to end the run. With no note it returns true at once. With a note, it starts a
// logger that is not running; if that fails, the note stays and the result reports NotResumed.
QCoro::Task<bool> LogSync::UndoEarlierStop(std::string mac, SyncResult& result) {
  const archive::Result<std::optional<std::int64_t>> stop = archive_.SyncStop(mac);
  if (!stop) {
    result.failures.push_back("the archive could not be read: " + stop.error());
    co_return false;
  }
  if (!*stop)
    co_return true;
  const std::string when = LocalTimeText(**stop);
  if (link_.Records().log.running != 1) {
    const std::string why = co_await StartAgain(link_.Records().log);
    if (!why.empty()) {
      result.logging = LoggingAfterSync::NotResumed;
      result.loggingMessage =
          "a sync stopped its data log at " + when +
          " and ended before it started it again; starting it now failed: " + why;
      co_return false;
    }
    result.earlierStopUndone = "logging was started again: a sync stopped it at " + when +
                               " and ended before it started it again";
  }
  // Running again (now, or someone started it since): the stop is undone.
  if (const archive::Result<archive::Done> forgotten = archive_.ForgetSyncStop(mac); !forgotten) {
    result.failures.push_back("the archive could not take note that logging runs again: " +
                              forgotten.error());
    co_return false;
  }
  co_return true;
}

// Fetches the table from the logger first, then the archived blocks. PlanSync decides which blocks
// to read or skip and whether a stop is needed.
QCoro::Task<std::optional<SyncPlan>> LogSync::Plan(std::string mac, SyncResult& result) {
  const Outcome table = co_await controller_.FetchLogRecordAsync();
  if (table.kind != OutcomeKind::Accepted) {
    result.failures.push_back("the logger did not send its record table: " + table.Describe());
    co_return std::nullopt;
  }
  const archive::Result<std::vector<archive::ArchivedBlock>> archived = archive_.Blocks(mac);
  if (!archived) {
    result.failures.push_back("the archive could not be read: " + archived.error());
    co_return std::nullopt;
  }
  co_return PlanSync(TableBlocks(controller_.RecordTable()), *archived);
}

QCoro::Task<bool> LogSync::Stop(std::string mac, LogConfig previous, const SyncOptions& options,
                                SyncResult& result) {
  // Noted before it is sent: a sync killed after the stop leaves the note, and the next run
  // starts the logger again.
  if (options.resumeLogging) {
    // Without resumeLogging no note is written, so a later run does not restart this logger.
    if (const archive::Result<archive::Done> noted =
            archive_.NoteSyncStop(mac, static_cast<std::int64_t>(std::time(nullptr)));
        !noted) {
      result.failures.push_back("the archive could not take note of the stop, so the logger was "
                                "not stopped: " +
                                noted.error());
      co_return false;
    }
  }
  // Drops the note when the logger still records, since no stop took effect. The archive's result
  // is ignored here.
  const auto forgetWhileRecording = [&] {
    if (options.resumeLogging && link_.Records().log.running == 1)
      archive_.ForgetSyncStop(mac);
  };
  const LogFlowResult stop = co_await controller_.StopLoggingAsync();
  if (!stop.ok()) {
    result.failures.push_back(stop.message);
    // Refused, or Get-device shows it recording: nothing changed.
    if (stop.end != LogFlowEnd::StopUnknown) {
      forgetWhileRecording();
      co_return false;
    }
    // A stop the logger may have taken is never left unsaid. Asked once more, an answer tells
    // and frees the link for the restart.
    co_await NextEventLoopTurn();
    const Outcome asked = co_await link_.RequestDevice();
    const bool answered = asked.ok();
    // A logger that answers and still records did not take the stop.
    if (answered && link_.Records().log.running == 1) {
      forgetWhileRecording();
      co_return false;
    }
    // Not recording, or silent: the state is recorded, and a restart is tried if requested. The
    // run still ends without reading any blocks.
    result.logging = answered ? LoggingAfterSync::LeftStopped : LoggingAfterSync::Unknown;
    if (options.resumeLogging)
      co_await Resume(mac, previous, result);
    co_return false;
  }
  result.logging = LoggingAfterSync::LeftStopped;
  co_return true;
}

QCoro::Task<> LogSync::ReadAndStore(const archive::LoggerIdentity& logger, const SyncPlan& plan,
                                    const SyncOptions& options, SyncResult& result) {
  // The table is read again here, so after a stop the block being written is the one the stop
  // left.
  const std::vector<TableBlock> blocks = TableBlocks(controller_.RecordTable());
  const std::optional<TableBlock> writing = BlockBeingWritten(blocks);
  result.summary.blocksSkipped = static_cast<int>(plan.skipped.size());

  for (std::size_t index = 0; index < plan.read.size(); ++index) {
    const TableBlock& where = plan.read[index];
    if (cancelled_) {
      result.cancelled = true;
      // With 5 blocks planned and index 2 reached, 3 blocks are reported as not read.
      result.failures.push_back("the sync was cancelled; " +
                                std::to_string(plan.read.size() - index) +
                                " block(s) were not read");
      co_return;
    }
    if (options.blockStarting)
      options.blockStarting(index, plan.read.size());
    // A block that does not arrive whole stores nothing; the others are still worth keeping
    // before the logger overwrites them, and this one is read again next time.
    const LogFlowResult download = co_await controller_.DownloadBlockAsync(where.segment, where.block);
    if (cancelled_ || download.end == LogFlowEnd::Cancelled) {
      result.cancelled = true;
      // At index 2 of 5 this reports the current block plus 2 more.
      result.failures.push_back(
          "the sync was cancelled while " + where.Name() + " was read; it and " +
          std::to_string(plan.read.size() - index - 1) + " more block(s) were not stored");
      co_return;
    }
    // The controller's own read failure is preferred to the flow message when it has one.
    if (!download.ok()) {
      result.failures.push_back(where.Name() + " was not read: " +
                                (controller_.LastReadFailure().empty()
                                     ? download.message
                                     : controller_.LastReadFailure()));
      continue;
    }
    const ByteSpan bytes = controller_.ImageContent();
    // NotThatBlock returns a non-empty description when the bytes do not match the expected block,
    // for example when another reader took the link.
    if (const std::string wrong = NotThatBlock(where, bytes); !wrong.empty()) {
      result.failures.push_back("the bytes the logger sent for " + where.Name() +
                                " are not that block (" + wrong +
                                "; is another program reading the logger?); nothing of it was "
                                "stored");
      continue;
    }
    const archive::DownloadedBlock block =
        ArchiveBlock(where, bytes, BlockComplete(bytes, writing && *writing == where),
                     link_.Session().deviceType, clockOffset_);
    // Blocks are stored one at a time, so a failure leaves the blocks stored earlier in place.
    const archive::Result<archive::StoreCounts> stored =
        archive_.Store(logger, std::span(&block, 1));
    if (!stored) {
      // The archive itself failed (a full disk, a server gone): the next block would too.
      result.failures.push_back("the archive did not take " + where.Name() + ": " + stored.error() +
                                "; the archive is as it was before this block");
      co_return;
    }
    ++result.summary.blocksRead;
    result.summary.recordsInserted += stored->recordsInserted;
    result.summary.recordsAlreadyArchived += stored->recordsAlreadyArchived;
    result.summary.recordsConflicting += stored->recordsConflicting;
  }
}

// Returns an empty string on success, otherwise the reason. Success needs the configuration to be
// taken back, a Get-device answer, and running equal to 1.
QCoro::Task<std::string> LogSync::StartAgain(LogConfig previous) {
  const LogFlowResult start = co_await controller_.StartLoggingAgainAsync(previous);
  if (!start.ok())
    co_return "the logger did not take its log configuration back: " + start.message;
  // Waits one event-loop turn between finishing the start flow and the Get-device request.
  co_await NextEventLoopTurn();
  const Outcome check = co_await link_.RequestDevice();
  if (!check.ok())
    co_return "the logger did not answer Get-device after logging was started again: " +
        check.Describe();
  if (link_.Records().log.running != 1)
    co_return "the logger took its log configuration back but reports that it is not recording";
  co_return std::string();
}

QCoro::Task<> LogSync::Resume(std::string mac, LogConfig previous, SyncResult& result) {
  result.loggingMessage = co_await StartAgain(previous);
  // On failure the note is kept, so the next run finds it and tries the restart again.
  if (!result.loggingMessage.empty()) {
    // The note of the stop stays, so the next run tries again.
    result.logging = LoggingAfterSync::NotResumed;
    co_return;
  }
  result.logging = LoggingAfterSync::Resumed;
  if (const archive::Result<archive::Done> forgotten = archive_.ForgetSyncStop(mac); !forgotten)
    result.failures.push_back("logging runs again, but the archive could not take note of it (the "
                              "next sync will check the logger again): " +
                              forgotten.error());
}

} // namespace quillon
