#include "cli/cli_commands.h"

#include "core/local_date_time.h"
#include "core/log_memory.h"
#include "core/text.h"
#include "link/running_link.h"
#include "log_chart_window/log_chart_controller.h"
#include "log_chart_window/log_files.h"
#include "platform/dialogs.h"
#include "sim/stand_in_logger.h"

#include <QDir>
#include <QObject>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <tuple>

namespace quillon::cli {

namespace {

// Message boxes become lines on standard error; questions are answered No, because the
// command line asks its questions with options (--stop-logging).
class TerminalDialogs final : public Dialogs {
public:
  explicit TerminalDialogs(std::ostream& err) : err_(err) {}
  BoxAnswer ShowMessage(BoxKind kind, const std::string&, const std::string& text) override {
    if (kind == BoxKind::Question)
      return BoxAnswer::No;
    err_ << "quillon-cli: " << text << '\n';
    return BoxAnswer::Ok;
  }
  std::optional<std::string> OpenFileName(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> SaveFileName(const std::string&, const std::string&,
                                          const std::string&) override {
    return std::nullopt;
  }

private:
  std::ostream& err_;
};

// The link and the log flows, as the window has them, without a window.
struct Utility : RunningLink {
  Utility(bool loopbackNetwork, std::ostream& err) : RunningLink(loopbackNetwork), dialogs(err) {}

  TerminalDialogs dialogs;
  LogChartController controller{link, logConfigSender, dialogs};
};

class Runner {
public:
  Runner(const Arguments& a, std::ostream& out, std::ostream& err, bool terminal)
      : a_(a), out_(out), err_(err), terminal_(terminal) {}

  int Run() {
    if (a_.command == Command::LogConvert)
      return Convert();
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
    case Command::LogConvert:
      break;
    }
    return kExitFailure;
  }

private:
  int Fail(const std::string& message) {
    err_ << "quillon-cli: " << message << '\n';
    return kExitFailure;
  }

  // Starts the demo logger if asked, sets the address, checks the host network and links.
  int Prepare() {
    if (a_.demo) {
      sim::Options options;
      options.port = a_.port.value_or(0);
      demo_ = std::make_unique<sim::StandInLogger>(options);
      if (!demo_->Start())
        return Fail("the built-in stand-in logger could not start: " + demo_->Error());
    }
    const bool loopback = a_.demo || a_.loopback;
    u_ = std::make_unique<Utility>(loopback, err_);
    DeviceSession& session = u_->session;
    const std::optional<std::uint16_t> port = demo_ ? demo_->Port() : a_.port;
    if (auto error = u_->Direct(port, a_.device)) {
      err_ << "quillon-cli: --device " << *a_.device << ": " << *error << '\n';
      return kExitUsage;
    }
    session.deferredCommand = 0; // the link-up below asks at once
    if (a_.trace)
      u_->status.onTrace = [this](const std::string& line) { err_ << line << '\n'; };

    if (!u_->link.CheckHostLink())
      return Fail("the PC is not on the logger's network (" + u_->status.result +
                  "); give --device for another address, or --loopback for a local logger");
    const Outcome outcome = u_->link.RequestDevice();
    if (!outcome.ok() || !session.linked)
      return Fail("no logger answered at " + session.deviceIp + ":" +
                  std::to_string(session.tcpPort) + ": " +
                  (outcome.ok() ? "the reply did not come from that address" : outcome.Describe()));
    return kExitOk;
  }

  // ---- info and live ----

  int Info() {
    const Outcome live = u_->link.RequestLiveData();
    if (!live.ok())
      return Fail("no live readings: " + live.Describe());
    const MainStatus& s = u_->status;
    const LiveReadings& r = u_->records.readings;
    const std::string macPrefix = "Dev MAC: ";
    const std::string mac =
        s.identity.starts_with(macPrefix) ? s.identity.substr(macPrefix.size()) : s.identity;
    out_ << "address: " << u_->session.deviceIp << ':' << u_->session.tcpPort << '\n'
         << "model: " << s.model.text << '\n'
         << "device type: " << int(u_->session.deviceType) << '\n'
         << "firmware: " << s.firmware << '\n'
         << "mac: " << mac << '\n'
         << "location: " << u_->records.settings.locationText << '\n'
         << "clock: " << s.clock << '\n'
         << "log: " << s.logState << '\n'
         << "temperature C: " << FormatFloatFixed1(float(r.temperatureC)).view() << '\n'
         << "temperature F: " << FormatFloatFixed1(float(r.temperatureF)).view() << '\n'
         << "humidity: " << FormatFloatFixed1(float(r.humidity)).view() << '\n'
         << "dew point: " << FormatFloatFixed1(float(r.dewPoint)).view() << '\n';
    if (u_->session.deviceType == kDeviceTypeWithLight)
      out_ << "lux: " << FormatFloatFixed1(float(r.illuminance)).view() << '\n';
    out_.flush();
    return kExitOk;
  }

  int Live() {
    const bool light = u_->session.deviceType == kDeviceTypeWithLight;
    out_ << CsvHeader(u_->session.deviceType) << "\r\n" << std::flush;
    const auto every = std::chrono::milliseconds(static_cast<long long>(a_.everySeconds * 1000));
    int missed = 0;
    for (int line = 0; a_.count == 0 || line < a_.count; ++line) {
      if (line > 0)
        u_->wait.Sleep(every);
      const Outcome outcome = u_->link.RequestLiveData();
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
      out_ << stamp << ',' << FormatFloatFixed1(float(r.temperatureC)).view() << ','
           << FormatFloatFixed1(float(r.temperatureF)).view() << ','
           << FormatFloatFixed1(float(r.humidity)).view() << ',';
      if (r.humidity > 0)
        out_ << FormatFloatFixed1(float(r.dewPoint)).view();
      else
        out_ << "Err";
      if (light)
        out_ << ',' << FormatFloatFixed1(float(r.illuminance)).view();
      out_ << "\r\n" << std::flush;
    }
    return missed == 0 ? kExitOk : kExitFailure;
  }

  // ---- the log ----

  bool FetchTable() {
    const Outcome outcome = u_->controller.FetchLogRecord();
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
    int lastSegment = -1;
    for (const UsedBlock& used : UsedBlocks()) {
      if (used.segment != lastSegment) {
        lastSegment = used.segment;
        out_ << '[' << used.segment << "] "
             << FormatBlockStamp(u_->controller.RecordTable(), used.segment * kSegmentRowSize)
             << '\n';
      }
      out_ << "  " << used.text << '\n';
    }
    out_.flush();
    return kExitOk;
  }

  // A recording logger is stopped only when asked to.
  bool ReadyToDownload() {
    if (u_->records.log.running != 1)
      return true;
    if (!a_.stopLogging) {
      Fail("the logger is recording; give --stop-logging to stop its data log and download");
      return false;
    }
    if (!u_->controller.StopLogging().ok())
      return false;
    err_ << "quillon-cli: Data Log: Stop\n";
    return true;
  }

  void ShowProgress(const std::string& what) {
    if (!terminal_)
      return;
    progressConnection_ = QObject::connect(&u_->controller, &LogChartController::progressChanged,
                                           [this, what](qint64 done, qint64 max) {
                                             err_ << "\r" << what << ": " << done << " of " << max
                                                  << " bytes" << std::flush;
                                             if (done >= max)
                                               err_ << '\n';
                                           });
  }
  void EndProgress() { QObject::disconnect(progressConnection_); }

  bool Download(int segment, int block, const std::string& what) {
    ShowProgress(what);
    const LogFlowResult result = u_->controller.DownloadBlock(segment, block);
    EndProgress();
    return result.ok(); // a failure was already reported through the dialogs
  }

  static std::string Text(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  int GetOne() {
    if (!ReadyToDownload() || !FetchTable())
      return kExitFailure;
    const auto blocks = u_->controller.BlockEntries(a_.segment);
    if (std::none_of(blocks.begin(), blocks.end(),
                     [&](const BlockEntry& e) { return e.block == a_.block; }))
      return Fail("segment " + std::to_string(a_.segment) + " block " + std::to_string(a_.block) +
                  " holds no records (not in use in the logger's record table)");
    char what[40];
    std::snprintf(what, sizeof what, "segment %d block %02d", a_.segment, a_.block);
    if (!Download(a_.segment, a_.block, what))
      return kExitFailure;

    const LogChartController& c = u_->controller;
    const std::string csv = BuildCsvDocument(c.ImageContent(), c.ImageDeviceType(), false).text;
    std::vector<FileToWrite> files;
    if (a_.rawFile)
      files.push_back({WithQnbExtension(*a_.rawFile),
                       Text(RawLogFileBytes(c.ImageContent(), c.ImageDeviceType()))});
    if (a_.csvFile)
      files.push_back({*a_.csvFile, csv});
    if (files.empty()) {
      out_ << csv << std::flush;
      return kExitOk;
    }
    if (auto error = WriteWholeFiles(files))
      return Fail("could not write " + *error);
    for (const FileToWrite& file : files)
      err_ << "quillon-cli: wrote " << file.path << '\n';
    return kExitOk;
  }

  int GetAll() {
    if (!ReadyToDownload() || !FetchTable())
      return kExitFailure;
    std::vector<UsedBlock> blocks = UsedBlocks();
    if (blocks.empty())
      return Fail("the logger's log holds no recorded block; nothing written");
    // Time order by start stamp; the memory may have wrapped round, so addresses do not say it.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const UsedBlock& x, const UsedBlock& y) { return x.stamp < y.stamp; });

    const std::uint8_t deviceType = u_->session.deviceType == kDeviceTypeWithLight
                                        ? kDeviceTypeWithLight
                                        : kDeviceTypeWithoutLight;
    CsvDocument csv;
    csv.text.append(CsvHeader(deviceType));
    csv.text.append("\r\n");
    std::vector<FileToWrite> files;
    if (a_.rawDir && !QDir().mkpath(QString::fromStdString(*a_.rawDir)))
      return Fail("could not create the folder " + *a_.rawDir);
    int n = 0;
    for (const UsedBlock& used : blocks) {
      char what[64];
      std::snprintf(what, sizeof what, "block %d of %zu (segment %d block %02d)", ++n,
                    blocks.size(), used.segment, used.block);
      if (!Download(used.segment, used.block, what))
        return Fail("stopped at segment " + std::to_string(used.segment) + " block " +
                    std::to_string(used.block) + "; nothing written");
      const LogChartController& c = u_->controller;
      AppendCsvRows(c.ImageContent(), deviceType, csv, false);
      if (a_.rawDir) {
        char name[40];
        std::snprintf(name, sizeof name, "segment%d-block%02d.qnb", used.segment, used.block);
        files.push_back({QDir(QString::fromStdString(*a_.rawDir))
                             .filePath(QString::fromLatin1(name))
                             .toStdString(),
                         Text(RawLogFileBytes(c.ImageContent(), deviceType))});
      }
    }
    files.push_back({*a_.csvFile, std::move(csv.text)});
    if (auto error = WriteWholeFiles(files))
      return Fail("could not write " + *error);
    err_ << "quillon-cli: wrote " << csv.rows << " rows of " << blocks.size() << " blocks to "
         << *a_.csvFile << '\n';
    return kExitOk;
  }

  int Convert() {
    const FileRead read = ReadRawLogFile(a_.inputFile);
    if (!read.ok())
      return Fail(a_.inputFile + ": " + read.error);
    const std::uint8_t deviceType = DeviceTypeOfRawBlock(read.bytes);
    const CsvDocument csv = BuildCsvDocument(read.bytes, deviceType, false);
    if (auto error = WriteWholeFile(*a_.csvFile, std::string_view(csv.text)))
      return Fail("could not write " + *a_.csvFile + ": " + *error);
    return kExitOk;
  }

  const Arguments& a_;
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  std::unique_ptr<sim::StandInLogger> demo_;
  std::unique_ptr<Utility> u_;
  QMetaObject::Connection progressConnection_;
};

} // namespace

int RunCommand(const Arguments& arguments, std::ostream& out, std::ostream& err,
               bool errIsTerminal) {
  return Runner(arguments, out, err, errIsTerminal).Run();
}

} // namespace quillon::cli
