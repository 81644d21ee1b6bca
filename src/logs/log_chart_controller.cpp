/*
 * Downloads, loads and saves the log image for the chart window and keeps it, with the record
 * table and segment list, in a private State. "Load Record" runs LoadRecord, then StopLogging when
 * the log runs, then FetchAndDownloadFirst, then FetchLogRecord and DownloadLocked, and ends in
 * ReadSpiToBufferAsync. That call holds the link for the whole request and stream and copies into
 * the image only after a complete transfer. Each blocking method waits on its coroutine form
 * through WaitBlocking. The downloading flag, set by DownloadingScope, keeps flows from
 * overlapping, and the cancel flag is checked between steps. Failures are shown through Report,
 * which returns the same text as the result.
 */
#include "logs/log_chart_controller.h"

#include "core/text.h"
#include "core/wire.h"
#include "link/link.h"
#include "link/log_config_sender.h"
#include "logs/log_files.h"
#include "platform/blocking_wait.h"
#include "platform/event_wait.h"
#include "platform/dialogs.h"
#include "platform/wait.h"

#include <algorithm>
#include <cstdio>

namespace quillon {

namespace {

// Caption of the error boxes of block downloads and of loading a raw file.
constexpr const char* kCaption = "Log Chart";
// Caption of the question and the messages about restarting a stopped log after "Load Record".
constexpr const char* kLoadRecordCaption = "Load Record";
// The stream's receive buffer as traced. The socket keeps the system's own size (Linux grows it
// as needed); a fixed 32 KiB would only slow the transfer down.
constexpr int kTracedReceiveBuffer = 32768;

// The length is checked first, so the status byte is read only from a reply long enough to hold
// the whole table after the data offset.
bool WholeRecordTable(ByteSpan reply) {
  return reply.size() >= kReplyDataByte + kLogRecordTableSize &&
         reply[kReplyStatusByte] == kStatusAccepted;
}

// Any type other than kDeviceTypeWithLight becomes kDeviceTypeWithoutLight, so an image never
// carries 0 (no Get-device answer yet) or an unknown type.
std::uint8_t ContentType(std::uint8_t deviceType) {
  return deviceType == kDeviceTypeWithLight ? kDeviceTypeWithLight : kDeviceTypeWithoutLight;
}

// "Start Addr: 0x130000, Len: 65536"
std::string StartAddressLine(std::uint32_t start, std::uint32_t length) {
  // The longest line, with eight hex digits and a ten-digit length, is 39 characters plus the
  // terminator, which fits in 48.
  char text[48];
  std::snprintf(text, sizeof text, "Start Addr: 0x%06X, Len: %u", start, length);
  return text;
}

// Emits downloadingChanged around a flow.
class DownloadingScope {
public:
  // Sets the flag and emits true on construction and undoes both in the destructor, so every
  // return path of a flow unlocks the controls. Inside a coroutine it lives in the frame until the
  // coroutine finishes.
  DownloadingScope(bool& flag, LogChartController& owner, void (LogChartController::*signal)(bool))
      : flag_(flag), owner_(owner), signal_(signal) {
    flag_ = true;
    (owner_.*signal_)(true);
  }
  ~DownloadingScope() {
    flag_ = false;
    (owner_.*signal_)(false);
  }
  // Not copyable: a copy would clear the flag and emit false a second time.
  DownloadingScope(const DownloadingScope&) = delete;
  DownloadingScope& operator=(const DownloadingScope&) = delete;

private:
  bool& flag_;
  LogChartController& owner_;
  void (LogChartController::*signal_)(bool);
};

} // namespace

// Held behind a unique_ptr. The image buffer always has kLogImageSize bytes, and imageLength says
// how many of them are content.
struct LogChartController::State {
  // Allocated once at full size, so downloads and loads copy into it without resizing.
  // ReadSpiToBufferAsync refuses longer reads, and ReadRawLogFile's default limit is the same
  // size.
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kLogImageSize);
  // 0 means no content: every save then reports NoContent.
  std::size_t imageLength = 0;
  std::uint8_t imageDeviceType = kDeviceTypeWithoutLight;
  std::optional<ImageBlock> imageSource;
  LogRecordTable table{};
  std::vector<SegmentEntry> segments;
  // The outcome of the last Read_SPI_Buffer request, kept until the next one.
  bool readAccepted = false;
  bool logDownloaded = false;
  // Set only by DownloadingScope. DownloadBlockAsync, LoadRecord and LoadRawFile refuse with Busy
  // while it is set.
  bool downloading = false;
  // Set by CancelDownload and cleared at the start of DownloadBlockAsync and LoadRecord, so a
  // cancel before a flow starts does not end that flow.
  bool cancelRequested = false;
  std::string lastReadFailure;
};

LogChartController::LogChartController(Link& link, LogConfigSender& sender, Dialogs& dialogs,
                                       QObject* parent)
    : QObject(parent), link_(link), sender_(sender), dialogs_(dialogs),
      state_(std::make_unique<State>()) {
  // The handler only traces, and FetchLogRecord takes the table from the reply it returns, so
  // that another controller on the same link (the Archive window's sync) registers the same
  // handler and each keeps its own table.
  Link& traced = link_;
  // The lambda captures the link, not this, so the handler reads no controller state.
  link_.RegisterHandler(cmd::Get_Log_Record, [&traced](ByteSpan reply) {
    traced.Trace(WholeRecordTable(reply) ? "Get Log Record done!!" : "Get Log Record fail!!");
  });
}

// Defined here, where State is complete, as unique_ptr<State> requires.
LogChartController::~LogChartController() = default;

// A view into the fixed buffer: its bytes change with the next download or load, which copy into
// the same buffer.
ByteSpan LogChartController::ImageContent() const {
  return ByteSpan(state_->image).first(state_->imageLength);
}
std::size_t LogChartController::ImageLength() const {
  return state_->imageLength;
}
std::uint8_t LogChartController::ImageDeviceType() const {
  return state_->imageDeviceType;
}
const std::optional<ImageBlock>& LogChartController::ImageSource() const {
  return state_->imageSource;
}
const LogRecordTable& LogChartController::RecordTable() const {
  return state_->table;
}
bool LogChartController::ReadAccepted() const {
  return state_->readAccepted;
}
bool LogChartController::LogDownloaded() const {
  return state_->logDownloaded;
}
const std::vector<SegmentEntry>& LogChartController::SegmentEntries() const {
  return state_->segments;
}
// Built on each call from the stored table, so it follows the last table that was copied in.
std::vector<BlockEntry> LogChartController::BlockEntries(int segment) const {
  return quillon::BlockListEntries(state_->table, segment);
}
const std::string& LogChartController::LastReadFailure() const {
  return state_->lastReadFailure;
}

// The flag ends the flow at its next check. The link call asks it to end a stream that is being
// received now.
void LogChartController::CancelDownload() {
  state_->cancelRequested = true;
  link_.CancelStream();
}

// ---- download ---------------------------------------------------------------------------------

int LogChartController::ReadSpiToBuffer(std::uint32_t start, std::uint32_t length,
                                        const StreamProgress& progress) {
  return WaitBlocking(ReadSpiToBufferAsync(start, length, progress));
}

QCoro::Task<int> LogChartController::ReadSpiToBufferAsync(std::uint32_t start,
                                                          std::uint32_t length,
                                                          StreamProgress progress) {
  State& s = *state_;
  s.lastReadFailure.clear();
  // Checked before anything is sent. For example, length 0 gives "a read of 0 bytes does not fit
  // the image" and kReadNotAccepted.
  if (length == 0 || length > kLogImageSize) {
    s.lastReadFailure = "a read of " + std::to_string(length) + " bytes does not fit the image";
    co_return kReadNotAccepted;
  }
  co_await NextEventLoopTurn();
  // Nothing when another transfer holds the link. The hold covers the request, both pauses and the
  // stream, so no other transaction comes between them.
  std::optional<LinkHold> hold = link_.HoldForStream();
  if (!hold) {
    s.lastReadFailure = "another transfer is running";
    co_return kReadNotAccepted;
  }
  // Never sent again after a missing reply: the flow reports it instead.
  const Reply announced = co_await hold->Send(
      {cmd::Read_SPI_Buffer, [&](Frame& f) { return BuildReadSpiBuffer(f, start, length); }});
  const Outcome outcome = announced.outcome;
  // Set from this request alone, before the pause, and kept for ReadAccepted().
  s.readAccepted = outcome.kind == OutcomeKind::Accepted;
  // The pause is taken even after a refusal, before the failure is returned.
  co_await hold->Wait(waits.readSpi);
  if (!s.readAccepted) {
    s.lastReadFailure = "the logger did not accept the read request: " + outcome.Describe();
    co_return kReadNotAccepted;
  }
  // A cancel after acceptance counts as a failed stream, since the logger took the request. The
  // image is unchanged.
  if (s.cancelRequested) {
    s.lastReadFailure = "cancelled";
    co_return kReadStreamFailed;
  }

  link_.Trace("Read SPI to Buffer Len:" + std::to_string(length));
  // The gauge starts at 0 before the second pause, so with default waits it shows for 600 ms
  // before data arrives.
  emit progressStarted(length);
  co_await hold->Wait(waits.readSpi);

  // The buffer-size trace line is written once, at the first progress callback.
  bool firstData = true;
  std::vector<std::uint8_t> received;
  const StreamResult result =
      co_await hold->ReceiveStream(length, received, [&](std::size_t, std::size_t end) {
        if (firstData) {
          firstData = false;
          link_.Trace("buffer size:" + std::to_string(kTracedReceiveBuffer));
        }
        if (progress)
          progress(end, length);
        emit progressChanged(static_cast<qint64>(end), length);
      });
  if (result.end == StreamEnd::NoData) {
    link_.Trace("Wait RX Timeout!");
  } else {
    link_.Trace("RX Size:" + std::to_string(result.bytes));
  }
  // A result that reports success but is short still fails. The bytes land in a separate vector,
  // so the image is untouched on every failure.
  if (!result.ok() || received.size() != length) {
    s.lastReadFailure = result.Describe(length);
    co_return kReadStreamFailed;
  }
  // Copied to the front of the buffer. Bytes past length keep older content, hidden by
  // imageLength.
  std::copy(received.begin(), received.end(), s.image.begin());
  s.imageLength = length;
  // The type of the linked logger at the time the stream completed, passed through ContentType.
  s.imageDeviceType = ContentType(link_.Session().deviceType);
  s.imageSource.reset(); // DownloadBlock names the block
  co_return static_cast<int>(length);
}

Outcome LogChartController::FetchLogRecord() {
  return WaitBlocking(FetchLogRecordAsync());
}

QCoro::Task<Outcome> LogChartController::FetchLogRecordAsync() {
  co_await NextEventLoopTurn();
  // Not sent again after a missing reply: the flow stops and says so.
  const Reply reply =
      co_await link_.Send({cmd::Get_Log_Record, [](Frame& f) { return BuildGetLogRecord(f); }});
  const Outcome outcome = reply.outcome;
  // Any outcome but Accepted returns at once: the table, the list and listsChanged are left alone.
  if (outcome.kind != OutcomeKind::Accepted)
    co_return outcome;
  // A reply that is accepted but too short keeps the old table. The list is rebuilt from whichever
  // table is held, and listsChanged is emitted either way.
  if (WholeRecordTable(reply.bytes))
    std::copy_n(reply.bytes.begin() + kReplyDataByte, kLogRecordTableSize, state_->table.begin());
  state_->segments = SegmentListEntries(state_->table);
  emit listsChanged();
  co_return outcome;
}

LogFlowResult LogChartController::DownloadBlock(int segment, int block) {
  return WaitBlocking(DownloadBlockAsync(segment, block));
}

QCoro::Task<LogFlowResult> LogChartController::DownloadBlockAsync(int segment, int block) {
  // A second flow is refused, while the running one keeps the flag.
  if (state_->downloading)
    co_return LogFlowResult{LogFlowEnd::Busy, "A download is already running."};
  DownloadingScope scope(state_->downloading, *this, &LogChartController::downloadingChanged);
  // Cleared so that a cancel left from an earlier flow does not end this one.
  state_->cancelRequested = false;
  const LogFlowResult result = co_await DownloadLockedAsync(segment, block);
  co_return result;
}

// Blocking form for FetchAndDownloadFirst, which runs inside LoadRecord's scope. Neither form
// checks or sets the downloading flag.
LogFlowResult LogChartController::DownloadLocked(int segment, int block) {
  return WaitBlocking(DownloadLockedAsync(segment, block));
}

QCoro::Task<LogFlowResult> LogChartController::DownloadLockedAsync(int segment, int block) {
  // For example, segment 8 gives BadSelection with an error box, and nothing is sent.
  if (segment < 0 || segment >= kLogSegmentCount || block < 0 || block >= kBlocksPerSegment) {
    co_return Report(LogFlowEnd::BadSelection, BoxKind::Error, kCaption,
                     "Segment " + std::to_string(segment) + ", block " + std::to_string(block) +
                         " lies outside the log memory.");
  }
  if (state_->cancelRequested)
    co_return LogFlowResult{LogFlowEnd::Cancelled, {}};
  const std::uint32_t start = BlockStartAddress(segment, block);
  // Each download is exactly one whole block.
  const auto length = static_cast<std::uint32_t>(kLogBlockSize);
  link_.Trace(StartAddressLine(start, length));
  const int read = co_await ReadSpiToBufferAsync(start, length);
  if (read == static_cast<int>(length)) {
    ImageBlock source{segment, block, {}};
    // The block's list text comes from the table now held. Without a match the text stays empty;
    // with several, the last one wins.
    for (const BlockEntry& entry : BlockEntries(segment)) {
      if (entry.block == block)
        source.text = entry.text;
    }
    state_->imageSource = std::move(source);
    state_->logDownloaded = true;
    emit imageChanged();
    co_return LogFlowResult{};
  }
  // Checked after a failed read so that a cancel returns Cancelled with no error box.
  if (state_->cancelRequested)
    co_return LogFlowResult{LogFlowEnd::Cancelled, {}};
  // 0 maps to NotAccepted and -1 to StreamFailed. The box names the cause, e.g. "...: another
  // transfer is running. The chart and the files are unchanged."
  co_return Report(read == kReadNotAccepted ? LogFlowEnd::NotAccepted : LogFlowEnd::StreamFailed,
                   BoxKind::Error, kCaption,
                   "The log block (segment " + std::to_string(segment) + ", block " +
                       std::to_string(block) + ") was not downloaded: " +
                       state_->lastReadFailure + ". The chart and the files are unchanged.");
}

LogFlowResult LogChartController::LoadRecord() {
  if (state_->downloading)
    return {LogFlowEnd::Busy, "A download is already running."};
  // Locked from the first step: a second click or a close during the stop wait or the table
  // transaction must not start another flow or let this one go on.
  DownloadingScope scope(state_->downloading, *this, &LogChartController::downloadingChanged);
  state_->cancelRequested = false;
  // A reference into the link's records. StopLoggingAsync sets running to 0 in this same object.
  LogConfig& log = link_.Records().log;
  // Any value but 1 skips the question and the stop, and no restart is offered afterwards.
  if (log.running != 1)
    return FetchAndDownloadFirst();

  // Any answer but Yes ends the flow with nothing sent.
  if (dialogs_.ShowMessage(BoxKind::Question, "Data Log is Running!!",
                           "Stop Data Log & Load Record?") != BoxAnswer::Yes) {
    return {LogFlowEnd::Declined, {}};
  }
  if (state_->cancelRequested)
    return {LogFlowEnd::Cancelled, {}};
  // Copied before StopLogging, which clears running in the object it is copied from, so the
  // restart gets the settings the log ran with.
  const LogConfig previous = log;
  // A failed or unknown stop ends the flow with no download and no restart offer.
  if (LogFlowResult stop = StopLogging(); !stop.ok())
    return stop;
  const LogFlowResult result = FetchAndDownloadFirst();
  // The logger records nothing until it is told to again: never leave that unsaid.
  OfferToStartLoggingAgain(previous);
  return result;
}

// Cancel is checked before and after the table transaction, so a close during it sends nothing
// more.
LogFlowResult LogChartController::FetchAndDownloadFirst() {
  if (state_->cancelRequested)
    return {LogFlowEnd::Cancelled, {}};
  const Outcome table = FetchLogRecord();
  if (state_->cancelRequested)
    return {LogFlowEnd::Cancelled, {}};
  if (table.kind != OutcomeKind::Accepted) {
    return Report(LogFlowEnd::NoTable, BoxKind::Error, kCaption,
                  "The logger did not send its record table: " + table.Describe() +
                      ". Nothing was downloaded.");
  }
  // An accepted table with no used segment gives an information box, not an error.
  if (state_->segments.empty()) {
    return Report(LogFlowEnd::NoBlocks, BoxKind::Information, kCaption,
                  "The logger's log holds no recorded block.");
  }
  // The first entry in the order SegmentListEntries gives.
  const int segment = state_->segments.front().segment;
  const std::vector<BlockEntry> blocks = BlockEntries(segment);
  // A listed segment has its block 0 in use, so its list is never empty.
  return DownloadLocked(segment, blocks.front().block);
}

LogFlowResult LogChartController::StopLogging() {
  return WaitBlocking(StopLoggingAsync());
}

QCoro::Task<LogFlowResult> LogChartController::StopLoggingAsync() {
  // When the gate does not open, nothing is sent and the result is Declined with a warning box.
  WriteGate gate(link_, "stopping the data log");
  if (!gate.open())
    co_return Report(LogFlowEnd::Declined, BoxKind::Warning, kCaption,
                     NoReasonGiven("The data log was not stopped"));
  LogConfig& log = link_.Records().log;
  // Only enabled changes. The rest is sent as the logger last reported it.
  LogConfig stopped = log;
  stopped.enabled = 0;
  const Outcome outcome = co_await sender_.SendLogConfigAsync(stopped);
  if (!outcome.ok()) {
    const auto notStopped = [&](LogFlowEnd end, const std::string& why) {
      return Report(end, BoxKind::Error, kCaption,
                    "The data log could not be stopped: " + outcome.Describe() + "." + why +
                        " Nothing was downloaded.");
    };
    // A stop whose answer was lost on the way back may have been taken: Get-device tells, so
    // that a logger that stopped is never reported as recording on.
    const bool answerLost = outcome.kind == OutcomeKind::NoReply ||
                            outcome.kind == OutcomeKind::BadReply ||
                            outcome.kind == OutcomeKind::WriteFailed;
    // Any other failure is a plain refusal, so the logger is known still to be logging.
    if (!answerLost)
      co_return notStopped(LogFlowEnd::NotStopped, "");
    link_.Trace("Set_Func_Cfg unanswered: asking Get-device whether logging stopped");
    co_await NextEventLoopTurn();
    // Get-device decides a stop whose answer went missing. If that also fails, the result is
    // StopUnknown.
    const Outcome asked = co_await link_.RequestDevice();
    if (!asked.ok())
      co_return notStopped(LogFlowEnd::StopUnknown,
                           " The logger did not answer Get-device either: it may have stopped "
                           "logging.");
    // The record is checked after the Get-device answer: any value but 0 counts as not stopped.
    if (log.running != 0)
      co_return notStopped(LogFlowEnd::NotStopped, "");
  }
  // The logger took enabled = 0, so it records no more.
  log.running = 0;
  // The stopLogging pause, 300 ms by default, comes before the Get_Log_Record that follows the
  // stop.
  co_await link_.Waiter().Sleep(waits.stopLogging);
  // The status text changes only on a stop that was taken.
  emit logStateText(QStringLiteral("Data Log: Stop"));
  co_return LogFlowResult{};
}

LogFlowResult LogChartController::StartLoggingAgain(const LogConfig& previous) {
  return WaitBlocking(StartLoggingAgainAsync(previous));
}

// previous is taken by value, so the coroutine frame keeps its own copy across each suspension.
QCoro::Task<LogFlowResult> LogChartController::StartLoggingAgainAsync(LogConfig previous) {
  WriteGate gate(link_, "starting the data log");
  // A closed gate gives Declined with no box: OfferToStartLoggingAgain reports any failure.
  if (!gate.open())
    co_return LogFlowResult{LogFlowEnd::Declined, NoReasonGiven()};
  LogConfig config = previous;
  // enabled is forced to 1, whatever previous held.
  config.enabled = 1;
  const Outcome outcome = co_await sender_.SendLogConfigAsync(config);
  if (!outcome.ok())
    co_return LogFlowResult{LogFlowEnd::NotAccepted, outcome.Describe()};
  emit logStateText(QStringLiteral("Data Log: Recording"));
  co_return LogFlowResult{};
}

// Every path ends in a box. Declining and failing both say that the logger stays stopped.
void LogChartController::OfferToStartLoggingAgain(const LogConfig& previous) {
  if (dialogs_.ShowMessage(BoxKind::Question, kLoadRecordCaption,
                           "Logging was stopped for the download. Start logging again with its "
                           "previous settings?") != BoxAnswer::Yes) {
    dialogs_.ShowMessage(BoxKind::Warning, kLoadRecordCaption,
                         "Logging stays stopped: the logger records nothing until its data log "
                         "is enabled again.");
    return;
  }
  const LogFlowResult started = StartLoggingAgain(previous);
  if (!started.ok()) {
    // Report is used here only for its box. The result of LoadRecord does not change.
    Report(started.end, BoxKind::Error, kLoadRecordCaption,
           "Logging could not be started again: " + started.message +
               ". The logger stays stopped.");
    return;
  }
  dialogs_.ShowMessage(BoxKind::Information, kLoadRecordCaption, "Logging started again.");
}

// The text is shown first and then moved into the result.
LogFlowResult LogChartController::Report(LogFlowEnd end, BoxKind kind, const char* caption,
                                         std::string text) {
  dialogs_.ShowMessage(kind, caption, text);
  return {end, std::move(text)};
}

// ---- files ------------------------------------------------------------------------------------

std::string LogChartController::RawFileName(const std::string& path) {
  // For example, "log" becomes "log.qnb", while "LOG.QNB" and "-" stay as they are.
  return WithQnbExtension(path);
}

LogFlowResult LogChartController::NothingToSave(const char* caption) {
  return Report(LogFlowEnd::NoContent, BoxKind::Error, caption,
                "There is no log block to save: download or load one first.");
}

LogFlowResult LogChartController::SaveRawFile(const std::string& path) {
  if (state_->imageLength == 0)
    return NothingToSave(kSaveLogCaption);
  const std::string name = RawFileName(path);
  // The image bytes with bytes 254 and 255 marked, when the content reaches that far.
  const std::vector<std::uint8_t> bytes = RawLogFileBytes(ImageContent(), state_->imageDeviceType);
  link_.Trace("File Len" + std::to_string(bytes.size()));
  // A failed write leaves any old file as it was.
  if (auto error = WriteWholeFile(name, ByteSpan(bytes))) {
    return Report(LogFlowEnd::FileFailed, BoxKind::Error, kSaveLogCaption,
                  "The log file " + name + " could not be written: " + *error + ".");
  }
  link_.Trace("File " + name + " Write Done");
  return {};
}

namespace {

// The CSV of content with its trace lines, the "EOF Len:" line included.
CsvDocument TracedCsv(ByteSpan content, std::uint8_t deviceType) {
  // Built with per-row trace lines. The "EOF Len:" line is added only when the walk found an
  // end-of-data counter.
  CsvDocument document = BuildCsvDocument(content, deviceType, true);
  if (document.eofLength)
    document.traceLines.push_back(EofTraceLine(*document.eofLength));
  return document;
}

} // namespace

LogFlowResult LogChartController::SaveCsvFile(const std::string& path) {
  if (state_->imageLength == 0)
    return NothingToSave(kSaveLogCaption);
  CsvDocument document = TracedCsv(ImageContent(), state_->imageDeviceType);
  // Traced before the write, so the rows reach the trace even when the file cannot be written.
  link_.TraceBatch(document.traceLines);
  // Written under exactly path, with no extension added.
  if (auto error = WriteWholeFile(path, std::string_view(document.text))) {
    return Report(LogFlowEnd::FileFailed, BoxKind::Error, kSaveLogCaption,
                  "The CSV file " + path + " could not be written: " + *error + ".");
  }
  link_.Trace(path);
  return {};
}

LogFlowResult LogChartController::SaveRawAndCsv(const std::string& rawPath,
                                                const std::string& csvPath) {
  if (state_->imageLength == 0)
    return NothingToSave(kSaveLogCaption);
  const std::string rawName = RawFileName(rawPath);
  // Both files are built in memory before anything is written.
  const std::vector<std::uint8_t> raw = RawLogFileBytes(ImageContent(), state_->imageDeviceType);
  CsvDocument csv = TracedCsv(ImageContent(), state_->imageDeviceType);
  link_.Trace("File Len" + std::to_string(raw.size()));
  const std::vector<FileToWrite> files{
      {rawName, std::string(reinterpret_cast<const char*>(raw.data()), raw.size())},
      {csvPath, std::move(csv.text)}};
  // All or nothing: on failure, neither old file is replaced.
  if (auto error = WriteWholeFiles(files)) {
    return Report(LogFlowEnd::FileFailed, BoxKind::Error, kSaveLogCaption,
                  "The log file and its CSV were not saved: " + *error +
                      ". Files already there are unchanged.");
  }
  // The trace lines are written only after both files were saved.
  link_.Trace("File " + rawName + " Write Done");
  link_.TraceBatch(csv.traceLines);
  link_.Trace(csvPath);
  return {};
}

LogFlowResult LogChartController::LoadRawFile(const std::string& path) {
  // Refused during a download, which copies into the same image buffer.
  if (state_->downloading)
    return {LogFlowEnd::Busy, "A download is running."};
  // Uses the default limit kLogImageSize, so the copy below fits the buffer. A missing, empty or
  // oversized file leaves the chart unchanged.
  FileRead read = ReadRawLogFile(path);
  if (!read.ok()) {
    LogFlowResult result{LogFlowEnd::FileFailed, "The log file " + path + " could not be loaded: " +
                                                     read.error + ". The chart is unchanged."};
    dialogs_.ShowMessage(BoxKind::Error, kCaption, result.message);
    return result;
  }
  State& s = *state_;
  link_.Trace("Open FileLength => " + std::to_string(read.bytes.size()));
  std::copy(read.bytes.begin(), read.bytes.end(), s.image.begin());
  s.imageLength = read.bytes.size();
  // Taken from the loaded bytes, not from the linked logger.
  s.imageDeviceType = DeviceTypeOfRawBlock(ImageContent());
  s.imageSource.reset(); // a file names no block of the logger's lists
  // The file's model governs the windows until the next Get-device reply.
  link_.AdoptDeviceType(s.imageDeviceType);
  emit imageChanged();
  return {};
}

std::uint8_t LogChartController::DeviceType() const {
  return link_.Session().deviceType;
}

std::optional<OutputRules> LogChartController::IdentifiedOutputRules() const {
  if (!link_.Session().deviceIdentified)
    return std::nullopt;
  return link_.Records().rules;
}

bool LogChartController::CheckHostLink() {
  return link_.CheckHostLink();
}

std::uint8_t LogChartController::LogRunning() const {
  return link_.Records().log.running;
}

std::optional<LiveReadings> LogChartController::TakeLiveReading() {
  // Blocks until the request ends. Any outcome but Accepted gives nothing.
  if (WaitBlocking(link_.RequestLiveData()).kind != OutcomeKind::Accepted)
    return std::nullopt;
  // Waits for the liveReading pause, 200 ms by default, then returns the readings the link's
  // records hold at that moment.
  WaitBlocking(link_.Waiter().Sleep(waits.liveReading));
  return link_.Records().readings;
}

void LogChartController::Trace(const std::string& line) {
  link_.Trace(line);
}

} // namespace quillon

#include "logs/moc_log_chart_controller.cpp"
