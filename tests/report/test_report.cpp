// A report of a small fixture read back as text: the identity, the summary figures worked out by
// hand, each excursion with its start, end and extreme, the gap, and each raw block's SHA-256.

#include "report/pdf_text.h"
#include "report/report.h"

#include <QTemporaryDir>
#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace quillon {
namespace {

const LoggerSeconds kStart = ToLoggerSeconds({2026, 11, 15, 17, 0, 0});

// One record of celsius at 50 %RH.
void AddRecord(RecordSeries& records, LoggerSeconds time, float celsius) {
  records.time.push_back(time);
  records.temperatureC.push_back(celsius);
  records.temperatureF.push_back(celsius * 1.8f + 32);
  records.humidity.push_back(50);
  records.dewPoint.push_back(celsius - 9);
  records.illuminance.push_back(0);
}

// One record a minute: 5 °C, two minutes at 9 (above 8), 5 again, a 30-minute gap, 1 (below 2),
// then 5. Humidity 50 %RH throughout.
RecordSeries Fixture() {
  RecordSeries records;
  const std::pair<int, float> rows[] = {{0, 5}, {1, 5},  {2, 9},  {3, 9.5f}, {4, 5},
                                        {5, 5}, {35, 1}, {36, 5}, {37, 5}};
  for (const auto& [minute, celsius] : rows)
    AddRecord(records, kStart + minute * 60, celsius);
  return records;
}

TEST(Report, ShowsIdentitySummaryExcursionsGapsAndHashes) {
  if (!testing::HavePdfToText())
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  QTemporaryDir dir;
  const QString path = dir.filePath("report.pdf");
  ReportRequest request;
  request.logger = {"QN-20S-TH", "00:0E:C6:01:02:03", "FW: V01.05", "Cold room 2"};
  request.options.intervalSeconds = 60;
  request.options.limits.push_back({SeriesId::TemperatureC, 2.0, 8.0});
  Sha256Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i)
    digest[i] = static_cast<std::uint8_t>(0xA0 + i);
  request.sources.push_back(
      {.origin = "segment 0 block 3", .stamp = "2026/11/15-17:00:00", .sha256 = digest});
  request.program = "quillon-cli 1.0.0";
  request.madeAt = "2026-12-16T23:00:00+01:00";

  ASSERT_FALSE(WriteReport(request, Fixture(), path.toStdString()));
  const std::string text = testing::PdfText(path).value_or("");
  const auto has = [&](const std::string& what) {
    EXPECT_NE(text.find(what), std::string::npos) << what << " in\n" << text;
  };
  for (const char* identity : {"QN-20S-TH", "00:0E:C6:01:02:03", "FW: V01.05", "Cold room 2",
                               "quillon-cli 1.0.0", "2026-12-16T23:00:00+01:00"})
    has(identity);
  // Period and interval; minimum 1.0 at 17:35, maximum 9.5 at 17:03.
  has("2026-11-15T17:00:00");
  has("2026-11-15T17:37:00");
  has("00:01:00");
  has("1.0 2026-11-15T17:35:00");
  has("9.5 2026-11-15T17:03:00");
  // Two excursions: above from 17:02 for two minutes (extreme 9.5), below at 17:35 (extreme 1.0).
  has("2026-11-15T17:02:00 2026-11-15T17:04:00 00:02:00 9.5");
  has("2026-11-15T17:35:00 2026-11-15T17:36:00 00:01:00 1.0");
  // The gap from 17:05 to 17:35.
  has("2026-11-15T17:05:00 2026-11-15T17:35:00 00:30:00");
  has("a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf");
}

// The text with every run of white space made one blank, so a wrapped line reads as one.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\f';
    if (!blank || line.empty() || line.back() != ' ')
      line += blank ? ' ' : c;
  }
  return line;
}

TEST(Report, StatesTheMethodTheIntervalsInForceAndTheEmptyStartOfThePeriod) {
  if (!testing::HavePdfToText())
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  // Asked from the 7th; records from the 8th, every 5 minutes until 00:25, then every minute.
  // The logger is set to a minute now.
  const LoggerSeconds day = ToLoggerSeconds({2026, 11, 8, 0, 0, 0});
  RecordSeries records;
  for (const int minute : {0, 5, 10, 15, 20, 25, 26, 27, 28, 29, 30}) {
    records.time.push_back(day + minute * 60);
    for (auto* column : {&records.temperatureC, &records.temperatureF, &records.humidity,
                         &records.dewPoint, &records.illuminance})
      column->push_back(5.0F);
  }
  ReportRequest request;
  request.from = day - 86400;
  request.to = day + 30 * 60;
  request.options.intervalSeconds = 60;
  request.options.rangeFrom = request.from;
  request.options.rangeTo = request.to;
  QTemporaryDir dir;
  const QString path = dir.filePath("report.pdf");
  ASSERT_FALSE(WriteReport(request, records, path.toStdString()));
  const std::string text = OneLine(testing::PdfText(path).value_or(""));
  for (const char* expected :
       {"00:05:00 from 2026-11-08T00:00:00 to 2026-11-08T00:25:00; 00:01:00 from "
        "2026-11-08T00:25:00 to 2026-11-08T00:30:00",
        "Mean, SD of the population and MKT are time-weighted",
        "at most the spacing in force around it", "83.144 kJ/mol",
        "2026-11-07T00:00:00 2026-11-08T00:00:00 1 d 00:00:00 start of the period, no records"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
}

// The limit band spans the plotted time range on short periods as on long ones: corners far out
// on the time axis are billions of pixels away on a day's chart, and the PDF drops them.
TEST(Report, TheLimitBandLiesWithinThePlottedRange) {
  for (const double days : {1.0, 1.3, 3.7, 30.0}) {
    SCOPED_TRACE(days);
    std::vector<LoggerSeconds> time;
    std::vector<float> celsius;
    for (LoggerSeconds t = 0; t <= static_cast<LoggerSeconds>(days * 86400); t += 600) {
      time.push_back(kStart + t);
      celsius.push_back(5.0F);
    }
    RangePlot range;
    range.time = time;
    range.series.push_back({"Temperature °C", QColor(0, 0, 255), celsius});
    range.bands.push_back({0, 2.0, 8.0});
    QCustomPlot plot;
    plot.resize(800, 400);
    ShowRangePlot(plot, range);
    plot.replot();
    const QRect area = plot.axisRect()->rect();
    int bands = 0;
    for (int i = 0; i < plot.itemCount(); ++i) {
      auto* rect = qobject_cast<QCPItemRect*>(plot.item(i));
      if (rect == nullptr || rect->topLeft->typeY() != QCPItemPosition::ptPlotCoords)
        continue; // the gaps' shading spans the height
      ++bands;
      const QPointF topLeft = rect->topLeft->pixelPosition();
      const QPointF bottomRight = rect->bottomRight->pixelPosition();
      EXPECT_NEAR(topLeft.x(), area.left(), 1.0);
      EXPECT_NEAR(bottomRight.x(), area.right() + 1, 1.0);
      EXPECT_NEAR(topLeft.y(), plot.yAxis->coordToPixel(8.0), 1.0);
      EXPECT_NEAR(bottomRight.y(), plot.yAxis->coordToPixel(2.0), 1.0);
    }
    EXPECT_EQ(bands, 1);
  }
}

TEST(Report, ClockDurationTexts) {
  const std::pair<std::int64_t, const char*> cases[] = {{0, "0 s"},
                                                        {59, "59 s"},
                                                        {60, "00:01:00"},
                                                        {3723, "01:02:03"},
                                                        {86400 * 3 + 60, "3 d 00:01:00"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(ClockDurationText(seconds), text) << seconds;
}


// Through the autumn change in Berlin, 10 minutes apart: 01:00 to 02:50 under +02:00, then 02:00
// to 03:50 again under +01:00. Above 8 °C from 02:10 of the second pass to 02:30.
TEST(Report, ARepeatedHourIsCountedOnceEachPassAndPrintedWithItsOffset) {
  if (!testing::HavePdfToText())
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  RecordSeries records;
  const std::int64_t firstUtc = 1'792'882'800; // 2026-10-24T23:00:00Z, 01:00 in Berlin
  for (int i = 0; i < 24; ++i) {
    const bool secondPass = i >= 12;
    AddRecord(records, ToLoggerSeconds({2026, 10, 25, 1, 0, 0}) + (secondPass ? i - 6 : i) * 600,
              i >= 13 && i <= 15 ? 9.0F : 5.0F);
    records.utc.push_back(firstUtc + i * 600);
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("report.pdf");
  ReportRequest request;
  request.options.intervalSeconds = 600;
  request.options.limits.push_back({SeriesId::TemperatureC, 2.0, 8.0});
  request.sources.push_back({.origin = "segment 0 block 0",
                             .stamp = "2026/10/25-01:00:00",
                             .sha256 = {},
                             .zone = "Europe/Berlin",
                             .clockOffsetSeconds = -95,
                             .downloadedAtUtc = 1'792'990'800,
                             .downloadOffsetSeconds = 3600});
  ASSERT_FALSE(WriteReport(request, records, path.toStdString()));
  const std::string text = testing::PdfText(path).value_or("");
  const auto has = [&](const std::string& what) {
    EXPECT_NE(text.find(what), std::string::npos) << what << " in\n" << text;
  };
  has("Records: 24, 2026-10-25T01:00:00+02:00 to 2026-10-25T03:50:00+01:00");
  has("Gaps: 0");
  has("Times: ISO 8601 with the UTC offset each record was written under; zone Europe/Berlin");
  has("Logger clock: 00:01:35 behind the PC at the download of 2026-10-26T06:00:00+01:00");
  // 30 minutes outside, from the second 02:10 to the second 02:40.
  has("2026-10-25T02:10:00+01:00 2026-10-25T02:40:00+01:00 00:30:00 9.0");
}

} // namespace
} // namespace quillon
