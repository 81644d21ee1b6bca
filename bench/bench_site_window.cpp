// The site window over 200 loggers in a SQLite archive (each with a full block of records a
// minute apart, one in ten with open alarms): the archive reads alone (the baseline), the window
// filled and drawn from a read, a whole refresh as the window sees it (read on the worker,
// filled, drawn), and the longest the window's thread is kept from its events while refreshes
// run and another thread stores into the archive, as the monitor does. Thread CPU time, best of
// several; the ratios hold on any machine.

#include "archive/archive_test_data.h"
#include "core/instants.h"
#include "site_window/site_window.h"
#include "support/scripted_dialogs.h"
#include "thread_time.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using namespace quillon;

constexpr int kLoggers = 200;
constexpr int kRepeats = 5;
constexpr double kDrawGoalMs = 300.0;
const std::int64_t kNow = archive::test::At(2026, 12, 1, 12, 0) + kLoggerEpochUnix;

std::string MacOf(int n) {
  char text[24];
  std::snprintf(text, sizeof text, "00:1A:2B:00:%02X:%02X", n / 256, n % 256);
  return text;
}

archive::DownloadedBlock BlockEndingAt(std::int64_t last, int shift) {
  archive::test::BlockPlan plan;
  plan.count = kRecordsPerBlock;
  plan.start = last - kLoggerEpochUnix - static_cast<std::int64_t>(plan.count - 1) * 60;
  plan.temperatureShift = shift;
  plan.utcOffset = 0;
  archive::DownloadedBlock block = archive::test::MakeBlock(plan);
  block.downloadedAtUtc = last + 30;
  return block;
}

bool FillSite(const std::string& path) {
  auto opened = archive::Archive::Open(path);
  if (!opened)
    return false;
  for (int n = 0; n < kLoggers; ++n) {
    archive::LoggerIdentity logger = archive::test::Identity(MacOf(n).c_str());
    logger.location = "Cold room " + std::to_string(n + 1);
    archive::DownloadedBlock block = BlockEndingAt(kNow - 60 * (n % 30), n % 40);
    if (!opened->Store(logger, std::span(&block, 1)))
      return false;
    if (n % 10 == 0) {
      archive::StoredAlarm alarm;
      alarm.loggerMac = logger.mac;
      alarm.rule = "rule temperature_c high 8 delay 10m level alarm";
      alarm.series = SeriesId::TemperatureC;
      alarm.level = n % 20 == 0 ? AlarmLevel::Alarm : AlarmLevel::Warning;
      alarm.startedUtc = kNow - 3600;
      if (!opened->RaiseAlarm(alarm))
        return false;
    }
  }
  return true;
}

bool RefreshLands(SiteController& controller) {
  QSignalSpy landed(&controller, &SiteController::refreshed);
  controller.Refresh();
  return landed.wait(60'000);
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const std::string path = dir.filePath("archive.sqlite").toStdString();
  if (!FillSite(path)) {
    std::fprintf(stderr, "the archive could not be filled\n");
    return 1;
  }

  // Baseline: what a refresh reads, on this thread, with nothing drawn.
  auto reading = archive::Archive::Open(path, archive::Access::Read);
  if (!reading)
    return 1;
  std::size_t loggers = 0;
  const double readMs = bench::BestMilliseconds(kRepeats, [&] {
    auto site = ReadSite(*reading, kNow);
    loggers = site ? site->loggers.size() : 0;
  });

  SiteController controller(path, archive::ThisProcessActor("quillon", "bench"),
                            std::chrono::hours(1), [] { return kNow; });
  ScriptedDialogs dialogs;
  SiteWindow window(controller, dialogs);
  window.show();
  if (!RefreshLands(controller))
    return 1;

  // The first drawing of the window: every row's cells made, the visible part painted.
  double firstDrawMs = 0;
  {
    SiteWindow fresh(controller, dialogs);
    fresh.show();
    const double start = bench::ThreadMilliseconds();
    fresh.Fill();
    fresh.repaint();
    firstDrawMs = bench::ThreadMilliseconds() - start;
  }
  // A refresh's drawing: cells changed in place and the window painted.
  const double redrawMs = bench::BestMilliseconds(kRepeats, [&] {
    window.Fill();
    window.repaint();
  });
  // A whole refresh as the operator waits for it (wall time: the read runs on a worker).
  double refreshWallMs = 1e300;
  for (int i = 0; i < kRepeats; ++i) {
    QElapsedTimer wall;
    wall.start();
    if (!RefreshLands(controller))
      return 1;
    window.repaint();
    refreshWallMs = std::min(refreshWallMs, static_cast<double>(wall.nsecsElapsed()) / 1e6);
  }

  // Responsiveness: a 5 ms timer on the window's thread while refreshes follow each other and
  // another thread stores a block of a logger every 50 ms.
  std::atomic<bool> writing{true};
  std::thread monitor([&] {
    auto store = archive::Archive::Open(path);
    for (int n = 0; writing && store; ++n) {
      archive::DownloadedBlock block = BlockEndingAt(kNow + 60 * (n + 1), n % 40);
      block.block = 1 + n % 15;
      (void)store->Store(archive::test::Identity(MacOf(n % kLoggers).c_str()),
                         std::span(&block, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  QElapsedTimer sinceTick;
  double longestGapMs = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longestGapMs = std::max(longestGapMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  tick.start(5);
  sinceTick.start();
  int refreshes = 0;
  for (; refreshes < kRepeats * 2; ++refreshes)
    if (!RefreshLands(controller))
      break;
  tick.stop();
  writing = false;
  monitor.join();

  std::printf("site window: %zu loggers from SQLite, %d records each, window %dx%d (thread CPU "
              "time, best of %d)\n",
              loggers, static_cast<int>(kRecordsPerBlock), window.width(), window.height(),
              kRepeats);
  std::printf("%-52s %8.2f ms\n", "archive reads alone (baseline)", readMs);
  const auto report = [readMs](const char* what, double ms, double goal) {
    std::printf("%-52s %8.2f ms  %5.2fx baseline", what, ms, ms / readMs);
    if (goal > 0)
      std::printf("  goal %3.0f ms: %s", goal, ms < goal ? "met" : "MISSED");
    std::printf("\n");
  };
  report("first drawing of the window (cells made, painted)", firstDrawMs, kDrawGoalMs);
  report("a refresh drawn (cells changed, painted)", redrawMs, kDrawGoalMs);
  report("a whole refresh, read on the worker (wall)", refreshWallMs, 0);
  std::printf("%-52s %8.2f ms over %d refreshes with a writer\n",
              "longest the window's thread was held (wall)", longestGapMs, refreshes);
  return loggers == kLoggers && refreshes == kRepeats * 2 ? 0 : 1;
}
