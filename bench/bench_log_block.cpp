// One log block (64 KiB) downloaded by the log flows with flow waits at zero, beside plain
// blocking sockets doing the same request and receive; and saving that block as raw file and
// CSV, beside plain writes of the same bytes. Both measured in the same run.
#include "link/link.h"
#include "link/log_config_sender.h"
#include "logs/log_chart_controller.h"
#include "logs/log_files.h"
#include "loopback_link.h"
#include "plain_sockets.h"
#include "sim/stand_in_logger.h"
#include "support/recording_wait.h"
#include "support/scripted_dialogs.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Read_SPI_Buffer for block 0 on one connection, its reply, then 65,536 bytes on a second.
bool PlainBlockRead(std::uint16_t port, std::vector<std::uint8_t>& into) {
  // Only the first 13 bytes of the 32-byte request are listed, and std::array zero-fills the rest.
  // The bytes go out unchanged through PlainCommand.
  const std::array<std::uint8_t, 32> request{0x5A, 0x35, 0x77, 0xA5, 0x58, 0, 0, 0, 0, 0, 1, 0, 0};
  // Both steps must pass. The block connection opens only after the command succeeds, and the read
  // counts only if the number of bytes received equals into.size(), which the caller sets to
  // kLogBlockSize.
  return quillon::bench::PlainCommand(port, request) &&
         quillon::bench::PlainConnection(port).Receive(into) == into.size();
}

using quillon::bench::MedianOf;
// A function pointer taking a Clock time point, so both timed spans below are measured the same
// way.
const auto Since = quillon::bench::MillisecondsSince;

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  quillon::sim::StandInLogger logger(quillon::sim::Options{});
  if (!logger.Start()) {
    std::fprintf(stderr, "stand-in logger: %s\n", logger.Error().c_str());
    return 1;
  }
  quillon::testing::RecordingWait wait;
  quillon::bench::LoopbackLink loopback(logger.Port(), wait);
  // The same device type, 10, is passed to BuildCsvDocument further down.
  loopback.link.AdoptDeviceType(10);
  quillon::Link& link = loopback.link;
  quillon::LogConfigSender sender(link);
  quillon::ScriptedDialogs dialogs;
  quillon::LogChartController controller(link, sender, dialogs);
  // Only the readSpi wait is zeroed; any other entries in controller.waits keep their values.
  controller.waits.readSpi = std::chrono::milliseconds(0);

  constexpr int kRounds = 60;
  std::vector<double> plain;
  std::vector<double> flow;
  std::vector<std::uint8_t> block(quillon::kLogBlockSize);
  // Each round runs the plain read and then DownloadBlock back to back, so both see the same
  // machine load. Medians over the 60 rounds damp single slow rounds.
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    if (!PlainBlockRead(logger.Port(), block)) {
      std::fprintf(stderr, "plain block read failed\n");
      return 1;
    }
    plain.push_back(Since(start));
    start = Clock::now();
    // The flow's time is pushed before its result is checked, so a failing round is still timed
    // before the run exits with 1.
    const quillon::LogFlowResult result = controller.DownloadBlock(0, 0);
    flow.push_back(Since(start));
    if (!result.ok()) {
      std::fprintf(stderr, "download failed: %s\n", result.message.c_str());
      return 1;
    }
  }
  const double plainMs = MedianOf(plain);
  const double flowMs = MedianOf(flow);
  std::printf("log block download: 64 KiB over loopback, median of %d rounds\n", kRounds);
  std::printf("  plain sockets                 : %8.2f ms\n", plainMs);
  std::printf("  DownloadBlock, waits at zero  : %8.2f ms\n", flowMs);
  // A missed goal only prints MISSED; main still returns 0.
  std::printf("  ratio (flow / plain)          : %8.2f  (goal <= 2): %s\n", flowMs / plainMs,
              flowMs / plainMs <= 2.0 ? "met" : "MISSED");

  QTemporaryDir folder;
  const std::string raw = folder.filePath("block.qnb").toStdString();
  const std::string csv = folder.filePath("block.csv").toStdString();
  std::vector<double> save;
  std::vector<double> plainWrite;
  // Built once, before the loop, from the controller's image after the last download. It supplies
  // the bytes and the row count for the plain writes.
  const quillon::CsvDocument document =
      quillon::BuildCsvDocument(controller.ImageContent(), 10, false);
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    // Because of &&, the CSV is not saved when the raw save fails. Both files are rewritten every
    // round.
    const bool saved = controller.SaveRawFile(raw).ok() && controller.SaveCsvFile(csv).ok();
    save.push_back(Since(start));
    if (!saved) {
      std::fprintf(stderr, "save failed\n");
      return 1;
    }
    start = Clock::now();
    // The ".plain" paths keep the plain writes from overwriting the controller's files.
    for (const auto& [path, size] : {std::pair{raw + ".plain", quillon::kLogBlockSize},
                                     std::pair{csv + ".plain", document.text.size()}}) {
      std::FILE* file = std::fopen(path.c_str(), "wb");
      // Both plain files take their bytes from the CSV text. The raw one writes min(kLogBlockSize,
      // text size) bytes, so it reaches 64 KiB only when the text is at least that long.
      std::fwrite(document.text.data(), 1, std::min(size, document.text.size()), file);
      std::fclose(file);
    }
    plainWrite.push_back(Since(start));
  }
  const double saveMs = MedianOf(save);
  std::printf("save one block: raw + CSV (%zu rows, trace lines in one batch), median of %d\n",
              document.rows, kRounds);
  std::printf("  plain fwrite of the same bytes: %8.2f ms\n", MedianOf(plainWrite));
  // The plain median is computed again here for the ratio; only saveMs is held against the 100 ms
  // goal.
  std::printf("  SaveRawFile + SaveCsvFile     : %8.2f ms  (%.1fx plain; goal < 100 ms): %s\n",
              saveMs, saveMs / MedianOf(plainWrite), saveMs < 100.0 ? "met" : "MISSED");
  return 0;
}
