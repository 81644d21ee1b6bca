// The report's PDF read back as text: the facts, the tables (a long one broken over pages with
// its header again), the chart's texts, and a file that cannot be written.

#include "report/pdf_text.h"
#include "report/report_document.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quillon {
namespace {

struct Fixture {
  std::vector<LoggerSeconds> time;
  std::vector<float> temperature;

  Fixture() {
    for (int i = 0; i < 120; ++i) {
      time.push_back(ToLoggerSeconds({2026, 11, 15, 12, 0, 0}) + i * 60 + (i >= 60 ? 3600 : 0));
      temperature.push_back(static_cast<float>(20.0 + 3.0 * std::sin(i / 10.0)));
    }
  }

  ReportDocument Document(std::size_t excursions) const {
    ReportDocument document;
    document.title = "Data logger report";
    document.footer = "QN-22S-THL 00:0E:C6:12:34:56";
    document.Add(ReportFacts{"Logger", {{"Model", "QN-22S-THL"}, {"MAC", "00:0E:C6:12:34:56"}}});
    ReportTable table{"Excursions", {"No.", "Start", "End", "Extreme"}, {}};
    for (std::size_t i = 0; i < excursions; ++i)
      table.rows.push_back({std::to_string(i + 1), "2026-11-15T12:00:00", "2026-11-15T12:05:00",
                            "row-" + std::to_string(i + 1)});
    document.Add(std::move(table));
    RangePlot plot;
    plot.time = time;
    plot.series.push_back({"Temperature °C", QColor(0, 0, 255), temperature});
    plot.bands.push_back({0, 18.0, 22.0});
    plot.gaps.push_back({time[59], time[60]});
    document.Add(ReportChartPart{"Chart", plot});
    document.Add(ReportTable{
        "Raw blocks", {"Block", "SHA-256"}, {{"0/0", std::string(64, 'a')}}, "none", true});
    return document;
  }
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

class ReportPdf : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testing::HavePdfToText())
      GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_TRUE(dir.isValid());
  }
  std::string Written(const ReportDocument& document) {
    const QString path = dir.filePath("report.pdf");
    const auto error = WriteReportPdf(document, path.toStdString());
    EXPECT_FALSE(error) << *error;
    return testing::PdfText(path).value_or("");
  }
  QTemporaryDir dir;
  Fixture fixture;
};

TEST_F(ReportPdf, FactsTablesAndChartAreRealText) {
  const std::string text = Written(fixture.Document(3));
  for (const char* expected : {"Data logger report", "Model:", "QN-22S-THL", "00:0E:C6:12:34:56",
                               "Excursions", "row-3", "Raw blocks", "Temperature °C", "Page 1"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  EXPECT_NE(text.find(std::string(64, 'a')), std::string::npos) << "the hash on one line";
  // The chart's time axis reads the logger clock unshifted.
  EXPECT_NE(text.find("2026-11-15"), std::string::npos);
}

TEST_F(ReportPdf, LongTableContinuesOnNewPagesWithItsHeader) {
  const std::string text = Written(fixture.Document(300));
  const std::size_t pages = Count(text, "\f");
  EXPECT_GE(pages, 3u);
  EXPECT_NE(text.find("Page 3"), std::string::npos);
  // Every row once, in order, and the column heads again on each page the table runs onto.
  for (int row : {1, 150, 300})
    EXPECT_EQ(Count(text, "row-" + std::to_string(row) + "\n"), 1u) << row;
  EXPECT_LT(text.find("row-299"), text.find("row-300"));
  EXPECT_GE(Count(text, "Extreme"), 3u);
}

// The file goes through the project's atomic writer (its full-disk case is tested with it).
TEST_F(ReportPdf, AnUnwritablePlaceIsReportedAndLeavesNoFile) {
  const QString missing = dir.filePath("no-such-folder/report.pdf");
  EXPECT_TRUE(WriteReportPdf(fixture.Document(1), missing.toStdString()));
  EXPECT_FALSE(QFile::exists(missing));
}

} // namespace
} // namespace quillon
