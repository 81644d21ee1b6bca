// The Archive window over a year at one record a minute (525,600 records in a SQLite archive):
// the range read from the archive and drawn, then pan and zoom redraws with the statistics of
// what the chart shows. Each is set beside an empty chart drawn in the same window, measured in
// the same run, so the ratios hold on any machine.

#include "archive_window/archive_window.h"
#include "realistic_log.h"
#include "support/scripted_dialogs.h"
#include "thread_time.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <qcustomplot.h>

#include <cstdio>

namespace {

using namespace quillon;

constexpr std::size_t kYearRecords = 365 * 24 * 60;
constexpr int kRepeats = 5;
constexpr double kDrawnGoalMs = 1000.0;
constexpr double kRedrawGoalMs = 60.0;
constexpr const char* kMac = "00:0E:C6:12:34:56";

void Report(const char* what, double ms, double wallMs, double baselineMs, double goalMs) {
  std::printf("%-46s %8.2f ms (wall %8.2f)  %6.1fx empty-chart baseline  goal %4.0f ms: %s\n", what,
              ms, wallMs, ms / baselineMs, goalMs, ms < goalMs ? "met" : "MISSED");
}

// A year of records: the blocks of a realistic memory, stored as downloads of one logger.
bool FillArchive(const std::string& path) {
  auto opened = archive::Archive::Open(path);
  if (!opened)
    return false;
  const std::vector<std::uint8_t> memory = bench::RealisticMemory();
  std::vector<archive::DownloadedBlock> blocks;
  for (std::size_t b = 0; b * kRecordsPerBlock < kYearRecords; ++b) {
    archive::DownloadedBlock block;
    block.segment = static_cast<int>(b / 16);
    block.block = static_cast<int>(b % 16);
    block.stamp = "block " + std::to_string(b);
    block.bytes.assign(memory.begin() + static_cast<std::ptrdiff_t>(b * kLogBlockSize),
                       memory.begin() + static_cast<std::ptrdiff_t>((b + 1) * kLogBlockSize));
    block.complete = true;
    block.deviceType = kDeviceTypeWithLight;
    blocks.push_back(std::move(block));
  }
  const archive::LoggerIdentity logger{kMac, archive::LoggerModel{0xD1, 10},
                                       archive::FirmwareVersion{1, 5}, "Store room", 60};
  return opened->Store(logger, blocks).ok();
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const std::string path = dir.filePath("archive.sqlite").toStdString();
  if (!FillArchive(path)) {
    std::fprintf(stderr, "the archive could not be filled\n");
    return 1;
  }

  ArchiveController controller(path);
  // Every series charted: the heaviest drawing the window can be asked for.
  controller.SetChoice({{kAllSeries.begin(), kAllSeries.end()}, {}});
  ScriptedDialogs dialogs;
  ArchiveWindow window(controller, dialogs);
  window.Open();
  QCustomPlot& chart = *window.Chart;
  const auto& logger = controller.Loggers().front();
  const LoggerSeconds first = *logger.firstRecord;
  const archive::TimeRange year{first, first + static_cast<LoggerSeconds>(kYearRecords) * 60 - 1};

  // Baseline: the empty chart drawn in the window.
  const double emptyMs = bench::BestMilliseconds(kRepeats * 2, [&] { chart.replot(); });

  // A year from the archive to a drawn chart: read, statistics, series handed over, drawn.
  double loadWallMs = 1e300;
  const double loadMs = bench::BestMilliseconds(kRepeats, [&] {
    QElapsedTimer wall;
    wall.start();
    if (controller.Load(logger.mac, year))
      return;
    ShowRangePlot(chart, controller.Plot());
    chart.replot();
    loadWallMs = std::min(loadWallMs, static_cast<double>(wall.nsecsElapsed()) / 1e6);
  });
  const std::size_t records = controller.Records().size();

  // Pans and wheel steps over the whole year, each redrawn with the statistics of what is shown.
  double worstMs = 0;
  double worstWallMs = 0;
  for (int i = 0; i < kRepeats * 4; ++i) {
    QElapsedTimer wall;
    wall.start();
    const double start = bench::ThreadMilliseconds();
    if (i % 2 == 0)
      chart.xAxis->moveRange(chart.xAxis->range().size() / 20); // a drag
    else
      chart.xAxis->scaleRange(i % 4 == 1 ? 0.85 : 1.0 / 0.85); // a wheel step
    chart.replot();
    QCoreApplication::processEvents(); // the statistics of the visible range
    worstMs = std::max(worstMs, bench::ThreadMilliseconds() - start);
    worstWallMs = std::max(worstWallMs, static_cast<double>(wall.nsecsElapsed()) / 1e6);
  }

  std::printf("archive window: %zu records (a year, one a minute) from SQLite, 5 series, chart "
              "%dx%d (thread CPU time, best of %d)\n",
              records, chart.width(), chart.height(), kRepeats);
  std::printf("%-46s %8.2f ms\n", "empty chart drawn (baseline)", emptyMs);
  Report("a year from the archive to a drawn chart", loadMs, loadWallMs, emptyMs, kDrawnGoalMs);
  Report("pan or zoom redraw with statistics, worst", worstMs, worstWallMs, emptyMs, kRedrawGoalMs);
  return records == kYearRecords ? 0 : 1;
}
