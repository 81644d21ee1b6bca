// The PDF report of 30 days at one record a minute (43,200 records) with its chart, set beside
// an empty PDF (one page, the title alone) and the statistics alone, measured in the same run so
// the ratios hold on any machine.

#include "realistic_log.h"
#include "report/report.h"
#include "thread_time.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRepeats = 5;
// Every record column is resized to this length, and the exit code checks records.size() against
// it.
constexpr std::size_t kRecords = 30 * 24 * 60;
// Only the full report is held against this goal; the empty PDF and statistics are printed as
// baselines.
constexpr double kGoalMs = 2000.0;

} // namespace

int main(int argc, char** argv) {
  using namespace quillon;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RecordSeries records;
  AppendBlockRecords(bench::RealisticMemory(), records);
  records.hasIlluminance = true;
  // resize cuts longer columns and pads shorter ones with value-initialised elements, so the time
  // and all five value columns end up with equal length.
  records.time.resize(kRecords);
  for (auto* column : {&records.temperatureC, &records.temperatureF, &records.humidity,
                       &records.dewPoint, &records.illuminance})
    column->resize(kRecords);

  ReportRequest request;
  request.logger = {"QN-22S-THL", "00:0E:C6:12:34:56", "FW: V01.05", "Store room"};
  request.options.intervalSeconds = 60;
  // Temperature has limits of 18 to 25; humidity has only an upper limit of 60. The statistics'
  // limits[0] and limits[1] are read in this order.
  request.options.limits = {{SeriesId::TemperatureC, 18.0, 25.0},
                            {SeriesId::Humidity, std::nullopt, 60.0}};
  // Names run from "segment 0 block 00" to "segment 0 block 08"; for block 3, the name is "segment
  // 0 block 03".
  for (int block = 0; block < 9; ++block)
    request.sources.push_back({"segment 0 block 0" + std::to_string(block), "", {}});
  request.program = "bench_report";
  request.madeAt = "2026-12-16T23:00:00Z";

  QTemporaryDir dir;
  const std::string path = dir.filePath("report.pdf").toStdString();
  ReportDocument empty;
  empty.title = "Data logger report";
  // Every timed write reuses the same path, so the size read later is that of the last full
  // report.
  const double emptyMs = bench::BestMilliseconds(kRepeats, [&] { WriteReportPdf(empty, path); });
  std::size_t excursions = 0;
  const double statisticsMs = bench::BestMilliseconds(kRepeats, [&] {
    const Statistics s = ComputeStatistics(records, request.options);
    excursions = s.limits[0].excursions.size() + s.limits[1].excursions.size();
  });
  bool written = true;
  // WriteReport's result is negated, so a falsy return counts as success. One failing repeat
  // leaves written false for good.
  const double reportMs = bench::BestMilliseconds(
      kRepeats, [&] { written = !WriteReport(request, records, path) && written; });
  const auto bytes = QFile(QString::fromStdString(path)).size();

  std::printf("report: %zu records (30 days, one a minute), 5 series, 2 limits with %zu "
              "excursions listed, %lld bytes of PDF (thread CPU time, best of %d runs)\n",
              records.size(), excursions, static_cast<long long>(bytes), kRepeats);
  std::printf("%-40s %8.2f ms\n", "empty PDF written (baseline)", emptyMs);
  std::printf("%-40s %8.2f ms  %6.1fx empty PDF\n", "statistics alone", statisticsMs,
              statisticsMs / emptyMs);
  std::printf("%-40s %8.2f ms  %6.1fx empty PDF  %6.1fx statistics  goal %4.0f ms: %s\n",
              "report with its chart written", reportMs, reportMs / emptyMs,
              reportMs / statisticsMs, kGoalMs, reportMs < kGoalMs ? "met" : "MISSED");
  // Exits with 1 if any report write failed or the series length differs from kRecords.
  return written && records.size() == kRecords ? 0 : 1;
}
