// The Archive window offscreen over a filled SQLite archive: the loggers listed, a preset charted
// with its limit band and gap, the statistics of the range, the exports, and what the operator is
// told when something cannot be done.

#include "archive_window/archive_window.h"
#include "report/pdf_text.h"
#include "report/raw_block_fixture.h"
#include "support/scripted_dialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using Preset = ArchiveController::Preset;
constexpr const char* kMac = "00:0E:C6:01:02:03";

class ArchiveWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("archive.sqlite").toStdString();
    auto opened = archive::Archive::Open(path);
    ASSERT_TRUE(opened) << opened.error();
    // Four records on the 5th, then after a gap of nine days four on the 14th, a minute apart;
    // 9.0 °C on the 14th is the one value above 8.
    archive::DownloadedBlock block;
    block.segment = 0;
    block.block = 0;
    block.stamp = "2026/11/05-08:00:00";
    block.bytes = testing::Block({{5, 8, 0, 50, 500},
                                  {5, 8, 1, 60, 500},
                                  {5, 8, 2, 40, 500},
                                  {5, 8, 3, 50, 500},
                                  {14, 8, 0, 70, 500},
                                  {14, 8, 1, 90, 520},
                                  {14, 8, 2, 60, 540},
                                  {14, 8, 3, 50, 560}},
                                 1);
    const archive::LoggerIdentity logger{kMac, "QN-20S-TH", "FW: V01.05", "Cold room 2", 60};
    ASSERT_TRUE(opened->Store(logger, std::span(&block, 1)));
  }

  QTemporaryDir dir;
  std::string path;
  ScriptedDialogs dialogs;
};

TEST_F(ArchiveWindowTest, ListsTheLoggersAndChartsAPresetWithItsStatistics) {
  ArchiveController controller(path);
  controller.SetLimits({{SeriesId::TemperatureC, 2.0, 8.0}});
  ArchiveWindow window(controller, dialogs);
  window.Open();
  ASSERT_EQ(window.Loggers.rowCount(), 1);
  const QStringList expected = {"QN-20S-TH",           kMac, "Cold room 2", "2026-11-05 08:00:00",
                                "2026-11-14 08:03:00", "8"};
  for (int column = 0; column < expected.size(); ++column)
    EXPECT_EQ(window.Loggers.item(0, column)->text(), expected[column]) << column;
  EXPECT_EQ(window.SelectedMac(), kMac);
  EXPECT_FALSE(window.ReportButton.isEnabled()); // nothing shown yet

  // The last 7 days up to the newest record: the four records of the 14th.
  QTest::mouseClick(&window.Last7DaysButton, Qt::LeftButton);
  ASSERT_EQ(controller.Records().size(), 4u);
  QCustomPlot& chart = *window.Chart;
  ASSERT_EQ(chart.graphCount(), 4); // °C, °F, %RH, dew point: no light sensor
  EXPECT_EQ(chart.graph(0)->dataCount(), 4);
  EXPECT_EQ(window.Statistics1.CellText(StatisticsPanel::Scope::Loaded,
                                        StatisticsPanel::Table::Series, 0, StatisticsPanel::kMax),
            "9.0");
  EXPECT_EQ(
      window.Statistics1.RowCount(StatisticsPanel::Scope::Loaded, StatisticsPanel::Table::Limits),
      1);
  EXPECT_EQ(window.FromEdit.dateTime().toString("yyyy-MM-dd HH:mm"), "2026-11-07 08:03");
  // The week before the 14th has no records: a gap, from the start of the range.
  const auto& weekGaps = controller.RangeStatistics().gaps.gaps;
  ASSERT_EQ(weekGaps.size(), 1u);
  EXPECT_TRUE(weekGaps[0].rangeEdge);
  EXPECT_EQ(weekGaps[0].start, ToLoggerSeconds({2026, 11, 7, 8, 3, 0}));
  EXPECT_EQ(weekGaps[0].end, ToLoggerSeconds({2026, 11, 14, 8, 0, 0}));
  EXPECT_TRUE(window.ReportButton.isEnabled());

  // All: both days, the gap between them shaded and the line broken there.
  QTest::mouseClick(&window.AllButton, Qt::LeftButton);
  ASSERT_EQ(controller.Records().size(), 8u);
  ASSERT_EQ(controller.RangeStatistics().gaps.gaps.size(), 1u);
  EXPECT_EQ(chart.graph(0)->dataCount(), 9); // one hole inside the gap
  EXPECT_GE(chart.itemCount(), 1 + 1 + 2);   // band, gap, two bound lines
  EXPECT_NE(window.Message.text().indexOf("8 records"), -1) << window.Message.text().toStdString();

  // Zoomed onto the 5th: the visible page has the four records of that day.
  chart.xAxis->setRange(PlotKey(ToLoggerSeconds({2026, 11, 5, 7, 0, 0})),
                        PlotKey(ToLoggerSeconds({2026, 11, 5, 9, 0, 0})));
  QCoreApplication::processEvents();
  EXPECT_EQ(window.Statistics1.CellText(StatisticsPanel::Scope::Visible,
                                        StatisticsPanel::Table::Series, 0, StatisticsPanel::kMax),
            "6.0");
}

TEST_F(ArchiveWindowTest, ALoggersOutputRulesAreTheLimitsOfItsOwnRecordsOnly) {
  ArchiveController controller(path);
  const std::vector<Limit> rules = {{SeriesId::TemperatureC, 2.0, 8.0}};
  for (const auto& [owner, limits] : {std::pair{std::string(kMac), 1u},
                                      std::pair{std::string("00:0E:C6:09:09:09"), 0u}}) {
    SCOPED_TRACE(owner);
    controller.SetLimits(rules, owner);
    ASSERT_FALSE(controller.Load(kMac, {}));
    EXPECT_EQ(controller.RangeStatistics().limits.size(), limits);
  }
}

TEST_F(ArchiveWindowTest, ExportsTheRangeAsCsvAndAsAReport) {
  ArchiveController controller(path);
  ArchiveWindow window(controller, dialogs);
  window.Open();
  QTest::mouseClick(&window.AllButton, Qt::LeftButton);

  const QString csv = dir.filePath("range.csv");
  dialogs.QueueSaveFileName(csv.toStdString());
  window.IsoCheckBox.setChecked(true);
  QTest::mouseClick(&window.ExportCsvButton, Qt::LeftButton);
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  EXPECT_EQ(lines.size(), 1 + 8 + 1); // header, eight rows, the empty rest after the last CR LF
  EXPECT_TRUE(lines[1].startsWith("2026-11-05T08:00:00")) << lines[1].toStdString();

  const QString pdf = dir.filePath("range.pdf");
  dialogs.QueueSaveFileName(pdf.toStdString());
  QTest::mouseClick(&window.ReportButton, Qt::LeftButton);
  ASSERT_TRUE(QFile::exists(pdf)) << window.Message.text().toStdString();
  if (testing::HavePdfToText()) {
    const std::string text = testing::PdfText(pdf).value_or("");
    EXPECT_NE(text.find(kMac), std::string::npos);
    EXPECT_NE(text.find("Cold room 2"), std::string::npos);
  }

  // A place that cannot be written: a box says so, and no file appears.
  const QString nowhere = dir.filePath("missing/range.pdf");
  dialogs.QueueSaveFileName(nowhere.toStdString());
  QTest::mouseClick(&window.ReportButton, Qt::LeftButton);
  ASSERT_FALSE(dialogs.Boxes().empty());
  EXPECT_EQ(dialogs.Boxes().back().kind, BoxKind::Error);
  EXPECT_FALSE(QFile::exists(nowhere));
}

TEST_F(ArchiveWindowTest, AnArchiveThatCannotBeReadIsToldAndLeavesTheWindowEmpty) {
  const QString notADatabase = dir.filePath("notes.txt");
  QFile file(notADatabase);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(4096, 'x'));
  file.close();
  ArchiveController controller(notADatabase.toStdString());
  ArchiveWindow window(controller, dialogs);
  window.Open();
  EXPECT_EQ(window.Loggers.rowCount(), 0);
  EXPECT_NE(window.Message.text().indexOf("could not be read"), -1);
  EXPECT_FALSE(window.Last7DaysButton.isEnabled());

  // Nothing to sync on: the window was given no link.
  EXPECT_FALSE(window.SyncButton.isEnabled());
}

TEST(ArchivePresets, EndAtTheNewestRecord) {
  archive::LoggerSummary logger;
  logger.firstRecord = ToLoggerSeconds({2026, 1, 1, 0, 0, 0});
  logger.lastRecord = ToLoggerSeconds({2026, 11, 15, 12, 0, 0});
  const std::pair<Preset, LoggerSeconds> cases[] = {
      {Preset::Last24Hours, ToLoggerSeconds({2026, 11, 14, 12, 0, 0})},
      {Preset::Last7Days, ToLoggerSeconds({2026, 11, 8, 12, 0, 0})},
      {Preset::Last30Days, ToLoggerSeconds({2026, 10, 16, 12, 0, 0})},
      {Preset::All, *logger.firstRecord}};
  for (const auto& [preset, from] : cases) {
    const archive::TimeRange range = ArchiveController::PresetRange(logger, preset);
    EXPECT_EQ(range.from, from);
    EXPECT_EQ(range.to, logger.lastRecord);
  }
}

} // namespace
} // namespace quillon
