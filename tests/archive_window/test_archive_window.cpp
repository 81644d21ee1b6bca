// The Archive window offscreen over a filled SQLite archive: the loggers listed, the last 7 days
// charted on opening, presets and typed ranges, the limit bands and gap, the limits typed by the
// user beside the output rules, the series chosen, the statistics of the range, the exports, and
// what the operator is told when something cannot be done.

#include "archive_window/archive_window.h"
#include "report/report.h"
#include "report/pdf_text.h"
#include "report/raw_block_fixture.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using Preset = ArchiveController::Preset;
constexpr const char* kMac = "00:0E:C6:01:02:03";

// Stores a block of a logger in the archive at path; empty when done, else why not.
std::string StoreBlock(const std::string& path, const archive::LoggerIdentity& logger,
                       const std::string& stamp, std::vector<std::uint8_t> bytes,
                       std::uint8_t deviceType = 1) {
  auto opened = archive::Archive::Open(path);
  if (!opened)
    return opened.error();
  archive::DownloadedBlock block;
  block.stamp = stamp;
  block.bytes = std::move(bytes);
  block.deviceType = deviceType;
  block.clockOffsetSeconds = -75; // the logger's clock a little behind the PC's
  const auto stored = opened->Store(logger, std::span(&block, 1));
  return stored ? std::string() : stored.error();
}

const archive::LoggerIdentity kColdRoom{kMac, archive::LoggerModel{0xD1, 1},
                                        archive::FirmwareVersion{1, 5}, "Cold room 2", 60};

class ArchiveWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("archive.sqlite").toStdString();
    // Four records on the 5th, then after a gap of nine days four on the 14th, a minute apart;
    // 9.0 °C on the 14th is the one value above 8.
    ASSERT_EQ(StoreBlock(path, kColdRoom, "2026/11/05-08:00:00",
                         testing::Block({{5, 8, 0, 50, 500},
                                         {5, 8, 1, 60, 500},
                                         {5, 8, 2, 40, 500},
                                         {5, 8, 3, 50, 500},
                                         {14, 8, 0, 70, 500},
                                         {14, 8, 1, 90, 520},
                                         {14, 8, 2, 60, 540},
                                         {14, 8, 3, 50, 560}},
                                        1)),
              "");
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
                                "2026-11-14 08:03:00", "8",   "00:01:15 behind the PC"};
  for (int column = 0; column < expected.size(); ++column)
    EXPECT_EQ(window.Loggers.item(0, column)->text(), expected[column]) << column;
  EXPECT_EQ(window.SelectedMac(), kMac);

  // Opened on the last 7 days up to the newest record: the four records of the 14th, in
  // temperature and humidity until other series are chosen, the axes titled with their units.
  ASSERT_EQ(controller.Records().size(), 4u);
  QCustomPlot& chart = *window.Chart;
  ASSERT_EQ(chart.graphCount(), 2);
  EXPECT_EQ(chart.graph(0)->dataCount(), 4);
  EXPECT_EQ(chart.yAxis->label(), "Temperature °C, Humidity %RH");
  EXPECT_EQ(chart.xAxis->label(), "Date and time (logger clock)");
  EXPECT_FALSE(chart.yAxis2->visible());
  EXPECT_EQ(window.Statistics1.CellText(StatisticsPanel::Scope::Loaded,
                                        StatisticsPanel::Table::Series, 0, StatisticsPanel::kMax),
            "9.0");
  EXPECT_EQ(
      window.Statistics1.RowCount(StatisticsPanel::Scope::Loaded, StatisticsPanel::Table::Limits),
      1);
  EXPECT_EQ(window.FromEdit.text(), "2026-11-07 08:03:00");
  // The week before the 14th has no records: a gap, from the start of the range.
  const auto& weekGaps = controller.RangeStatistics().gaps.gaps;
  ASSERT_EQ(weekGaps.size(), 1u);
  EXPECT_TRUE(weekGaps[0].rangeEdge);
  EXPECT_EQ(weekGaps[0].start, ToLoggerSeconds({2026, 11, 7, 8, 3, 0}));
  EXPECT_EQ(weekGaps[0].end, ToLoggerSeconds({2026, 11, 14, 8, 0, 0}));
  EXPECT_TRUE(window.ReportButton.isEnabled());

  // A preset pressed shows the same.
  QTest::mouseClick(&window.Last30DaysButton, Qt::LeftButton);
  QTest::mouseClick(&window.Last7DaysButton, Qt::LeftButton);
  EXPECT_EQ(controller.Records().size(), 4u);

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

// Types a time into an edit as the operator does, in the edit's own display form.
void TypeInto(QDateTimeEdit& edit, const QDateTime& time) {
  edit.setFocus();
  edit.selectAll();
  QTest::keyClicks(&edit, time.toString(edit.displayFormat()));
  QTest::keyClick(&edit, Qt::Key_Return);
}

// Types a bound, and Enter when finish (in a dialog Enter presses its default button).
void TypeInto(QLineEdit& edit, const QString& text, bool finish = true) {
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClicks(&edit, text);
  if (finish)
    QTest::keyClick(&edit, Qt::Key_Return);
}

QDateTime At(int day, int hour, int minute) {
  return QDateTime(QDate(2026, 11, day), QTime(hour, minute), QTimeZone::utc());
}

TEST(ArchiveWindowRange, IsExactlyWhatTheEditsShowAfterAPreset) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("archive.sqlite").toStdString();
  // Whole minutes but the newest record, at 13:00:13: every preset's edges carry 13 seconds.
  std::vector<std::uint8_t> bytes = testing::Block({{13, 12, 0, 50, 500},
                                                    {14, 0, 0, 51, 500},
                                                    {14, 6, 0, 52, 500},
                                                    {14, 12, 0, 53, 500},
                                                    {14, 12, 1, 54, 500},
                                                    {14, 13, 0, 55, 500}},
                                                   1);
  bytes[5 * 12 + 4] = 13; // the sixth record's seconds
  ASSERT_EQ(StoreBlock(path, kColdRoom, "2026/11/13-12:00:00", std::move(bytes)), "");
  ArchiveController controller(path);
  ScriptedDialogs dialogs;
  ArchiveWindow window(controller, dialogs);
  window.Open();
  QTest::mouseClick(&window.Last24HoursButton, Qt::LeftButton);
  ASSERT_EQ(controller.ShownRange()->to, ToLoggerSeconds({2026, 11, 14, 13, 0, 13}));

  TypeInto(window.FromEdit, At(14, 0, 0));
  TypeInto(window.ToEdit, At(14, 12, 0));
  QTest::mouseClick(&window.ShowButton, Qt::LeftButton);

  const LoggerSeconds from = ToLoggerSeconds({2026, 11, 14, 0, 0, 0});
  const LoggerSeconds to = ToLoggerSeconds({2026, 11, 14, 12, 0, 0});
  EXPECT_EQ(window.FromEdit.text(), "2026-11-14 00:00:00");
  EXPECT_EQ(window.ToEdit.text(), "2026-11-14 12:00:00");
  ASSERT_TRUE(controller.ShownRange());
  EXPECT_EQ(controller.ShownRange()->from, from);
  EXPECT_EQ(controller.ShownRange()->to, to);
  const std::vector<LoggerSeconds> shown(controller.Records().time.begin(),
                                         controller.Records().time.end());
  EXPECT_EQ(shown, (std::vector<LoggerSeconds>{from, ToLoggerSeconds({2026, 11, 14, 6, 0, 0}), to}));

  const QString pdf = dir.filePath("range.pdf");
  dialogs.QueueSaveFileName(pdf.toStdString());
  QTest::mouseClick(&window.ReportButton, Qt::LeftButton);
  QTest::mouseClick(&window.ReportOptions.SaveButton, Qt::LeftButton);
  ASSERT_TRUE(QFile::exists(pdf)) << window.Message.text().toStdString();
  if (testing::HavePdfToText()) {
    const std::string text = testing::PdfText(pdf).value_or("");
    EXPECT_NE(text.find("2026-11-14T00:00:00"), std::string::npos) << text;
    EXPECT_NE(text.find("2026-11-14T12:00:00"), std::string::npos);
    for (const char* hidden : {"00:00:13", "12:01"})
      EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
  }
}

TEST_F(ArchiveWindowTest, OpensBesideTheOtherWindowsAndSaysWhatFillsAnEmptyArchive) {
  ArchiveController controller(path);
  ArchiveWindow window(controller, dialogs);
  window.Open();
  EXPECT_EQ(window.windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(window.ReportButton.isEnabled()); // something is shown at once

  // Asked for again while open (from the other window): the range chosen stays.
  QTest::mouseClick(&window.AllButton, Qt::LeftButton);
  window.Open();
  EXPECT_EQ(controller.Records().size(), 8u);

  // Opened from a window that runs modal (the log chart window): both take clicks.
  window.close();
  QDialog chartWindow;
  chartWindow.setWindowModality(Qt::ApplicationModal);
  QPushButton chartButton("Show All", &chartWindow);
  int chartClicks = 0;
  QObject::connect(&chartButton, &QPushButton::clicked, [&] { ++chartClicks; });
  chartWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chartWindow));
  window.Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_EQ(controller.Records().size(), 4u);
  // The modal window blocks every window but its own: this one is its own while it runs.
  EXPECT_EQ(window.parentWidget(), &chartWindow);
  EXPECT_TRUE(window.isWindow());
  EXPECT_EQ(window.windowModality(), Qt::NonModal);
  QTest::mouseClick(&window.AllButton, Qt::LeftButton);
  EXPECT_EQ(controller.Records().size(), 8u);
  QTest::mouseClick(&chartButton, Qt::LeftButton);
  EXPECT_EQ(chartClicks, 1);
  // That window closed, this one stays open, a window of its own again.
  chartWindow.hide();
  EXPECT_EQ(window.parentWidget(), nullptr);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(controller.Records().size(), 8u);

  const std::string emptyPath = dir.filePath("empty.sqlite").toStdString();
  ASSERT_TRUE(archive::Archive::Open(emptyPath));
  ArchiveController emptyController(emptyPath);
  ArchiveWindow emptyWindow(emptyController, dialogs);
  emptyWindow.Open();
  const QString says = "The archive is empty: \"Sync now\" stores the linked logger's log in it.";
  EXPECT_EQ(emptyWindow.Message.text(), says);
  ASSERT_EQ(emptyWindow.Chart->itemCount(), 1);
  EXPECT_EQ(qobject_cast<QCPItemText*>(emptyWindow.Chart->item(0))->text(), says);
  EXPECT_FALSE(emptyWindow.ReportButton.isEnabled());
}

TEST_F(ArchiveWindowTest, LimitsTypedInTheWindowStandBesideTheOutputRulesNamedByTheirSource) {
  // A second logger, with a light sensor, that the output rules are not for.
  const std::string other = "00:0E:C6:09:09:09";
  ASSERT_EQ(StoreBlock(path,
                       {other, archive::LoggerModel{0xD1, 10}, archive::FirmwareVersion{1, 5},
                        "Dock", 60},
                       "2026/11/14-09:00:00",
                       testing::Block({{14, 9, 0, 30, 400}, {14, 9, 1, 31, 400}}, 10), 10),
            "");
  ArchiveController controller(path);
  controller.SetLimits({{SeriesId::TemperatureC, 0.0, 6.0, LimitSource::OutputRule}}, kMac);
  ArchiveWindow window(controller, dialogs);
  window.Open();
  ASSERT_EQ(window.SelectedMac(), kMac); // the linked logger is the one shown first
  QTest::mouseClick(&window.AllButton, Qt::LeftButton);
  SeriesLimitsGrid& grid = window.SeriesLimits;
  EXPECT_EQ(grid.RuleText(SeriesId::TemperatureC), "0 .. 6");

  // A product's 2..8 °C typed for temperature.
  TypeInto(grid.LowEdit(SeriesId::TemperatureC), "2");
  TypeInto(grid.HighEdit(SeriesId::TemperatureC), "8");
  using Panel = StatisticsPanel;
  const auto limitCell = [&](int row, int column) {
    return window.Statistics1.CellText(Panel::Scope::Loaded, Panel::Table::Limits, row, column);
  };
  ASSERT_EQ(window.Statistics1.RowCount(Panel::Scope::Loaded, Panel::Table::Limits), 2);
  EXPECT_EQ(limitCell(0, Panel::kLimit), "Temperature ℃: 0.0 to 6.0 (output rule)");
  EXPECT_EQ(limitCell(1, Panel::kLimit), "Temperature ℃: 2.0 to 8.0 (entered)");
  EXPECT_EQ(limitCell(1, Panel::kExcursions), "1"); // the 9.0 on the 14th
  const RangePlot plot = controller.Plot();
  ASSERT_EQ(plot.bands.size(), 2u);
  EXPECT_EQ(plot.bands[0].title, "Temperature °C 0.00 to 6.00 (output rule)");
  EXPECT_EQ(plot.bands[1].title, "Temperature °C 2.00 to 8.00 (entered)");
  EXPECT_EQ(window.Chart->legend->itemCount(), 2 + 2); // two series, two limits

  // A bound written with a comma is refused, saying why; the limits stay as they were.
  TypeInto(grid.LowEdit(SeriesId::Humidity), "2,5");
  EXPECT_NE(window.Message.text().indexOf("'2,5' is not a number"), -1);
  EXPECT_EQ(controller.RangeStatistics().limits.size(), 2u);
  TypeInto(grid.LowEdit(SeriesId::Humidity), "");

  // Dew point instead of humidity: the chart and its axis title follow, the view stays.
  window.Chart->xAxis->setRange(PlotKey(ToLoggerSeconds({2026, 11, 5, 7, 0, 0})),
                                PlotKey(ToLoggerSeconds({2026, 11, 5, 9, 0, 0})));
  grid.ChartBox(SeriesId::Humidity).click();
  grid.ChartBox(SeriesId::DewPoint).click();
  ASSERT_EQ(window.Chart->graphCount(), 2);
  EXPECT_EQ(window.Chart->yAxis->label(), "Temperature °C, Dew point °C");
  EXPECT_EQ(window.Chart->xAxis->range().lower, PlotKey(ToLoggerSeconds({2026, 11, 5, 7, 0, 0})));

  // The other logger: the output rules are not its limits, the entered ones are; lux on its own
  // axis with its title.
  for (int row = 0; row < window.Loggers.rowCount(); ++row)
    if (window.Loggers.item(row, 1)->text().toStdString() == other)
      window.Loggers.selectRow(row);
  ASSERT_EQ(controller.ShownMac(), other);
  EXPECT_EQ(controller.Records().size(), 2u);
  EXPECT_EQ(grid.RuleText(SeriesId::TemperatureC), "-");
  ASSERT_EQ(window.Statistics1.RowCount(Panel::Scope::Loaded, Panel::Table::Limits), 1);
  EXPECT_EQ(limitCell(0, Panel::kLimit), "Temperature ℃: 2.0 to 8.0 (entered)");
  grid.ChartBox(SeriesId::Illuminance).click();
  EXPECT_TRUE(window.Chart->yAxis2->visible());
  EXPECT_EQ(window.Chart->yAxis2->label(), "Illuminance lux");
  EXPECT_EQ(window.Chart->yAxis->label(), "Temperature °C, Dew point °C");
}

TEST_F(ArchiveWindowTest, TheReportTakesTheSeriesAndLimitsChosenInItsDialog) {
  ArchiveController controller(path);
  controller.SetLimits({{SeriesId::TemperatureC, 0.0, 6.0, LimitSource::OutputRule}}, kMac);
  ArchiveWindow window(controller, dialogs);
  window.Open();
  QTest::mouseClick(&window.AllButton, Qt::LeftButton);

  QTest::mouseClick(&window.ReportButton, Qt::LeftButton);
  ReportDialog& dialog = window.ReportOptions;
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
  SeriesLimitsGrid& grid = dialog.SeriesLimits;
  EXPECT_TRUE(grid.ChartBox(SeriesId::Humidity).isChecked()); // as the window shows
  EXPECT_EQ(grid.RuleText(SeriesId::TemperatureC), "0 .. 6");

  // A bound that is no number keeps the dialog open, saying why; no file is asked for.
  TypeInto(grid.LowEdit(SeriesId::TemperatureC), "2", false);
  TypeInto(grid.HighEdit(SeriesId::TemperatureC), "eight", false);
  QTest::mouseClick(&dialog.SaveButton, Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.Message.text().indexOf("'eight' is not a number"), -1);
  EXPECT_TRUE(dialogs.FileDialogs().empty());

  TypeInto(grid.HighEdit(SeriesId::TemperatureC), "8", false);
  grid.ChartBox(SeriesId::Humidity).click();
  const QString pdf = dir.filePath("report.pdf");
  dialogs.QueueSaveFileName(pdf.toStdString());
  QTest::mouseClick(&dialog.SaveButton, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_TRUE(QFile::exists(pdf)) << window.Message.text().toStdString();
  if (testing::HavePdfToText()) {
    const std::string text = testing::PdfText(pdf).value_or("");
    for (const char* named : {"Excursions: Temperature °C below 2.00 or above 8.00 (entered)",
                              "Excursions: Temperature °C below 0.00 or above 6.00 (output rule)",
                              "Temperature °C 2.00 to 8.00 (entered)"})
      EXPECT_NE(text.find(named), std::string::npos) << named << "\n" << text;
  }
  // The window keeps its own choice.
  EXPECT_TRUE(controller.Choice().entered.empty());
  EXPECT_TRUE(window.SeriesLimits.ChartBox(SeriesId::Humidity).isChecked());
}

TEST(ReportChart, DrawsTheChosenSeriesOnlyAndEveryOneWhenNoneIsChosen) {
  RecordSeries records;
  records.time = {0, 60};
  records.temperatureC = {5.0F, 6.0F};
  records.temperatureF = {41.0F, 42.8F};
  records.humidity = {50.0F, 51.0F};
  records.dewPoint = {-4.0F, -3.5F};
  const Statistics statistics = ComputeStatistics(records, StatisticsOptions{});
  ReportRequest request;
  const std::pair<std::vector<SeriesId>, std::size_t> cases[] = {{{SeriesId::Humidity}, 1},
                                                                 {{}, 4}};
  for (const auto& [charted, count] : cases) {
    request.chartedSeries = charted;
    const ReportDocument document = MakeReportDocument(request, records, statistics);
    std::size_t drawn = 0;
    for (const auto& part : document.parts)
      if (part.chart)
        drawn = part.chart->plot.series.size();
    EXPECT_EQ(drawn, count);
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
  ASSERT_TRUE(window.ReportOptions.isVisible());
  QTest::mouseClick(&window.ReportOptions.SaveButton, Qt::LeftButton);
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
  QTest::mouseClick(&window.ReportOptions.SaveButton, Qt::LeftButton);
  ASSERT_FALSE(dialogs.Boxes().empty());
  EXPECT_EQ(dialogs.Boxes().back().kind, BoxKind::Error);
  EXPECT_FALSE(QFile::exists(nowhere));
}

TEST_F(ArchiveWindowTest, ASavedReportIsSignedFromTheReportDialog) {
  ArchiveController controller(path);
  ArchiveWindow window(controller, dialogs);
  window.Open();
  QTest::mouseClick(&window.AllButton, Qt::LeftButton);
  const QString pdf = dir.filePath("week.pdf");
  dialogs.QueueSaveFileName(pdf.toStdString());
  QTest::mouseClick(&window.ReportButton, Qt::LeftButton);
  QTest::mouseClick(&window.ReportOptions.SaveButton, Qt::LeftButton);
  ASSERT_TRUE(QFile::exists(pdf)) << window.Message.text().toStdString();

  QTest::mouseClick(&window.ReportButton, Qt::LeftButton);
  ReportDialog& dialog = window.ReportOptions;
  dialog.SignerEdit.setText("Ana Example");
  dialog.MeaningCombo.setCurrentIndex(dialog.MeaningCombo.findData("approval"));
  dialogs.QueueOpenFileName(pdf.toStdString());
  QTest::mouseClick(&dialog.SignButton, Qt::LeftButton);
  const QString signedPdf = dir.filePath("week-signed-1.pdf");
  ASSERT_TRUE(QFile::exists(signedPdf)) << window.Message.text().toStdString();
  EXPECT_NE(window.Message.text().indexOf("week-signed-1.pdf"), -1);
  if (testing::HavePdfToText()) {
    const std::string text = testing::PdfText(signedPdf).value_or("");
    EXPECT_NE(text.find("Signature 1: approval"), std::string::npos) << text;
    EXPECT_NE(text.find("Name: Ana Example"), std::string::npos);
  }
  auto opened = archive::Archive::Open(path);
  ASSERT_TRUE(opened);
  auto check = opened->VerifyAudit();
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->intact) << check->problem;
  EXPECT_EQ(check->events, 2u); // the report and its signing

  // A file the trail does not know is refused in a box.
  QTest::mouseClick(&window.ReportButton, Qt::LeftButton);
  dialogs.QueueOpenFileName(dir.filePath("notes.pdf").toStdString());
  QFile other(dir.filePath("notes.pdf"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("%PDF-1.4\n");
  other.close();
  QTest::mouseClick(&dialog.SignButton, Qt::LeftButton);
  ASSERT_FALSE(dialogs.Boxes().empty());
  EXPECT_EQ(dialogs.Boxes().back().kind, BoxKind::Error);
  EXPECT_FALSE(QFile::exists(dir.filePath("notes-signed-1.pdf")));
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
