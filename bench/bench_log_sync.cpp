// A second sync with nothing new (flow waits at zero) against the stand-in logger, beside one
// record-table transaction measured in the same run: the sync is the link-up's table read plus
// the one block being written and its store, so it should stay a small multiple of it, and well
// under a second.
#include "link/log_config_sender.h"
#include "logs/log_chart_controller.h"
#include "logs/log_sync.h"
#include "loopback_link.h"
#include "plain_sockets.h"
#include "sim/stand_in_logger.h"
#include "support/await_task.h"
#include "support/recording_wait.h"
#include "support/scripted_dialogs.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const auto Since = quillon::bench::MillisecondsSince;
  QCoreApplication app(argc, argv);
  quillon::sim::StandInLogger logger(quillon::sim::Options{});
  if (!logger.Start()) {
    std::fprintf(stderr, "the stand-in logger did not start: %s\n", logger.Error().c_str());
    return 1;
  }
  // Sets freezeClock on the logger's DeviceState through Update, before the link comes up.
  logger.Update([](quillon::sim::DeviceState& s) { s.freezeClock = true; });
  quillon::testing::RecordingWait wait;
  quillon::bench::LoopbackLink loopback(logger.Port(), wait);
  quillon::Link& link = loopback.link;
  quillon::LogConfigSender sender(link);
  quillon::ScriptedDialogs dialogs;
  quillon::LogChartController controller(link, sender, dialogs);
  controller.waits.readSpi = std::chrono::milliseconds(0);
  // Both flow waits used by a sync are zeroed so the timings hold only transfer and storage.
  controller.waits.stopLogging = std::chrono::milliseconds(0);
  // The run goes on only if Get-device returns ok and the session then reports linked.
  if (!Await(link.RequestDevice()).ok() || !link.Session().linked) {
    std::fprintf(stderr, "the stand-in logger did not answer Get-device\n");
    return 1;
  }

  QTemporaryDir folder;
  // The archive file lives in the temporary folder and is removed with it at exit.
  auto opened = quillon::archive::Archive::Open(folder.filePath("archive.sqlite").toStdString());
  if (!opened) {
    std::fprintf(stderr, "archive: %s\n", opened.error().c_str());
    return 1;
  }
  quillon::LogSync sync(link, controller, *opened);
  const auto first = Clock::now();
  // This first sync fills the archive and is timed once, outside the medians; the rounds below
  // then find nothing new.
  const quillon::SyncResult filled = sync.Run({.stopLogging = true});
  const double firstMs = Since(first);
  if (!filled.ok()) {
    std::fprintf(stderr, "first sync failed: %s\n", filled.failures.front().c_str());
    return 1;
  }

  constexpr int kRounds = 20;
  std::vector<double> again;
  std::vector<double> table;
  quillon::SyncResult last;
  // Each round times FetchLogRecord and then a full sync. Alternating them exposes both to the
  // same load.
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    // Only an Accepted outcome counts as a record-table read; any other kind ends the run with 1.
    if (controller.FetchLogRecord().kind != quillon::OutcomeKind::Accepted) {
      std::fprintf(stderr, "record table not read\n");
      return 1;
    }
    table.push_back(Since(start));
    start = Clock::now();
    // The result is kept so the final round's blocksRead and blocksSkipped are printed.
    last = sync.Run({.stopLogging = true});
    again.push_back(Since(start));
    if (!last.ok()) {
      std::fprintf(stderr, "sync failed: %s\n", last.failures.front().c_str());
      return 1;
    }
  }
  const double tableMs = quillon::bench::MedianOf(table);
  const double againMs = quillon::bench::MedianOf(again);
  std::printf("log sync into SQLite against the stand-in logger, flow waits at zero\n");
  std::printf("  first sync (%d blocks, %zu records): %8.2f ms\n", filled.summary.blocksRead,
              filled.summary.recordsInserted, firstMs);
  std::printf("  record table transaction, median of %d: %8.2f ms\n", kRounds, tableMs);
  std::printf("  second sync, nothing new (%d read, %d skipped), median of %d: %8.2f ms\n",
              last.summary.blocksRead, last.summary.blocksSkipped, kRounds, againMs);
  // The goal checks againMs alone against 1000 ms; the ratio is only printed, and main returns 0
  // either way.
  std::printf("  ratio (second sync / table transaction): %8.2f; goal < 1 s: %s\n",
              againMs / tableMs, againMs < 1000.0 ? "met" : "MISSED");
  return 0;
}
