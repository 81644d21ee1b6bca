#pragma once
// The log chart window's work without widgets: the record table, the segment and block lists,
// the download of one log block on the held link, "Load Record", and the raw and CSV files of
// the image. The window (and quillon-cli) drive it; it never touches a widget.

#include "core/box_kind.h"
#include "core/log_memory.h"
#include "core/records.h"
#include "link/outcome.h"
#include "link/stream.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class Link;
class LogConfigSender;
class Dialogs;

// What ReadSpiToBuffer returns besides the length of a complete transfer.
inline constexpr int kReadNotAccepted = 0;   // refused, unanswered, busy or not sent
inline constexpr int kReadStreamFailed = -1; // accepted, but the stream did not complete

// How a download flow or a file operation ended.
enum class LogFlowEnd {
  Done,         // the image holds the new content (or the file was written)
  Declined,     // the operator kept the log running: nothing was sent
  NotStopped,   // Set_Func_Cfg was not accepted: nothing was downloaded
  StopUnknown,  // Set_Func_Cfg and then Get-device went unanswered: it may have stopped
  NoTable,      // Get_Log_Record refused, unanswered or short: the lists are unchanged
  NoBlocks,     // the record table lists no used block: nothing to download
  NotAccepted,  // Read_SPI_Buffer was refused, unanswered or not sent
  StreamFailed, // the stream ended early, timed out or failed
  Cancelled,    // the window closed: the flow sent nothing more from then on
  Busy,         // a download or another transaction is running: nothing was sent
  BadSelection, // the segment or block lies outside the log memory
  NoContent,    // nothing valid was loaded or downloaded: nothing to save
  FileFailed,   // a file could not be read or written; an old file is left as it was
};

// The caption of the save's message boxes (the button's text without its mnemonic escape).
inline constexpr const char* kSaveLogCaption = "Save Log & CSV";

// The listed block an image was downloaded from, with its list text at that time.
struct ImageBlock {
  int segment = 0;
  int block = 0;
  std::string text; // "(04) 2024/03/09-14:05:00"; empty when the table did not list it
};

struct LogFlowResult {
  LogFlowEnd end = LogFlowEnd::Done;
  // The text shown to the operator (empty for Done and Declined).
  std::string message;

  bool ok() const { return end == LogFlowEnd::Done; }
};

class LogChartController : public QObject {
  Q_OBJECT
public:
  // Registers the reply handlers of Get_Log_Record and Read_SPI_Buffer on link. sender is the
  // one Set_Func_Cfg sender of the link; failures are shown through dialogs.
  LogChartController(Link& link, LogConfigSender& sender, Dialogs& dialogs,
                     QObject* parent = nullptr);
  ~LogChartController() override;

  // ---- state ----
  // The bytes last downloaded or loaded; what charts, CSV and saves cover. Empty at start.
  ByteSpan ImageContent() const;
  std::size_t ImageLength() const;
  // Device type of the content (1 or 10): the logger it came from, or byte 255 of a loaded file.
  std::uint8_t ImageDeviceType() const;
  // The block the content was downloaded from; nothing for a loaded file or an empty image.
  const std::optional<ImageBlock>& ImageSource() const;
  const LogRecordTable& RecordTable() const;
  bool ReadAccepted() const;
  // Set by the first complete download of the run; never reset.
  bool LogDownloaded() const;

  // ---- lists (data for ComboBox2 and ComboBox3) ----
  // Segments whose block 0 is in use, from the last accepted record table.
  const std::vector<SegmentEntry>& SegmentEntries() const;
  // Used blocks of a segment picked by its number (SegmentEntry::segment), not its position.
  std::vector<BlockEntry> BlockEntries(int segment) const;

  // ---- download ----
  // Sends Read_SPI_Buffer and receives length bytes into the image on the held link.
  // Returns length when complete, kReadStreamFailed (-1) when accepted but the stream failed,
  // kReadNotAccepted (0) otherwise. The image changes only when complete. progress(done, length)
  // follows each read.
  int ReadSpiToBuffer(std::uint32_t start, std::uint32_t length,
                      const StreamProgress& progress = {});
  QCoro::Task<int> ReadSpiToBufferAsync(std::uint32_t start, std::uint32_t length,
                                        StreamProgress progress = {});
  // Get_Log_Record: the table and the segment list change only when accepted with 1,024 bytes.
  Outcome FetchLogRecord();
  QCoro::Task<Outcome> FetchLogRecordAsync();
  // Downloads one block (segment 0-7, block 0-15) into the image; on success imageChanged.
  // Failures are shown through the dialogs and returned.
  LogFlowResult DownloadBlock(int segment, int block);
  QCoro::Task<LogFlowResult> DownloadBlockAsync(int segment, int block);
  // (Each ...Async flow is the same flow as a coroutine, for callers that await it; the plain
  // form waits for it.)
  // "Load Record": asks to stop a running log, stops it, fetches the table, fills the lists and
  // downloads the first block of the first listed segment. When it stopped the log, it then
  // asks whether to start it again (whatever became of the download).
  LogFlowResult LoadRecord();
  // Stops a running log with Set_Func_Cfg (enabled = 0, the rest as the logger reported it);
  // "Data Log: Stop" only when the logger accepted. No question: LoadRecord asks first.
  LogFlowResult StopLogging();
  QCoro::Task<LogFlowResult> StopLoggingAsync();
  // Starts logging again with the configuration it ran with before StopLogging (enabled = 1);
  // "Data Log: Recording" only when the logger accepted. No question and no message box.
  LogFlowResult StartLoggingAgain(const LogConfig& previous);
  QCoro::Task<LogFlowResult> StartLoggingAgainAsync(LogConfig previous);
  // Ends a running download flow at its next step (the window closes): nothing more is sent.
  void CancelDownload();
  // Why the last ReadSpiToBuffer failed, for a message ("the logger closed the connection ...").
  const std::string& LastReadFailure() const;

  // ---- files (the window chooses the names) ----
  // Writes the content as a raw log file (bytes 254 and 255 marked) under RawFileName(path).
  LogFlowResult SaveRawFile(const std::string& path);
  // Writes the CSV of the content under exactly that name.
  LogFlowResult SaveCsvFile(const std::string& path);
  // Writes the raw file (under RawFileName(rawPath)) and the CSV as one set: both or neither,
  // old files kept when either cannot be written.
  LogFlowResult SaveRawAndCsv(const std::string& rawPath, const std::string& csvPath);
  // Reads a raw log file into the image (all or nothing) and sets the device type from it.
  LogFlowResult LoadRawFile(const std::string& path);
  // The name a raw file is written under: path with ".qnb" unless it already ends so.
  static std::string RawFileName(const std::string& path);

  // The link's one Set_Func_Cfg sender, for another controller on the same link.
  LogConfigSender& ConfigSender() const { return sender_; }

  // ---- the linked logger, for the window ----
  // The linked logger's device type (1 or 10; 0 before one answered).
  std::uint8_t DeviceType() const;
  // The linked logger's output rules; nothing while no known logger is identified.
  std::optional<OutputRules> IdentifiedOutputRules() const;
  // The host network check, with what the link does on its result.
  bool CheckHostLink();
  // Whether the logger reported its log running (1) when it last told.
  std::uint8_t LogRunning() const;
  // One live reading: asked for, then given the logger's pause; nothing when it was not
  // accepted (a download holds the link, or the logger did not answer).
  std::optional<LiveReadings> TakeLiveReading();
  void Trace(const std::string& line);

  // The logger's pauses; tests shorten them.
  struct Waits {
    std::chrono::milliseconds stopLogging{300}; // Set_Func_Cfg before Get_Log_Record
    std::chrono::milliseconds readSpi{600};     // after Read_SPI_Buffer, and before its stream
    std::chrono::milliseconds liveReading{200}; // live reading: request, then use
  };
  Waits waits;

signals:
  // New content in the image: chart ImageContent() as ImageDeviceType().
  void imageChanged();
  // The segment list was refilled from a new record table.
  void listsChanged();
  // The gauge: a transfer of maximum bytes starts (green bar at 0), then done of maximum moved.
  void progressStarted(qint64 maximum);
  void progressChanged(qint64 done, qint64 maximum);
  // Text for the window's status panel 0 ("Data Log: Stop").
  void logStateText(const QString& text);
  // A download started or ended: lock or unlock the controls.
  void downloadingChanged(bool running);

private:
  struct State;
  // The steps of LoadRecord after the stop, and of a block download, while the flow holds the
  // downloading flag.
  LogFlowResult FetchAndDownloadFirst();
  LogFlowResult DownloadLocked(int segment, int block);
  QCoro::Task<LogFlowResult> DownloadLockedAsync(int segment, int block);
  void OfferToStartLoggingAgain(const LogConfig& previous);
  // Shows text in a box of that kind and returns it as the result.
  LogFlowResult Report(LogFlowEnd end, BoxKind kind, const char* caption, std::string text);
  LogFlowResult NothingToSave(const char* caption);

  Link& link_;
  LogConfigSender& sender_;
  Dialogs& dialogs_;
  std::unique_ptr<State> state_;
};

} // namespace quillon
