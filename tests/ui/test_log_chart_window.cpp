// The log chart window against the stand-in logger: its look per model, activation, lists,
// chart navigation, files, the live chart and the chart picture.

#include "log_chart_window_rig.h"

#include "core/wire.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <qcustomplot.h>

#include <cstring>

namespace quillon::test {
namespace {

// Shows the window and charts segment 0, block 0 holding `records` records through Load Record.
void ShowLoaded(LogChartWindowRig& rig, std::size_t records) {
  ASSERT_TRUE(rig.started);
  WriteLog(rig.logger, records);
  rig.Show();
  rig.form.SpeedButton9Click();
}

QString PlainText(const QWidget& w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(&w))
    return b->text();
  if (auto* l = qobject_cast<const QLabel*>(&w))
    return l->text();
  return {};
}

class LogChartWindow : public ::testing::TestWithParam<int> {};

TEST_P(LogChartWindow, LooksAsLaidOutForTheModel) {
  const int model = GetParam();
  LogChartWindowRig rig(model);
  ASSERT_TRUE(rig.started);
  rig.Show();
  TForm4& f = rig.form;
  EXPECT_EQ(f.windowTitle(), "Log Chart");
  EXPECT_EQ(f.size(), QSize(744, 542));
  EXPECT_EQ(f.Chart1.geometry(), QRect(0, 0, 744, 385));
  EXPECT_EQ(f.GroupBox6.title(), "Log Management ");
  EXPECT_EQ(f.SpeedButton11.text(), "Save Log && CSV");
  EXPECT_EQ(f.SpeedButton11.palette().color(QPalette::Active, QPalette::ButtonText).rgb() &
                0xFFFFFF,
            0x0000FFu);
  EXPECT_EQ(f.RadioGroup1.title(), "Chart Scroll");
  EXPECT_EQ(f.ComboBox2.placeholderText(), "--");
  EXPECT_EQ(f.CGauge1.BarColour().rgb() & 0xFFFFFF, 0x008000u);
  EXPECT_EQ(f.StatusPanel0.width(), 400);
  EXPECT_EQ(f.CGauge1.width(), f.StatusPanel1.width() - 4);
  QStringList intervals;
  for (int i = 0; i < f.ComboBox1.count(); ++i)
    intervals << f.ComboBox1.itemText(i);
  EXPECT_EQ(intervals, QStringList({"5 Sec", "10 Sec", "30 Sec", "60 Sec"}));
  EXPECT_FALSE(f.ComboBox1.isEditable());
  EXPECT_EQ(f.ComboBox1.currentText(), "5 Sec");

  // No caption is cut: every text fits the control that shows it.
  for (QWidget* w : f.findChildren<QWidget*>()) {
    if (PlainText(*w).isEmpty() || !w->isVisibleTo(&f))
      continue;
    EXPECT_LE(w->sizeHint().width(), w->width()) << PlainText(*w).toStdString();
  }

  // The chart: series per model with their titles, colours and pen width.
  const int count = model == 10 ? 5 : 4;
  EXPECT_EQ(f.Chart1.Title(), model == 10 ? "QN-22-THL Data Logger" : "QN-20-TH Data Logger");
  QCustomPlot& plot = f.Chart1.Plot();
  ASSERT_EQ(plot.graphCount(), count);
  const std::array<QRgb, 5> colours{0x0000FF, 0xFFA500, 0x00CED1, 0x008000, 0xA52A2A};
  const QStringList titles{"\u2103", "\u2109", "Humidity", "DewPoint", "Lux"};
  for (int s = 0; s < count; ++s) {
    EXPECT_EQ(plot.graph(s)->name(), titles[s]);
    EXPECT_EQ(plot.graph(s)->pen().color().rgb() & 0xFFFFFF, colours[static_cast<size_t>(s)]);
    EXPECT_EQ(plot.graph(s)->pen().width(), 3);
    EXPECT_EQ(f.Chart1.LegendBox(s)->text(), titles[s]);
  }
  EXPECT_EQ(plot.xAxis->label(), "Time/Date");
  EXPECT_EQ(plot.yAxis->label(), "Value");
  EXPECT_EQ(plot.xAxis->range().upper, 10.0);
  EXPECT_TRUE(plot.plottingHints().testFlag(QCP::phFastPolylines));
}

INSTANTIATE_TEST_SUITE_P(Models, LogChartWindow, ::testing::Values(1, 10));

TEST(LogChartWindowFlow, ActivationEnablesLoadAndAMessageBoxKeepsTheChart) {
  LogChartWindowRig rig;
  ASSERT_TRUE(rig.started);
  EXPECT_FALSE(rig.form.SpeedButton9.isEnabled());
  rig.records.log.running = 1;
  rig.Show();
  EXPECT_TRUE(rig.form.SpeedButton9.isEnabled());
  EXPECT_EQ(rig.form.StatusPanel0.text(), "Data Log: Recording");

  rig.records.log.running = 0;
  WriteLog(rig.logger, 300);
  rig.form.SpeedButton9Click();
  ASSERT_EQ(rig.form.Chart1.Data().PointCount(), 300u) << rig.status.trace.back();
  EXPECT_TRUE(rig.form.SpeedButton11.isEnabled());

  // Qt activates the window again after every message box: chart and lists stay.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&rig.form, &activate);
  rig.form.activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(rig.form.Chart1.Data().PointCount(), 300u);
  EXPECT_EQ(rig.form.ComboBox2.count(), 2);

  // A new showing charts the block still held, under the same lists; zoom is horizontal again.
  rig.form.RadioButton2.setChecked(true);
  rig.form.hide();
  rig.Show();
  EXPECT_EQ(rig.form.Chart1.Data().PointCount(), 300u);
  EXPECT_EQ(rig.form.ComboBox2.count(), 2);
  EXPECT_EQ(rig.form.ComboBox3.currentIndex(), 0);
  EXPECT_TRUE(rig.form.RadioButton1.isChecked());
  EXPECT_EQ(rig.form.Chart1.ZoomDirection(), Qt::Horizontal);
}

TEST(LogChartWindowFlow, PickingEntriesRefillsAndDownloadsByTheNumbersInTheEntries) {
  LogChartWindowRig rig;
  ShowLoaded(rig, 300);
  TForm4& f = rig.form;
  ASSERT_EQ(f.ComboBox2.count(), 2);
  EXPECT_EQ(f.ComboBox2.itemText(1), "[2] 2024/05/04-14:05:00");
  ASSERT_EQ(f.ComboBox3.count(), 3);
  EXPECT_EQ(f.ComboBox3.itemText(2), "(04) 2024/05/03-14:05:00");
  rig.logger.ClearJournal();

  // Picking segment [2] (at position 1) lists its blocks and downloads nothing.
  f.ComboBox2.setCurrentIndex(1);
  emit f.ComboBox2.activated(1);
  ASSERT_EQ(f.ComboBox3.count(), 2);
  EXPECT_EQ(f.ComboBox3.itemText(1), "(03) 2024/05/05-14:05:00");
  EXPECT_EQ(rig.FramesWithCommand(cmd::Read_SPI_Buffer), 0u);
  EXPECT_EQ(f.Chart1.Data().PointCount(), 300u);

  // Picking block (03) downloads segment 2, block 3 and charts its 42 records.
  bool lockedWhileReading = false;
  QObject::connect(&rig.controller, &LogChartController::progressChanged, [&] {
    lockedWhileReading = !f.SpeedButton9.isEnabled() && !f.ComboBox3.isEnabled() &&
                         !f.CheckBox1.isEnabled() && !f.SpeedButton2.isEnabled();
  });
  emit f.ComboBox3.activated(1);
  const auto frames = rig.logger.Frames();
  const auto read = std::find_if(frames.begin(), frames.end(),
                                 [](const auto& e) { return e.command == cmd::Read_SPI_Buffer; });
  ASSERT_NE(read, frames.end());
  EXPECT_EQ(std::vector<std::uint8_t>(read->bytes.begin() + 5, read->bytes.begin() + 9),
            (std::vector<std::uint8_t>{0x00, 0x23, 0x00, 0x00}));
  EXPECT_EQ(f.Chart1.Data().PointCount(), 42u);
  EXPECT_TRUE(lockedWhileReading);
  EXPECT_TRUE(f.SpeedButton9.isEnabled());
  EXPECT_EQ(f.CGauge1.Progress(), 65536);
}

TEST(LogChartWindowFlow, LegendPagingAndZoom) {
  LogChartWindowRig rig;
  ShowLoaded(rig, kRecordsPerBlock);
  LogChartView& chart = rig.form.Chart1;
  QCustomPlot& plot = chart.Plot();
  ASSERT_EQ(chart.PageCount(), 54u);
  EXPECT_EQ(chart.PageIndicator(), "Page 1 of 54");
  EXPECT_EQ(plot.xAxis->range().lower, -0.5);
  EXPECT_EQ(plot.xAxis->range().upper, 99.5);
  // The bottom labels are the points' stamps, date above time.
  plot.replot();
  const QVector<QString> labels = plot.xAxis->tickVectorLabels();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_TRUE(labels.contains("2024/05/09\n14:05:00")) << labels.front().toStdString();

  // A page is scaled to the series it shows: without the Fahrenheit and humidity series the
  // value axis stays near the Celsius and dew point values.
  const double fullTop = plot.yAxis->range().upper;
  chart.LegendBox(1)->click();
  chart.LegendBox(2)->click();
  EXPECT_FALSE(plot.graph(1)->visible());
  EXPECT_LT(plot.yAxis->range().upper, 30.0);
  EXPECT_GT(fullTop, 70.0);
  chart.LegendBox(1)->click();
  EXPECT_TRUE(plot.graph(1)->visible());
  EXPECT_GT(plot.yAxis->range().upper, 70.0);

  // Keys page through, each page scaled to itself.
  chart.setFocus();
  QTest::keyClick(&plot, Qt::Key_PageDown);
  EXPECT_EQ(chart.CurrentPage(), 1u);
  EXPECT_EQ(plot.xAxis->range().lower, 99.5);
  QTest::keyClick(&plot, Qt::Key_End);
  EXPECT_EQ(chart.PageIndicator(), "Page 54 of 54");
  QTest::keyClick(&plot, Qt::Key_PageDown);
  EXPECT_EQ(chart.CurrentPage(), 53u);
  QTest::keyClick(&plot, Qt::Key_Home);
  EXPECT_EQ(chart.CurrentPage(), 0u);

  // Right-drag zooms in the chosen direction once it is 12 pixels long.
  plot.replot();
  const QRect area = plot.axisRect()->rect();
  const QPoint from = area.center();
  const double fromKey = plot.xAxis->pixelToCoord(from.x());
  EXPECT_FALSE(chart.ZoomBand(from.x(), from.x() + 11));
  QTest::mousePress(&plot, Qt::RightButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(60, 0)),
                   plot.mapToGlobal(QPointF(from + QPoint(60, 0))), Qt::NoButton, Qt::RightButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&plot, &move);
  QTest::mouseRelease(&plot, Qt::RightButton, {}, from + QPoint(60, 0));
  EXPECT_TRUE(chart.IsZoomed());
  EXPECT_NEAR(plot.xAxis->range().lower, fromKey, 1e-6);
  EXPECT_LT(plot.xAxis->range().size(), 30.0);
  EXPECT_EQ(chart.PageIndicator(), "Page 1 of 54\nZoomed (Esc)");

  rig.form.RadioButton2.click();
  const QCPRange xBefore = plot.xAxis->range();
  ASSERT_TRUE(chart.ZoomBand(area.top() + 10, area.top() + 40));
  EXPECT_EQ(plot.xAxis->range(), xBefore);
  EXPECT_TRUE(chart.UndoZoom());
  EXPECT_TRUE(chart.UndoZoom());
  EXPECT_FALSE(chart.IsZoomed());

  ASSERT_TRUE(chart.ZoomBand(area.top() + 10, area.top() + 40));
  QTest::keyClick(&plot, Qt::Key_Escape);
  EXPECT_FALSE(chart.IsZoomed());
  EXPECT_TRUE(rig.form.isVisible()); // Esc unzoomed; it did not close the window
}

TEST(LogChartWindowFlow, ValueAxisKeepsTheDecimalPointOnAGermanDesktop) {
  const QLocale desktop;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  LogChartWindowRig rig;
  ShowLoaded(rig, 50);
  QLocale::setDefault(desktop);
  QCustomPlot& plot = rig.form.Chart1.Plot();
  plot.replot();
  const QVector<QString> labels = plot.yAxis->tickVectorLabels();
  ASSERT_FALSE(labels.isEmpty());
  for (const QString& label : labels)
    EXPECT_TRUE(label.contains('.') && !label.contains(',')) << label.toStdString();
}

TEST(LogChartWindowFlow, PointHintShowsValueUnitAndLabelForItsTime) {
  LogChartWindowRig rig;
  ShowLoaded(rig, 50);
  LogChartView& chart = rig.form.Chart1;
  chart.ShowPointHint(2, 0, {100, 100});
  EXPECT_TRUE(chart.HintShown());
  EXPECT_EQ(chart.HintText(), "52.5 % Humidity\n2024/05/09-14:05:00");
  // A second click replaces the text but not the time the hint started with.
  QTest::qWait(200);
  chart.ShowPointHint(0, 1, {100, 100});
  EXPECT_TRUE(chart.HintText().startsWith("25.4 \u2103\n"));
  QTest::qWait(150);
  EXPECT_FALSE(chart.HintShown());
}

TEST(LogChartWindowFlow, LiveChartPlotsOnlyFreshRepliesAtTheChosenInterval) {
  LogChartWindowRig rig;
  ASSERT_TRUE(rig.started);
  rig.Show();
  TForm4& f = rig.form;
  f.ComboBox1.setCurrentIndex(1);
  f.CheckBox1.click();
  EXPECT_TRUE(f.Timer2.isActive());
  EXPECT_EQ(f.Timer2.interval(), 10000);

  f.Timer2Timer();
  EXPECT_EQ(f.LivePointCount(), 1u);
  EXPECT_EQ(f.Chart1.Plot().xAxis->range().upper, 201.0);
  EXPECT_EQ(f.Chart1.Data().PointLabel(0), "2024/5/9-14:5:0");

  // While a download holds the link nothing is sent and no point is plotted.
  {
    std::optional<LinkHold> hold = rig.link.HoldForStream();
    ASSERT_TRUE(hold);
    rig.logger.ClearJournal();
    f.Timer2Timer();
    EXPECT_EQ(rig.FramesWithCommand(cmd::Get_Live_Data), 0u);
  }
  // An unanswered request plots nothing either.
  rig.logger.SetFaults({.noReply = true});
  f.Timer2Timer();
  rig.logger.SetFaults({});
  EXPECT_EQ(f.LivePointCount(), 1u);
  EXPECT_EQ(f.Chart1.Data().PointCount(), 1u);

  // Closing stops the live chart; it is unticked when the window comes back.
  f.close();
  EXPECT_FALSE(f.Timer2.isActive());
  EXPECT_FALSE(f.CheckBox1.isChecked());
}

TEST(LogChartWindowFlow, ChartPictureIsA24BitBitmapOfTheChartsSize) {
  LogChartWindowRig rig;
  ShowLoaded(rig, 300);
  QTemporaryDir dir;
  const std::string name = QDir(dir.path()).filePath("chart").toStdString();
  rig.dialogs.QueueSaveFileName(name);
  rig.form.SpeedButton1Click();
  QFile file(QString::fromStdString(name + ".bmp"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_GT(bytes.size(), 54);
  EXPECT_EQ(bytes.left(2), "BM");
  const auto le = [&](int at, int width) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.constData() + at, static_cast<std::size_t>(width));
    return v;
  };
  EXPECT_EQ(le(18, 4), 744u);
  EXPECT_EQ(le(22, 4), 385u);
  EXPECT_EQ(le(28, 2), 24u);
  EXPECT_TRUE(rig.dialogs.Boxes().empty());

  // A folder that does not exist: a message, and nothing is left behind.
  rig.dialogs.QueueSaveFileName(QDir(dir.path()).filePath("none/chart.bmp").toStdString());
  rig.form.SpeedButton1Click();
  ASSERT_EQ(rig.dialogs.Boxes().size(), 1u);
  EXPECT_EQ(rig.dialogs.Boxes()[0].caption, "Save Chart to BMP");
  EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("none/chart.bmp")));
}

TEST(LogChartWindowFlow, SaveAsksOneNameAndLoadChartsTheFileAsItsModel) {
  LogChartWindowRig rig(1);
  ASSERT_TRUE(rig.started);
  QTemporaryDir dir;
  rig.Show();
  // Nothing loaded yet: a message and no file dialog.
  rig.form.SpeedButton11Click();
  ASSERT_EQ(rig.dialogs.Boxes().size(), 1u);
  EXPECT_EQ(rig.dialogs.Boxes()[0].caption, "Save Log & CSV");
  EXPECT_TRUE(rig.dialogs.FileDialogs().empty());
  rig.dialogs.ClearRecord();

  WriteLog(rig.logger, 300);
  rig.form.SpeedButton9Click();
  rig.dialogs.QueueSaveFileName(std::nullopt); // cancelled: nothing written
  rig.form.SpeedButton11Click();
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  const QString base = QDir(dir.path()).filePath("day1");
  rig.dialogs.QueueSaveFileName(base.toStdString());
  rig.form.SpeedButton11Click();
  ASSERT_EQ(rig.dialogs.FileDialogs().size(), 2u);
  EXPECT_EQ(rig.dialogs.FileDialogs()[1].filter, "qnb|*.qnb");
  EXPECT_TRUE(QFile::exists(base + ".qnb"));
  EXPECT_TRUE(QFile::exists(base + ".csv"));

  // Loading it back charts it; a missing file leaves the chart as it was.
  rig.form.Chart1.BuildChartSeries(4);
  rig.dialogs.QueueOpenFileName((base + ".qnb").toStdString());
  rig.form.SpeedButton2Click();
  EXPECT_EQ(rig.form.Chart1.Data().PointCount(), 300u);
  EXPECT_EQ(rig.form.Chart1.SeriesCount(), 4);
  rig.dialogs.QueueOpenFileName((base + "-missing.qnb").toStdString());
  rig.form.SpeedButton2Click();
  EXPECT_EQ(rig.form.Chart1.Data().PointCount(), 300u);
  EXPECT_FALSE(rig.dialogs.Boxes().empty());
}

} // namespace
} // namespace quillon::test
