// The log chart: one block built and drawn, redraws of a whole charted memory while panning and
// zooming, and a raw file of the whole memory loaded and drawn through the window. Each is set
// beside the drawing of an empty chart of the same size, measured in the same run, so the
// ratios hold on any machine.

#include "link/link.h"
#include "link/log_config_sender.h"
#include "log_chart_window/tform4.h"
#include "logs/log_chart_controller.h"
#include "main_window/main_presenter.h"
#include "platform/qt_tcp_client.h"
#include "realistic_log.h"
#include "support/fixed_clock.h"
#include "support/recording_wait.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_network_inventory.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <qcustomplot.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

using namespace quillon;

constexpr int kRepeats = 9;

// CPU time of this thread (all drawing runs in it): on a machine shared with other builds, time
// spent waiting for a core is not the chart's.
double ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename Run> std::pair<double, double> BestAndWorstMs(int repeats, Run&& run) {
  double best = 1e300;
  double worst = 0;
  for (int i = 0; i < repeats; ++i) {
    const double start = ThreadMilliseconds();
    run(i);
    const double took = ThreadMilliseconds() - start;
    best = std::min(best, took);
    worst = std::max(worst, took);
  }
  return {best, worst};
}

void Report(const char* what, double ms, double baselineMs, double goalMs) {
  std::printf("%-46s %8.2f ms  %6.1fx empty-chart baseline  goal %4.0f ms: %s\n", what, ms,
              ms / baselineMs, goalMs, ms < goalMs ? "met" : "MISSED");
}

// Everything the window needs, with no logger: files and drawing only.
struct Window {
  DeviceRecords records;
  QtTcpClient client;
  ScriptedNetworkInventory inventory;
  FixedClock clock;
  Timing timing;
  testing::RecordingWait wait;
  Link link{records, client, inventory, clock, timing, wait};
  MainStatus status;
  MainPresenter presenter{link.Facts(), status};
  LogConfigSender sender{link};
  ScriptedDialogs dialogs;
  LogChartController controller{link, sender, dialogs};
  TForm4 form{controller, dialogs, clock};
};

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<std::uint8_t> memory = bench::RealisticMemory();
  memory[kRawFileMarkerOffset] = 1;
  memory[kRawFileDeviceTypeOffset] = kDeviceTypeWithLight;

  Window window;
  window.form.show();
  LogChartView& chart = window.form.Chart1;
  QCustomPlot& plot = chart.Plot();
  SampleValues values;

  // Baseline: an empty chart drawn.
  chart.BuildChartSeries(5);
  const double emptyMs = BestAndWorstMs(kRepeats, [&](int) { plot.replot(); }).first;

  // (a) One block: points built from the image, handed to the series and drawn.
  const ByteSpan block = ByteSpan(memory).first(kLogBlockSize);
  const double blockMs = BestAndWorstMs(kRepeats, [&](int) {
                           chart.BuildChartSeries(5);
                           chart.Data().LoadRecords(block, 5, values);
                           chart.ShowData();
                           plot.replot();
                         }).first;

  // (b) The whole memory charted once, then redraws of the whole of it zoomed out, panned and
  // wheel-zoomed; the worst redraw counts.
  chart.BuildChartSeries(5);
  chart.Data().LoadRecords(memory, 5, values);
  chart.ShowData();
  const auto points = static_cast<double>(chart.Data().PointCount());
  plot.xAxis->setRange(0, points);
  plot.yAxis->setRange(-20, 8100);
  plot.replot();
  const auto [redrawBestMs, redrawWorstMs] = BestAndWorstMs(kRepeats * 2, [&](int i) {
    if (i % 2 == 0)
      plot.xAxis->moveRange(points / 50); // a pan
    else
      plot.xAxis->scaleRange(i % 4 == 1 ? 0.85 : 1.0 / 0.85); // a wheel step in or out
    plot.replot();
  });

  // (c) A raw file of the whole memory through "Load Log to Chart": read, decoded, charted and
  // drawn.
  QTemporaryDir dir;
  const QString path = dir.filePath("memory.qnb");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(memory.data()),
                 static_cast<qint64>(memory.size())) != static_cast<qint64>(memory.size()))
    return 1;
  file.close();
  const double fileMs = BestAndWorstMs(3, [&](int) {
                          window.dialogs.QueueOpenFileName(path.toStdString());
                          window.form.SpeedButton2Click();
                          plot.replot();
                        }).first;
  const bool charted = chart.Data().PointCount() == kRecordsPerMemory;

  std::printf(
      "log chart: %zu records in 8 MB, 5 series, chart %dx%d (thread CPU time, best of %d runs)\n",
      kRecordsPerMemory, plot.width(), plot.height(), kRepeats);
  std::printf("%-46s %8.2f ms\n", "empty chart drawn (baseline)", emptyMs);
  Report("one block built and drawn", blockMs, emptyMs, 50.0);
  Report("whole memory: pan or zoom redraw, best", redrawBestMs, emptyMs, 60.0);
  Report("whole memory: pan or zoom redraw, worst", redrawWorstMs, emptyMs, 60.0);
  Report("raw file of the whole memory to a drawn chart", fileMs, emptyMs, 500.0);
  return charted ? 0 : 1;
}
