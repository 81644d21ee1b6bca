// The log chart window's limits and statistics: the output rules drawn on their series, the
// statistics window for everything loaded and for the range on screen, and the whole view.

#include "log_chart_window_rig.h"

#include "logs/log_files.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <qcustomplot.h>

namespace quillon::test {
namespace {

using Scope = StatisticsPanel::Scope;
using Table = StatisticsPanel::Table;

// Segment 0 block 0 holds one record a minute from 2024-05-09 14:00:00 with these temperatures
// (tenths of a degree) and 50.0 %RH.
void WriteMinutes(sim::StandInLogger& logger, const std::vector<int>& tenths) {
  // Fills the whole memory with 0xFF so every slot past the given records holds no record, zeroes
  // the table, then writes the segment's start stamp 24, 5, 9, 14, 0, 0 into its first six bytes.
  logger.UpdateLog([&](std::span<std::uint8_t> memory, std::span<std::uint8_t, 1024> table) {
    std::fill(memory.begin(), memory.end(), 0xFF);
    std::fill(table.begin(), table.end(), 0);
    const std::uint8_t stamp[6] = {24, 5, 9, 14, 0, 0};
    std::copy(std::begin(stamp), std::end(stamp), table.begin());
    for (std::size_t i = 0; i < tenths.size(); ++i) {
      // Record i lands on page i / kRecordsPerPage, in slot i % kRecordsPerPage of that page.
      std::uint8_t* r =
          memory.data() + i / kRecordsPerPage * kLogPageSize + i % kRecordsPerPage * kLogRecordSize;
      const auto t = static_cast<std::uint16_t>(tenths[i]);
      // Byte 0 is 24 << 1 | 5 >> 3 = 48 and byte 1 is (5 & 7) << 5 | 9 = 169: the month's top bit
      // shares byte 0 with the year and its low three bits share byte 1 with the day. Hour and
      // minute advance one minute per record, the temperature follows big-endian in bytes 5 and 6,
      // and bytes 7 and 8 hold 0x01F4 = 500, the 50.0 %RH.
      const std::uint8_t record[12] = {24 << 1 | 5 >> 3,
                                       (5 & 7) << 5 | 9,
                                       static_cast<std::uint8_t>(14 + i / 60),
                                       static_cast<std::uint8_t>(i % 60),
                                       0,
                                       static_cast<std::uint8_t>(t >> 8),
                                       static_cast<std::uint8_t>(t & 0xFF),
                                       0x01,
                                       0xF4,
                                       0,
                                       0,
                                       0};
      std::copy(std::begin(record), std::end(record), r);
    }
  });
}

// Lists the limit items in chart order, marking invisible ones, so one comparison checks both
// which items exist and which the legend has hidden.
QStringList LimitItemNames(LogChartView& chart) {
  QStringList names;
  for (QCPAbstractItem* item : chart.LimitItems())
    names << item->objectName() + (item->visible() ? "" : " hidden");
  return names;
}

// Rule 0 bounds temperature to 15..25 and rule 1 caps humidity at 45. The records are 20, 20, 30,
// 31, 20 and 20 degrees, so the mean is 141 / 6 = 23.50 and the maximum is 31.0 at 14:03.
TEST(LogChartStatistics, OutputRulesAreDrawnAndCheckedForWhatIsLoadedAndOnScreen) {
  LogChartWindowRig rig(10);
  ASSERT_TRUE(rig.started);
  rig.session.deviceIdentified = true;
  rig.records.rules[0] = {1, 0, 15.0F, 25.0F}; // temperature °C
  rig.records.rules[1] = {3, 5, 0.0F, 45.0F};  // humidity
  WriteMinutes(rig.logger, {200, 200, 300, 310, 200, 200});
  rig.Show();
  rig.form.SpeedButton9Click();
  TForm4& f = rig.form;
  ASSERT_EQ(f.Chart1.Data().PointCount(), 6u);

  // Humidity is series 2, so its rule draws items numbered 2; each rule gives two lines and a
  // band.
  EXPECT_EQ(LimitItemNames(f.Chart1), QStringList({"LimitLine0", "LimitLine0", "LimitBand0",
                                                   "LimitLine2", "LimitLine2", "LimitBand2"}));
  // Unticking the humidity legend box hides only that series' band; the temperature band stays
  // visible.
  f.Chart1.LegendBox(2)->setChecked(false);
  EXPECT_TRUE(LimitItemNames(f.Chart1).contains("LimitBand2 hidden"));
  EXPECT_TRUE(LimitItemNames(f.Chart1).contains("LimitBand0"));

  f.SpeedButton12Click();
  ASSERT_TRUE(f.StatisticsWindow.isVisible());
  const StatisticsPanel& p = f.Statistics1;
  EXPECT_EQ(p.Summary(Scope::Loaded), "6 records from 2024-05-09 14:00:00 to 2024-05-09 14:05:00");
  // Model 10 charts five series, one row each.
  EXPECT_EQ(p.RowCount(Scope::Loaded, Table::Series), 5);
  const auto cell = [&](Scope scope, Table table, int row, int column) {
    return p.CellText(scope, table, row, column).toStdString();
  };
  EXPECT_EQ(cell(Scope::Loaded, Table::Series, 0, StatisticsPanel::kCount), "6");
  EXPECT_EQ(cell(Scope::Loaded, Table::Series, 0, StatisticsPanel::kMax), "31.0");
  EXPECT_EQ(cell(Scope::Loaded, Table::Series, 0, StatisticsPanel::kMaxAt), "2024-05-09 14:03:00");
  EXPECT_EQ(cell(Scope::Loaded, Table::Series, 0, StatisticsPanel::kMean), "23.50");
  // Above 25 °C from 14:02 for two records of a minute; the humidity of 50 % above 45 all along.
  EXPECT_EQ(cell(Scope::Loaded, Table::Limits, 0, StatisticsPanel::kAbove), "2 min 00 s");
  EXPECT_EQ(cell(Scope::Loaded, Table::Limits, 0, StatisticsPanel::kExcursions), "1");
  EXPECT_EQ(cell(Scope::Loaded, Table::Limits, 0, StatisticsPanel::kLongestFrom),
            "2024-05-09 14:02:00");
  // Each record stands for a minute, so six records above 45 % give six minutes.
  EXPECT_EQ(cell(Scope::Loaded, Table::Limits, 1, StatisticsPanel::kAbove), "6 min 00 s");
  EXPECT_EQ(p.GapsText(Scope::Loaded), "No gaps.");
  for (const char* method : {"Mean, SD of the population and MKT are time-weighted",
                             "each record stands for the time to the next record",
                             "83.144 kJ/mol"})
    EXPECT_TRUE(p.MethodNote(Scope::Loaded).contains(QString::fromUtf8(method))) << method;

  // Zoomed to points 3 and 4: the visible page follows once the event loop has run.
  f.Chart1.Plot().xAxis->setRange(2.5, 4.2);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.Summary(Scope::Visible), "2 records from 2024-05-09 14:03:00 to 2024-05-09 14:04:00");
  EXPECT_EQ(cell(Scope::Visible, Table::Series, 0, StatisticsPanel::kMean), "25.50");
  EXPECT_EQ(cell(Scope::Visible, Table::Limits, 0, StatisticsPanel::kExcursions), "1");
}

TEST(LogChartStatistics, AFileChartsWithoutTheLoggersRulesUnlessLimitsAreGiven) {
  LogChartWindowRig rig(10);
  ASSERT_TRUE(rig.started);
  rig.session.deviceIdentified = true;
  rig.records.rules[0] = {1, 0, 15.0F, 25.0F};
  WriteMinutes(rig.logger, {200, 260, 270});
  rig.Show();
  rig.form.SpeedButton9Click();
  // One rule was given, so there is one chart limit.
  EXPECT_EQ(rig.form.ChartLimits().size(), 1u);

  QTemporaryDir dir;
  const std::string file = QDir(dir.path()).filePath("other.qnb").toStdString();
  // The same records as a file: it names no logger, so no rules apply to it.
  ASSERT_FALSE(
      WriteWholeFile(file, RawLogFileBytes(rig.controller.ImageContent(), kDeviceTypeWithLight)));
  rig.dialogs.QueueOpenFileName(file);
  rig.form.SpeedButton2Click();
  ASSERT_EQ(rig.form.Chart1.Data().PointCount(), 3u);
  EXPECT_TRUE(rig.form.ChartLimits().empty());
  EXPECT_TRUE(rig.form.Chart1.LimitItems().empty());

  // With an upper limit of 26.5 only, no band or lower line is drawn, and only the 27.0 record is
  // above it, for one minute.
  rig.form.SetFileLimits({{SeriesId::TemperatureC, std::nullopt, 26.5}});
  EXPECT_EQ(LimitItemNames(rig.form.Chart1), QStringList({"LimitLine0"}));
  rig.form.SpeedButton12Click();
  EXPECT_EQ(rig.form.Statistics1.CellText(Scope::Loaded, Table::Limits, 0, StatisticsPanel::kAbove),
            "1 min 00 s");
}

// Model 1 with 250 identical records pages at 100 points, which gives pages of 100, 100 and 50
// points.
TEST(LogChartStatistics, CtrlZeroShowsEveryPointAndThePagesStayTheDefault) {
  LogChartWindowRig rig(1);
  ASSERT_TRUE(rig.started);
  WriteMinutes(rig.logger, std::vector<int>(250, 215));
  rig.Show();
  rig.form.SpeedButton9Click();
  LogChartView& chart = rig.form.Chart1;
  QCustomPlot& plot = chart.Plot();
  // Point keys are 0 to 99 on the first page, widened by half a point on each side.
  EXPECT_EQ(plot.xAxis->range().upper, 99.5);
  EXPECT_EQ(chart.PageIndicator(), "Page 1 of 3");

  QTest::keyClick(&plot, Qt::Key_0, Qt::ControlModifier);
  EXPECT_TRUE(chart.ShowsAll());
  // Showing everything spans keys 0 to 249 with the same half-point margin.
  EXPECT_EQ(plot.xAxis->range().lower, -0.5);
  EXPECT_EQ(plot.xAxis->range().upper, 249.5);
  EXPECT_EQ(chart.PageIndicator(), "All 250 points");
  EXPECT_EQ(chart.VisiblePoints(), (std::pair<std::size_t, std::size_t>{0, 249}));

  // Paging leaves the show-all view and moves to the page after the first.
  QTest::keyClick(&plot, Qt::Key_PageDown);
  EXPECT_FALSE(chart.ShowsAll());
  EXPECT_EQ(chart.PageIndicator(), "Page 2 of 3");

  // This button does what Ctrl+0 does, as its tooltip states.
  rig.form.SpeedButton13.click();
  EXPECT_TRUE(chart.ShowsAll());
  EXPECT_TRUE(rig.form.SpeedButton13.toolTip().contains("Ctrl+0"));
  // New content starts on its first page again.
  rig.form.SpeedButton9Click();
  // Loading again drops the show-all view.
  EXPECT_FALSE(chart.ShowsAll());
}

} // namespace
} // namespace quillon::test
