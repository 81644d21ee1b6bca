/*
 * Runs one parsed quillon-cli command and returns its exit status, writing results to `out` and
 * messages to `err`. A Runner first refuses output files that would overwrite each other. It then
 * hands convert, sync, monitor, archive, audit, alarm and stats commands to code that needs no
 * link here. Only then does Prepare link to the logger, so the remaining commands can reach it
 * through `u_`. Log downloads keep a fixed order: read the record table, check the folders, stop
 * recording only when asked, download each block into the controller's image, and only then write
 * every file. Fail, trace lines, audit warnings and the terminal progress display share
 * `progressLineOpen_`, so that each message starts on a line of its own.
 */
#include "cli_commands.h"

#include "archive_commands.h"
#include "alarm_commands.h"
#include "audit_commands.h"
#include "created_folder.h"
#include "info_values.h"
#include "linked_logger.h"
#include "log_stats.h"
#include "raw_block_check.h"
#include "same_file.h"
#include "monitor_command.h"
#include "sync_commands.h"

#include "core/local_date_time.h"
#include "core/log_memory.h"
#include "core/text.h"
#include "link/running_link.h"
#include "logs/archive_write_audit.h"
#include "logs/log_chart_controller.h"
#include "logs/log_files.h"
#include "platform/blocking_wait.h"
#include "platform/dialogs.h"
#include "platform/write_target.h"
#include "sim/stand_in_logger.h"

#include <QDir>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <locale>
#include <memory>
#include <ostream>
#include <sstream>
#include <tuple>

namespace quillon::cli {

namespace {

// Serves a single command: the members it uses after Prepare assume the link succeeded and that
// `u_` points into `linked_`.
class Runner {
public:
  // `terminal` decides whether download progress is drawn on `err`.
  Runner(const Arguments& a, std::ostream& out, std::ostream& err, bool terminal)
      : a_(a), out_(out), err_(err), terminal_(terminal) {}

  int Run() {
    // The clash check runs before any link is made or file is touched, so a usage error sends
    // nothing to the logger.
    if (const auto clash = FileClash()) {
      err_ << "quillon-cli: " << *clash << "\nTry 'quillon-cli --help'.\n";
      return kExitUsage;
    }
    if (a_.command == Command::LogConvert)
      return Convert();
    if (a_.command == Command::LogSync || a_.command == Command::SyncConfig)
      return RunSync(a_, out_, err_);
    if (a_.command == Command::Monitor)
      return RunMonitor(a_, out_, err_);
    if (IsArchiveCommand(a_.command))
      return RunArchiveCommand(a_, out_, err_);
    if (IsAuditCommand(a_.command))
      return RunAuditCommand(a_, out_, err_);
    if (IsAlarmCommand(a_.command))
      return RunAlarmCommand(a_, out_, err_);
    if (a_.command == Command::LogStats)
      return Stats();
    // Only the commands left in the switch below talk to a linked logger, so only they pay for
    // linking.
    if (int status = Prepare(); status != kExitOk)
      return status;
    switch (a_.command) {
    case Command::Info:
      return Info();
    case Command::Live:
      return Live();
    case Command::LogList:
      return List();
    case Command::LogGet:
      return GetOne();
    case Command::LogGetAll:
      return GetAll();
    // These are all dispatched earlier or elsewhere; listing them keeps the switch covering every
    // enumerator, and reaching this point ends in kExitFailure.
    case Command::LogConvert:
    case Command::LogSync:
    case Command::SyncConfig:
    case Command::ArchiveList:
    case Command::ArchiveExport:
    case Command::ArchiveImport:
    case Command::ArchiveRemoveBlock:
    case Command::LogStats:
    case Command::Report: // runs in an application of its own
    case Command::AuditList:
    case Command::AuditVerify:
    case Command::AlarmList:
    case Command::AlarmAck:
    case Command::Monitor:
      break;
    }
    return kExitFailure;
  }

private:
  int Fail(const std::string& message) {
    // Closes an unfinished progress line first, and always returns kExitFailure so callers can
    // write `return Fail(...)`.
    EndProgressLine();
    err_ << "quillon-cli: " << message << '\n';
    return kExitFailure;
  }

  // Writing one of the two files would destroy the other: refused before anything is sent.
  std::optional<std::string> FileClash() const {
    const auto clash = [](const std::string& what, const std::string& first,
                          const std::string& second) -> std::optional<std::string> {
      if (!SameFile(first, second))
        return std::nullopt;
      return what + " " + first + " and --csv " + second + " name the same file";
    };
    // The raw path is compared in the form returned by WithQnbExtension, the same path it is
    // written under in GetOne.
    if (a_.command == Command::LogGet && a_.rawFile && a_.csvFile)
      return clash("--raw", WithQnbExtension(*a_.rawFile), *a_.csvFile);
    if (a_.command == Command::LogConvert && a_.csvFile)
      return clash("log convert", a_.inputFile, *a_.csvFile);
    return std::nullopt;
  }

  // Hands text to standard output. Output it does not take (a full disk, a reader that has
  // gone) is a failure: the data did not arrive.
  int Emit(const std::string& text) {
    // errno is cleared so that a value left by an earlier call is not reported; a failed stream
    // with errno still 0 gets a message without a reason.
    errno = 0;
    out_ << text;
    out_.flush();
    if (out_)
      return kExitOk;
    const int error = errno;
    return Fail(std::string("could not write to standard output") +
                (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
  }

  static std::ostringstream TextStream() {
    std::ostringstream text;
    // The classic locale keeps numbers such as segment indices free of the user's digit grouping
    // and decimal marks.
    text.imbue(std::locale::classic());
    return text;
  }

  // Starts the demo logger if asked, sets the address, checks the host network and links.
  int Prepare() {
    // Left empty unless --trace is given; each trace line first ends any open progress line.
    std::function<void(const std::string&)> trace;
    if (a_.trace)
      trace = [this](const std::string& line) {
        EndProgressLine();
        err_ << line << '\n';
      };
    const LinkUp up = LinkToLogger(a_, linked_, trace);
    u_ = linked_.utility.get();
    // The write audit is installed whenever a utility exists and --stop-logging was given, before
    // the link status is examined.
    if (u_ && a_.stopLogging)
      RecordWritesOf(u_->link);
    // A usage problem keeps kExitUsage instead of going through Fail, which would turn it into
    // kExitFailure.
    if (up.status == kExitUsage) {
      err_ << "quillon-cli: " << up.message << '\n';
      return kExitUsage;
    }
    return up.status == kExitOk ? kExitOk : Fail(up.message);
  }

  // A stop of the logger's data log goes into the archive's audit trail, with --reason; an
  // event that cannot be stored is warned of, as the stop itself was made.
  void RecordWritesOf(Link& link) {
    const std::optional<std::string> archiveOption = a_.archive;
    const std::optional<std::string> reason = a_.reason;
    // The opener and reason lambdas capture copies of the options; the warning lambda captures
    // `this`, which is safe because `writeAudit_` is a member and dies with the Runner.
    writeAudit_.emplace(
        archive::ThisProcessActor("quillon-cli", QUILLON_VERSION),
        [archiveOption] { return OpenArchiveOption(archiveOption, archive::Access::Store); },
        [reason](std::string_view) { return reason; },
        [this](const std::string& warning) {
          EndProgressLine();
          err_ << "quillon-cli: warning: " << warning << '\n';
        });
    // A reason is demanded when --require-reason is set or when --reason was given at all.
    writeAudit_->RequireReason(a_.requireReason || a_.reason.has_value());
    link.UseWriteAudit(&*writeAudit_);
  }

  // ---- info and live ----

  int Info() {
    // The facts below are read from `u_->records` only after this request has completed.
    const Outcome live = WaitBlocking(u_->link.RequestLiveData());
    if (!live.ok())
      return Fail("no live readings: " + live.Describe());
    const DeviceSession& session = u_->link.Session();
    InfoFacts facts;
    facts.address = session.deviceIp + ":" + std::to_string(session.tcpPort);
    facts.identity = u_->records.identity;
    facts.deviceType = session.deviceType;
    facts.location = Latin1ToUtf8(u_->records.settings.locationText);
    facts.readings = u_->records.readings;
    facts.logRunning = u_->records.log.running;
    // --json is read where log stats reads it.
    return Emit(a_.stats.json ? InfoJson(facts) : InfoText(facts));
  }

  int Live() {
    // A logger of the light type gets an extra illuminance column, in the header and in each line.
    const bool light = u_->link.Session().deviceType == kDeviceTypeWithLight;
    if (Emit(std::string(CsvHeader(u_->link.Session().deviceType)) + "\r\n") != kExitOk)
      return kExitFailure;
    // The interval is truncated to whole milliseconds: for example, 2.5 s gives 2500 ms.
    const auto every = std::chrono::milliseconds(static_cast<long long>(a_.everySeconds * 1000));
    int missed = 0;
    // A count of 0 loops until the process is stopped or output fails; the sleep runs only between
    // lines, so the first reading comes at once.
    for (int line = 0; a_.count == 0 || line < a_.count; ++line) {
      if (line > 0)
        WaitBlocking(u_->wait.Sleep(every));
      const Outcome outcome = WaitBlocking(u_->link.RequestLiveData());
      if (!outcome.ok()) {
        // A reading that did not come is left out rather than repeated.
        ++missed;
        err_ << "quillon-cli: no live reading: " << outcome.Describe() << '\n';
        continue;
      }
      const LiveReadings& r = u_->records.readings;
      const LocalDateTime now = u_->clock.Now();
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d,%02d:%02d:%02d", now.year, now.month,
                    now.day, now.hour, now.minute, now.second);
      std::ostringstream text = TextStream();
      text << stamp << ',' << FormatFloatFixed1(float(r.temperatureC)).view() << ','
           << FormatFloatFixed1(float(r.temperatureF)).view() << ','
           << FormatFloatFixed1(float(r.humidity)).view() << ',';
      // When humidity is 0 or below, the dew point column holds "Err", so every line keeps the
      // same number of columns.
      if (r.humidity > 0)
        text << FormatFloatFixed1(float(r.dewPoint)).view();
      else
        text << "Err";
      if (light)
        text << ',' << FormatFloatFixed1(float(r.illuminance)).view();
      text << "\r\n";
      // Nobody reads the lines any more: a run without an end stops here.
      if (Emit(text.str()) != kExitOk)
        return kExitFailure;
    }
    // A single missed reading makes the whole run fail, even though every other line was written.
    return missed == 0 ? kExitOk : kExitFailure;
  }

  // ---- the log ----

  bool FetchTable() {
    const Outcome outcome = u_->controller.FetchLogRecord();
    // Any outcome kind other than Accepted counts as a failure.
    if (outcome.kind != OutcomeKind::Accepted) {
      Fail("the logger did not send its record table: " + outcome.Describe());
      return false;
    }
    return true;
  }

  struct UsedBlock {
    int segment;
    int block;
    std::string text;
    std::array<std::uint8_t, 6> stamp;
  };
  // Collects every in-use block, segment by segment. Each block's 6-byte start stamp is copied
  // from the record table at s*kSegmentRowSize + block*kBlockStampSize; for segment 1 block 2 that
  // is kSegmentRowSize + 2*kBlockStampSize.
  std::vector<UsedBlock> UsedBlocks() const {
    std::vector<UsedBlock> blocks;
    const LogRecordTable& table = u_->controller.RecordTable();
    for (int s = 0; s < kLogSegmentCount; ++s) {
      for (const BlockEntry& entry : u_->controller.BlockEntries(s)) {
        const std::size_t at = std::size_t(s) * kSegmentRowSize + entry.block * kBlockStampSize;
        UsedBlock used{s, entry.block, entry.text, {}};
        std::copy_n(table.begin() + static_cast<long>(at), 6, used.stamp.begin());
        blocks.push_back(used);
      }
    }
    return blocks;
  }

  int List() {
    if (!FetchTable())
      return kExitFailure;
    std::ostringstream text = TextStream();
    int lastSegment = -1;
    for (const UsedBlock& used : UsedBlocks()) {
      // A segment header is printed when the segment changes; this relies on UsedBlocks listing
      // the blocks grouped by segment.
      if (used.segment != lastSegment) {
        lastSegment = used.segment;
        text << '[' << used.segment << "] "
             << FormatBlockStamp(u_->controller.RecordTable(), used.segment * kSegmentRowSize)
             << '\n';
      }
      text << "  " << used.text << '\n';
    }
    return Emit(text.str());
  }

  // A recording logger is stopped only when asked to, and only once the request is known to
  // be one that can be served: a refused request leaves it recording.
  bool ReadyToDownload() {
    // Any value other than 1 is taken as not recording, so no stop is needed.
    if (u_->records.log.running != 1)
      return true;
    if (!a_.stopLogging) {
      Fail("the logger is recording; give --stop-logging to stop its data log and download");
      return false;
    }
    if (const LogFlowResult stop = u_->controller.StopLogging(); !stop.ok()) {
      Fail(stop.message);
      return false;
    }
    // Set so that GetAll reads the table again after the stop.
    stoppedLogging_ = true;
    err_ << "quillon-cli: stopped the logger's data log for the download; it stays stopped\n";
    return true;
  }

  // A file whose folder is missing cannot be written: found out before the logger is stopped.
  bool FoldersOfFilesExist() {
    std::vector<std::string> paths;
    if (a_.command == Command::LogGet && a_.rawFile)
      paths.push_back(WithQnbExtension(*a_.rawFile));
    if (a_.csvFile)
      paths.push_back(*a_.csvFile);
    for (const std::string& path : paths) {
      // An empty parent means the current folder and passes. The error_code keeps is_directory
      // from throwing, and an error counts as a missing folder.
      std::filesystem::path folder = std::filesystem::path(path).parent_path();
      std::error_code error;
      if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        Fail("cannot write " + path + ": there is no folder " + folder.string() +
             "; nothing was downloaded");
        return false;
      }
    }
    return true;
  }

  void ShowProgress(const std::string& what) {
    if (!terminal_)
      return;
    // The connection is kept so that EndProgress can drop it. Each update redraws the same line
    // with \r, and the update with done equal to max closes the line.
    progressConnection_ = QObject::connect(&u_->controller, &LogChartController::progressChanged,
                                           [this, what](qint64 done, qint64 max) {
                                             err_ << "\r" << what << ": " << done << " of " << max
                                                  << " bytes";
                                             progressLineOpen_ = done < max;
                                             if (!progressLineOpen_)
                                               err_ << '\n';
                                             err_ << std::flush;
                                           });
  }
  void EndProgress() {
    QObject::disconnect(progressConnection_);
    EndProgressLine();
  }
  // A message after an unfinished progress line starts a line of its own.
  void EndProgressLine() {
    if (progressLineOpen_)
      err_ << '\n';
    progressLineOpen_ = false;
  }

  static std::string BlockName(int segment, int block) {
    char name[40];
    std::snprintf(name, sizeof name, "segment %d block %02d", segment, block);
    return name;
  }

  // Downloads one block into the controller's image; a failure is told, with context.
  bool Download(int segment, int block, const std::string& context = {}) {
    const std::string name = BlockName(segment, block);
    // Progress is disconnected right after the download, whether it succeeded or not.
    ShowProgress(name + context);
    const LogFlowResult result = u_->controller.DownloadBlock(segment, block);
    EndProgress();
    if (result.ok())
      return true;
    // For read-side failures (NotAccepted, StreamFailed), the controller's last read failure is
    // reported; for any other ending, the result's own message is used.
    const bool read =
        result.end == LogFlowEnd::NotAccepted || result.end == LogFlowEnd::StreamFailed;
    Fail(name + context + " was not downloaded: " +
         (read ? u_->controller.LastReadFailure() : result.message) + "; nothing was written");
    return false;
  }

  static std::string OutputName(const std::string& path) {
    // The standard-output marker is shown as "standard output" in messages instead of as a path.
    return path == kStandardOutputName ? "standard output" : path;
  }

  static std::string Text(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  int GetOne() {
    if (!FetchTable())
      return kExitFailure;
    const auto blocks = u_->controller.BlockEntries(a_.segment);
    // The block is checked against the table before the folders and before any stop, so naming an
    // unused block never stops the logger.
    if (std::none_of(blocks.begin(), blocks.end(),
                     [&](const BlockEntry& e) { return e.block == a_.block; }))
      return Fail(BlockName(a_.segment, a_.block) +
                  " holds no records (not in use in the logger's record table)");
    // Short-circuit order matters: missing folders are found before the stop, and the stop happens
    // before the download.
    if (!FoldersOfFilesExist() || !ReadyToDownload() || !Download(a_.segment, a_.block))
      return kExitFailure;

    const LogChartController& c = u_->controller;
    // The CSV is always built, because it goes either to a file or to standard output.
    const std::string csv = BuildCsvDocument(c.ImageContent(), c.ImageDeviceType(), false).text;
    std::vector<FileToWrite> files;
    if (a_.rawFile)
      files.push_back({WithQnbExtension(*a_.rawFile),
                       Text(RawLogFileBytes(c.ImageContent(), c.ImageDeviceType()))});
    if (a_.csvFile)
      files.push_back({*a_.csvFile, csv});
    // With neither --raw nor --csv, the CSV is the command's output.
    if (files.empty())
      return Emit(csv);
    // WriteWholeFiles returns error text on failure; on success, each written path is named on
    // `err`.
    if (auto error = WriteWholeFiles(files))
      return Fail("could not write " + *error);
    for (const FileToWrite& file : files)
      err_ << "quillon-cli: wrote " << OutputName(file.path) << '\n';
    return kExitOk;
  }

  int GetAll() {
    if (!FetchTable())
      return kExitFailure;
    // An empty log is refused before the logger could be stopped.
    if (UsedBlocks().empty())
      return Fail("the logger's log holds no recorded block; nothing written");
    if (!FoldersOfFilesExist())
      return kExitFailure;
    // Made before the logger is stopped, so a folder that cannot be made leaves it recording;
    // taken away again unless every file is written.
    CreatedFolder rawFolder;
    if (a_.rawDir) {
      if (const std::string error = rawFolder.Make(*a_.rawDir); !error.empty())
        return Fail("could not create the folder " + *a_.rawDir + ": " + error);
    }
    if (!ReadyToDownload())
      return kExitFailure;
    // A block begun between the first look and the stop is in the table only now.
    if (stoppedLogging_ && !FetchTable())
      return kExitFailure;
    std::vector<UsedBlock> blocks = UsedBlocks();
    // Time order by start stamp; the memory may have wrapped round, so addresses do not say it.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const UsedBlock& x, const UsedBlock& y) { return x.stamp < y.stamp; });

    // The session's type is narrowed to the two known types, and that type is used for the header
    // and for every block's rows.
    const std::uint8_t deviceType = u_->link.Session().deviceType == kDeviceTypeWithLight
                                        ? kDeviceTypeWithLight
                                        : kDeviceTypeWithoutLight;
    CsvDocument csv;
    csv.text.append(CsvHeader(deviceType));
    csv.text.append("\r\n");
    std::vector<FileToWrite> files;
    int n = 0;
    for (const UsedBlock& used : blocks) {
      // Gives messages such as " (block 3 of 7)", counted in time order.
      const std::string context =
          " (block " + std::to_string(++n) + " of " + std::to_string(blocks.size()) + ")";
      if (!Download(used.segment, used.block, context))
        return kExitFailure;
      const LogChartController& c = u_->controller;
      AppendCsvRows(c.ImageContent(), deviceType, csv, false);
      if (a_.rawDir) {
        char name[40];
        // For example, segment 1 block 5 becomes "segment1-block05.qnb" inside the raw folder.
        std::snprintf(name, sizeof name, "segment%d-block%02d.qnb", used.segment, used.block);
        files.push_back({QDir(QString::fromStdString(*a_.rawDir))
                             .filePath(QString::fromLatin1(name))
                             .toStdString(),
                         Text(RawLogFileBytes(c.ImageContent(), deviceType))});
      }
    }
    // Files are written only after every block has downloaded, so a failed download leaves no
    // partial output.
    files.push_back({*a_.csvFile, std::move(csv.text)});
    if (auto error = WriteWholeFiles(files))
      return Fail("could not write " + *error);
    rawFolder.Keep();
    // `csv.rows` is the count accumulated by AppendCsvRows across all blocks.
    err_ << "quillon-cli: wrote " << csv.rows << " rows of " << blocks.size() << " blocks to "
         << OutputName(*a_.csvFile) << '\n';
    return kExitOk;
  }

  int Convert() {
    // Conversion needs no logger. A warning from RawBlockWarning is printed, but conversion goes
    // on, and the device type is read from the block itself.
    const FileRead read = ReadRawLogFile(a_.inputFile);
    if (!read.ok())
      return Fail(a_.inputFile + ": " + read.error);
    if (const std::string warning =
            RawBlockWarning(a_.inputFile, read.bytes, "converted all the same");
        !warning.empty())
      err_ << "quillon-cli: " << warning << '\n';
    const std::uint8_t deviceType = DeviceTypeOfRawBlock(read.bytes);
    const CsvDocument csv = BuildCsvDocument(read.bytes, deviceType, false);
    if (auto error = WriteWholeFile(*a_.csvFile, std::string_view(csv.text)))
      return Fail("could not write " + *a_.csvFile + ": " + *error);
    return kExitOk;
  }

  int Stats() {
    // --demo reads the demonstration archive instead of the loggers' archive.
    const StatsOutput output = RunLogStats(a_.stats, a_.demo ? archive::ArchiveFor::Demonstration
                                                             : archive::ArchiveFor::Loggers);
    if (!output.error.empty())
      return Fail(output.error);
    if (!output.note.empty())
      err_ << "quillon-cli: " << output.note << '\n';
    return Emit(output.text);
  }

  // Held by reference, so the Arguments must outlive the Runner; RunCommand keeps them alive for
  // the whole call.
  const Arguments& a_;
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  // Owns the utility that `u_` points into; `u_` stays null when linking produced none.
  LinkedLogger linked_;
  // Built only when a stop is allowed, and passed to the link by address, so it must stay in place
  // while the link uses it.
  std::optional<ArchiveWriteAudit> writeAudit_;
  Utility* u_ = nullptr;
  QMetaObject::Connection progressConnection_;
  bool progressLineOpen_ = false;
  bool stoppedLogging_ = false;
};

} // namespace

int RunCommand(const Arguments& arguments, std::ostream& out, std::ostream& err,
               bool errIsTerminal) {
  // A temporary Runner serves exactly one command and is destroyed with its link when Run returns.
  return Runner(arguments, out, err, errIsTerminal).Run();
}

} // namespace quillon::cli
