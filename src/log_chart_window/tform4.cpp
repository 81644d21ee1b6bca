/*
 * Runs the modal log chart dialog. It lays out the chart and its controls, wires them to the
 * LogChartController, and keeps the chart, the segment and block lists, Save and the statistics
 * window in step with the content the controller holds. Controller signals drive most updates:
 * imageChanged charts new content, listsChanged refills the segment list, and downloadingChanged
 * disables controls while a flow runs. Every change of chart content passes through
 * ChartContentChanged, which picks the limits, rebuilds the records used for statistics and
 * refreshes the statistics window if it is shown. A live mode polls the controller on Timer2 and
 * adds one point per reading.
 */
#include "log_chart_window/tform4.h"

#include "core/box_kind.h"
#include "core/text.h"
#include "logs/log_chart_controller.h"
#include "logs/log_files.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/placement.h"
#include "platform/window_look.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {

namespace {

// PlaceGauge splits the status bar into a fixed-width first panel and a second panel that takes
// the rest and holds the gauge.
constexpr int kStatusBarHeight = 20;
constexpr int kStatusPanel0Width = 400;
// QColor(QRgb) ignores the alpha byte, so these 0xRRGGBB values come out opaque.
constexpr QRgb kGaugeBarColour = 0x008000;
constexpr QRgb kSaveButtonTextColour = 0x0000FF;
constexpr int kFontPixels = 12;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// name with ".csv" in place of its extension (or added when it has none).
std::string CsvNameFor(const std::string& name) {
  const QFileInfo info(Text(name));
  const QString base =
      info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
  return (info.dir().filePath(base) + ".csv").toStdString();
}

// The extension is added only when the name does not already end with it, compared without case;
// "Chart.BMP" stays as it is.
std::string WithExtension(std::string name, const std::string& extension) {
  if (!QString::fromStdString(name).endsWith(Text(extension), Qt::CaseInsensitive))
    name += extension;
  return name;
}

} // namespace

// LayOut runs before Connect, so setChecked and setCurrentIndex during setup fire no handlers;
// UpdateEnabled then applies the initial enable state.
TForm4::TForm4(LogChartController& controller, Dialogs& dialogs, const Clock& clock,
               QWidget* parent)
    : QDialog(parent), controller_(controller), dialogs_(dialogs), clock_(clock) {
  setObjectName("Form4");
  setWindowTitle("Log Chart");
  setModal(true);
  QFont windowFont(look::kFontFamily);
  windowFont.setPixelSize(kFontPixels);
  setFont(windowFont);
  LayOut();
  Connect();
  UpdateEnabled();
}

void TForm4::LayOut() {
  // The chart takes the top 385 px. The group box starts at 388 and is H-20-392 high, so it ends
  // at H-24, four pixels above the status bar.
  setFixedSize(kClientWidth, kClientHeight);
  Chart1.setParent(this);
  Chart1.setGeometry(0, 0, kClientWidth, 385);

  look::Place(GroupBox6, *this, "GroupBox6",
              {4, 388, kClientWidth - 8, kClientHeight - kStatusBarHeight - 392});
  const auto place = [this](QWidget& control, const char* name, QRect where) {
    look::Place(control, GroupBox6, name, where);
  };
  place(Label3, "Label3", {10, 24, 128, 22});
  place(ComboBox2, "ComboBox2", {140, 22, 182, 24});
  place(Label5, "Label5", {10, 56, 128, 22});
  place(ComboBox3, "ComboBox3", {140, 54, 182, 24});
  place(SpeedButton9, "SpeedButton9", {330, 20, 118, 28});
  place(SpeedButton11, "SpeedButton11", {330, 52, 118, 28});
  place(SpeedButton2, "SpeedButton2", {454, 20, 118, 28});
  place(SpeedButton1, "SpeedButton1", {454, 52, 118, 28});
  place(CheckBox1, "CheckBox1", {10, 90, 96, 22});
  place(ComboBox1, "ComboBox1", {140, 89, 90, 24});
  place(RadioGroup1, "RadioGroup1", {580, 14, 150, 82});
  look::Place(RadioButton1, RadioGroup1, "RadioButton1", {8, 22, 140, 22});
  look::Place(RadioButton2, RadioGroup1, "RadioButton2", {8, 50, 140, 22});
  // Set before Connect, so the toggled handler does not run; FormActivate sets the zoom direction
  // itself on each showing.
  RadioButton1.setChecked(true);
  // Beside the live chart controls, where the row has room.
  place(SpeedButton12, "SpeedButton12", {330, 86, 118, 28});
  place(SpeedButton13, "SpeedButton13", {454, 86, 118, 28});
  // Between the live interval box and the statistics button, where the row has room.
  place(SpeedButton14, "SpeedButton14", {236, 86, 88, 28});
  SpeedButton14.setToolTip("Open the log archive: every record synced from the loggers, "
                           "charted, with statistics and reports");
  SpeedButton12.setToolTip("Statistics of everything loaded and of the range on screen: extremes, "
                           "mean, mean kinetic temperature, limits and their excursions, gaps");
  SpeedButton13.setToolTip("Every loaded point at once (Ctrl+0); PgUp and PgDn go back to the "
                           "100-point pages");
  ShowAllShortcut.setObjectName("ShowAllShortcut");

  // Qt::Tool makes the statistics a separate small window that belongs to the dialog and is hidden
  // again in FormClose.
  StatisticsWindow.setParent(this, Qt::Tool);
  StatisticsWindow.setObjectName("StatisticsWindow");
  StatisticsWindow.setWindowTitle("Log Statistics");
  StatisticsWindow.resize(760, 420);
  auto* statisticsLayout = new QVBoxLayout(&StatisticsWindow);
  statisticsLayout->setContentsMargins(6, 6, 6, 6);
  statisticsLayout->addWidget(&Statistics1);
  // Each visibleRangeChanged restarts this single-shot, zero-interval timer, so several range
  // changes in one event-loop pass cause a single recompute.
  visibleStatisticsTimer_.setSingleShot(true);
  visibleStatisticsTimer_.setInterval(0);

  for (QComboBox* box : {&ComboBox2, &ComboBox3})
    box->setPlaceholderText("--");
  // The item order must follow kLiveIntervalsSeconds, because CheckBox1Click turns the current
  // index back into seconds.
  for (const int seconds : kLiveIntervalsSeconds)
    ComboBox1.addItem(QString("%1 Sec").arg(seconds));
  ComboBox1.setCurrentIndex(0);

  // Load and Save start disabled; UpdateEnabled enables them later from loadEnabled_, saveEnabled_
  // and imageCharted_.
  SpeedButton9.setEnabled(false);
  SpeedButton11.setEnabled(false);
  QPalette savePalette = SpeedButton11.palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive})
    savePalette.setColor(group, QPalette::ButtonText, QColor(kSaveButtonTextColour));
  SpeedButton11.setPalette(savePalette);

  look::Adopt(StatusBar1, *this, "StatusBar1");
  look::Adopt(StatusPanel0, StatusBar1, "StatusPanel0");
  StatusPanel0.setFrameStyle(QFrame::Panel | QFrame::Sunken);
  look::Adopt(StatusPanel1, StatusBar1, "StatusPanel1");
  StatusPanel1.setFrameStyle(QFrame::Panel | QFrame::Sunken);
  look::Adopt(CGauge1, StatusPanel1, "CGauge1");
  CGauge1.SetShowsPercent(true);
  CGauge1.SetBarColour(QColor(kGaugeBarColour));
  CGauge1.SetMaximum(100);
  CGauge1.SetProgress(0);
  PlaceGauge();

  Timer2.setObjectName("Timer2");
}

// With a width of 800, panel 0 is 400 px wide, panel 1 is 400 px at x = 400, and the gauge is 396
// by 16 inset 2 px; std::max keeps the widths non-negative on a narrower window.
void TForm4::PlaceGauge() {
  StatusBar1.setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
  StatusPanel0.setGeometry(0, 0, kStatusPanel0Width, kStatusBarHeight);
  // The gauge fills the second panel, whatever is left of the bar.
  const int panelWidth = std::max(0, width() - kStatusPanel0Width);
  StatusPanel1.setGeometry(kStatusPanel0Width, 0, panelWidth, kStatusBarHeight);
  CGauge1.setGeometry(2, 2, std::max(0, panelWidth - 4), kStatusBarHeight - 4);
}

void TForm4::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceGauge();
}

void TForm4::Connect() {
  connect(&SpeedButton9, &QPushButton::clicked, this, [this] { SpeedButton9Click(); });
  connect(&SpeedButton11, &QPushButton::clicked, this, [this] { SpeedButton11Click(); });
  connect(&SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(&SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  // Only the operator's pick reacts: refilling a list from code downloads nothing.
  connect(&ComboBox2, &QComboBox::activated, this, [this](int i) { ComboBox2Select(i); });
  connect(&ComboBox3, &QComboBox::activated, this, [this](int i) { ComboBox3Select(i); });
  connect(&CheckBox1, &QCheckBox::clicked, this, [this](bool on) { CheckBox1Click(on); });
  // A new interval while live mode runs goes through CheckBox1Click(true); the timer is already
  // active, so the series are not rebuilt and the live points stay.
  connect(&ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
    if (Timer2.isActive())
      CheckBox1Click(true);
  });
  connect(&RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
    if (on)
      Chart1.SetZoomDirection(Qt::Horizontal);
  });
  connect(&RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
    if (on)
      Chart1.SetZoomDirection(Qt::Vertical);
  });
  connect(&Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  connect(&SpeedButton12, &QPushButton::clicked, this, [this] { SpeedButton12Click(); });
  connect(&SpeedButton13, &QPushButton::clicked, this, [this] { SpeedButton13Click(); });
  connect(&SpeedButton14, &QPushButton::clicked, this, [this] { emit archiveRequested(); });
  connect(&ShowAllShortcut, &QShortcut::activated, this, [this] { SpeedButton13Click(); });
  // Visible statistics are recomputed only while their window is shown; SpeedButton12Click brings
  // them up to date when it opens.
  connect(&Chart1, &LogChartView::visibleRangeChanged, this, [this] {
    if (StatisticsWindow.isVisible())
      visibleStatisticsTimer_.start();
  });
  connect(&visibleStatisticsTimer_, &QTimer::timeout, this, [this] { UpdateVisibleStatistics(); });

  connect(&controller_, &LogChartController::imageChanged, this, [this] { ChartImage(); });
  connect(&controller_, &LogChartController::listsChanged, this, [this] { FillSegmentList(); });
  // Each new flow resets the colour, maximum and progress before progressChanged updates arrive.
  connect(&controller_, &LogChartController::progressStarted, this, [this](qint64 maximum) {
    CGauge1.SetBarColour(QColor(kGaugeBarColour));
    CGauge1.SetMaximum(maximum);
    CGauge1.SetProgress(0);
  });
  connect(&controller_, &LogChartController::progressChanged, this,
          [this](qint64 done, qint64 maximum) {
            CGauge1.SetMaximum(maximum);
            CGauge1.SetProgress(done);
          });
  connect(&controller_, &LogChartController::logStateText, this,
          [this](const QString& text) { StatusPanel0.setText(text); });
  connect(&controller_, &LogChartController::downloadingChanged, this,
          [this](bool running) { SetDownloading(running); });
}

void TForm4::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Once per showing: a message box re-activates the window, which must not empty the chart.
  if (!event->spontaneous())
    FormActivate();
}

// With no image held, empty series are built for the linked device's model and nothing counts as
// charted, which keeps Save disabled and clears the list selections.
void TForm4::FormActivate() {
  // The image outlives the window: show it again, so the chart, the lists and Save agree.
  if (controller_.ImageLength() > 0) {
    ChartImage();
  } else {
    Chart1.BuildChartSeries(ChartSeriesCountFor(controller_.DeviceType()));
    imageCharted_ = false;
    ChartContentChanged();
    ShowImageInLists();
  }
  // A failed link check leaves loadEnabled_ as it was, so Load stays enabled once a check has
  // passed.
  if (controller_.CheckHostLink()) {
    StatusPanel0.setText(QString::fromStdString(LogStateText(controller_.LogRunning())));
    loadEnabled_ = true;
  }
  // Each showing zooms horizontally; the radio buttons say so too.
  RadioButton1.setChecked(true);
  Chart1.SetZoomDirection(Qt::Horizontal);
  UpdateEnabled();
}

// accept and reject both end here, so every way of closing runs FormClose before the dialog hides.
void TForm4::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TForm4::FormClose() {
  StatisticsWindow.hide();
  // setChecked emits no clicked, so CheckBox1Click does not run, and the timer is stopped
  // directly.
  CheckBox1.setChecked(false);
  Timer2.stop();
  if (downloading_)
    controller_.CancelDownload();
}

void TForm4::SetDownloading(bool running) {
  downloading_ = running;
  // A flow that ended without new content leaves the lists on the block still charted.
  if (!running)
    ShowImageInLists();
  UpdateEnabled();
}

// Load needs a checked link, and Save needs a loaded record or file as well as charted content.
// Both, and the list, file and live controls, are disabled while a download runs.
void TForm4::UpdateEnabled() {
  const bool idle = !downloading_;
  SpeedButton9.setEnabled(loadEnabled_ && idle);
  SpeedButton11.setEnabled(saveEnabled_ && imageCharted_ && idle);
  for (QWidget* control : std::initializer_list<QWidget*>{&ComboBox2, &ComboBox3, &SpeedButton2,
                                                          &SpeedButton1, &CheckBox1, &ComboBox1})
    control->setEnabled(idle);
}

// ---- log records ------------------------------------------------------------------------

void TForm4::SpeedButton9Click() {
  if (downloading_)
    return;
  const LogFlowResult result = controller_.LoadRecord();
  // The listed ends leave Save as it was; every other end, including values not listed, enables
  // Save.
  switch (result.end) {
  case LogFlowEnd::Declined:
  case LogFlowEnd::NotStopped:
  case LogFlowEnd::StopUnknown:
  case LogFlowEnd::Busy:
  case LogFlowEnd::Cancelled:
    break;
  default:
    saveEnabled_ = true;
    break;
  }
  UpdateEnabled();
}

// The first segment is selected and its blocks are listed; the block box then selects an entry
// only if it is the block now charted.
void TForm4::FillSegmentList() {
  ComboBox2.clear();
  for (const SegmentEntry& entry : controller_.SegmentEntries())
    ComboBox2.addItem(Text(entry.text), entry.segment);
  ComboBox2.setCurrentIndex(ComboBox2.count() > 0 ? 0 : -1);
  FillBlockList(ComboBox2.count() > 0 ? ComboBox2.itemData(0).toInt() : -1);
}

// listedSegment_ remembers which segment the block list was filled for; -1 leaves the list empty
// and blocks ComboBox3Select.
void TForm4::FillBlockList(int segment) {
  listedSegment_ = segment;
  ComboBox3.clear();
  if (segment >= 0) {
    for (const BlockEntry& entry : controller_.BlockEntries(segment))
      ComboBox3.addItem(Text(entry.text), entry.block);
  }
  ComboBox3.setCurrentIndex(ChartedBlockIndex());
}

// Gives the index of the charted block in the block list, or -1 when nothing from a block is
// charted or the list belongs to another segment.
int TForm4::ChartedBlockIndex() const {
  const std::optional<ImageBlock>& source = controller_.ImageSource();
  if (!imageCharted_ || !source || source->segment != listedSegment_)
    return -1;
  // The entry must also carry the stamp the block had when it was downloaded.
  const int index = ComboBox3.findData(source->block);
  return index >= 0 && ComboBox3.itemText(index) == Text(source->text) ? index : -1;
}

// Selects the charted block's segment and block. Otherwise both selections are cleared and the
// block list is emptied.
void TForm4::ShowImageInLists() {
  const std::optional<ImageBlock>& source = controller_.ImageSource();
  const int segmentIndex = imageCharted_ && source ? ComboBox2.findData(source->segment) : -1;
  ComboBox2.setCurrentIndex(segmentIndex);
  FillBlockList(segmentIndex >= 0 ? source->segment : -1);
}

void TForm4::ComboBox2Select(int index) {
  if (index < 0 || index >= ComboBox2.count())
    return;
  FillBlockList(ComboBox2.itemData(index).toInt());
}

void TForm4::ComboBox3Select(int index) {
  // No second download starts while one runs, and an empty block list (listedSegment_ below 0)
  // downloads nothing.
  if (downloading_ || index < 0 || index >= ComboBox3.count() || listedSegment_ < 0)
    return;
  // The block list belongs to the segment it was filled for, whatever the segment box shows.
  controller_.DownloadBlock(listedSegment_, ComboBox3.itemData(index).toInt());
}

void TForm4::ChartImage() {
  // New content replaces whatever the chart showed, live points included.
  if (Timer2.isActive()) {
    CheckBox1.setChecked(false);
    Timer2.stop();
  }
  // The series follow the device type of the image, which may differ from the linked device used
  // in live mode.
  const int count = ChartSeriesCountFor(controller_.ImageDeviceType());
  Chart1.BuildChartSeries(count);
  const LogWalkEnd end =
      Chart1.Data().LoadRecords(controller_.ImageContent(), count, sampleValues_);
  // An end-of-file length reported by the walk is written to the controller's trace.
  if (end.eofLength)
    controller_.Trace(EofTraceLine(*end.eofLength));
  Chart1.ShowData();
  // imageCharted_ must be set before ChartContentChanged and ShowImageInLists, since both read it.
  imageCharted_ = true;
  ChartContentChanged();
  ShowImageInLists();
  UpdateEnabled();
}

// ---- files ------------------------------------------------------------------------------

void TForm4::SpeedButton11Click() {
  // Live points or empty content are not saved; the check matches the imageCharted_ condition that
  // enables Save.
  if (!imageCharted_ || controller_.ImageLength() == 0) {
    ShowFailure(kSaveLogCaption,
                "The chart shows no log data to save. Load a record or a log file first.");
    return;
  }
  // Content from a download is saved as a raw file plus a CSV beside it with the same base name;
  // other content is saved as CSV only.
  if (controller_.LogDownloaded()) {
    const auto chosen = dialogs_.SaveFileName("qnb|*.qnb", "qnb", lastRawName_);
    if (!chosen)
      return;
    lastRawName_ = LogChartController::RawFileName(*chosen);
    lastCsvName_ = CsvNameFor(lastRawName_);
    // One set: a CSV that cannot be written keeps the raw file from replacing the old one.
    controller_.SaveRawAndCsv(lastRawName_, lastCsvName_);
    return;
  }
  const auto chosen = dialogs_.SaveFileName("csv|*.csv", "csv", lastCsvName_);
  if (!chosen)
    return;
  lastCsvName_ = WithExtension(*chosen, ".csv");
  controller_.SaveCsvFile(lastCsvName_);
}

void TForm4::SpeedButton2Click() {
  if (downloading_)
    return;
  const auto chosen = dialogs_.OpenFileName("qnb|*.qnb", "qnb");
  if (!chosen)
    return;
  controller_.LoadRawFile(*chosen);
}

// The picture is taken from the chart as it is drawn now, live points included.
void TForm4::SpeedButton1Click() {
  const auto chosen = dialogs_.SaveFileName("bmp|*.bmp", "bmp", lastPictureName_);
  if (!chosen)
    return;
  const std::string path = WithExtension(*chosen, ".bmp");
  lastPictureName_ = path;
  const std::string failure = SaveChartPicture(path);
  if (!failure.empty())
    ShowFailure("Save Chart to BMP", failure);
}

// Returns an empty string on success, or the message to show. The image is encoded into memory
// first, so a failed encoding writes nothing to the path.
std::string TForm4::SaveChartPicture(const std::string& path) {
  // A grab of the widget keeps the fast drawing of the lines; 24 bits as a bitmap viewer expects.
  const QImage picture = Chart1.Picture().convertToFormat(QImage::Format_RGB888);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "BMP"))
    return "Could not write the chart picture to " + path + ".";
  if (const auto error = WriteWholeFile(
          path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
    return "Could not write " + path + ": " + *error;
  return {};
}

// ---- limits and statistics ------------------------------------------------------------

void TForm4::SetFileLimits(std::vector<Limit> limits) {
  // File limits are kept even while content from a logger is charted; ChartContentChanged uses
  // them only for other content.
  fileLimits_ = std::move(limits);
  ChartContentChanged();
}

void TForm4::ChartContentChanged() {
  // Only what came from the logger is held to its output rules: a file may be another logger's.
  const bool fromLogger =
      (imageCharted_ && controller_.ImageSource()) || (!imageCharted_ && livePointCount_ > 0);
  std::vector<Limit> limits = fileLimits_;
  if (fromLogger) {
    const std::optional<OutputRules> rules = controller_.IdentifiedOutputRules();
    limits = rules ? LimitsOfOutputRules(*rules, Chart1.SeriesCount() == 5) : std::vector<Limit>{};
  }
  Chart1.SetLimits(std::move(limits));
  // chartRecords_ is rebuilt on every content change; both statistics scopes are computed from it.
  chartRecords_ = RecordsOfChart(Chart1.Data());
  if (StatisticsWindow.isVisible()) {
    UpdateLoadedStatistics();
    UpdateVisibleStatistics();
  }
}

// Only the limits are set; every other option keeps its default.
StatisticsOptions TForm4::Options() const {
  StatisticsOptions options;
  options.limits = Chart1.Limits();
  return options;
}

void TForm4::UpdateLoadedStatistics() {
  Statistics1.Show(StatisticsPanel::Scope::Loaded,
                   ComputeStatistics(chartRecords_.records, Options()));
}

void TForm4::UpdateVisibleStatistics() {
  const auto visible = Chart1.VisiblePoints();
  // Nothing visible gives an empty range, and the visible page then shows no records.
  const RecordRange range =
      visible ? RecordsOfPoints(chartRecords_, visible->first, visible->second) : RecordRange{};
  Statistics1.Show(StatisticsPanel::Scope::Visible,
                   ComputeStatistics(chartRecords_.records, range, Options()));
}

void TForm4::SpeedButton12Click() {
  // Both scopes are computed before the window is shown, so it opens with current numbers.
  UpdateLoadedStatistics();
  UpdateVisibleStatistics();
  StatisticsWindow.show();
  StatisticsWindow.raise();
}

void TForm4::SpeedButton13Click() {
  Chart1.ShowAll();
}

void TForm4::ShowFailure(const std::string& caption, const std::string& text) {
  dialogs_.ShowMessage(BoxKind::Error, caption, text);
}

// ---- live chart -------------------------------------------------------------------------

void TForm4::CheckBox1Click(bool checked) {
  if (!checked) {
    Timer2.stop();
    return;
  }
  // The index is clamped to the table, so an empty selection (-1) uses the first interval; seconds
  // become milliseconds for QTimer.
  const int index =
      std::clamp(ComboBox1.currentIndex(), 0, static_cast<int>(kLiveIntervalsSeconds.size()) - 1);
  Timer2.setInterval(kLiveIntervalsSeconds[static_cast<std::size_t>(index)] * 1000);
  // Only entering live mode rebuilds the series and clears the chart; a repeat call while running
  // just changes the interval, and start restarts the timer.
  if (!Timer2.isActive()) {
    // Live readings come from the linked logger, so the series follow its model.
    Chart1.BuildChartSeries(ChartSeriesCountFor(controller_.DeviceType()));
    livePointCount_ = 0;
    imageCharted_ = false;
    ChartContentChanged();
    ShowImageInLists();
    UpdateEnabled();
  }
  Timer2.start();
}

void TForm4::Timer2Timer() {
  // A tick that comes while the last one waits for its reply is dropped, not stacked.
  if (liveTickRunning_)
    return;
  liveTickRunning_ = true;
  // Busy while a download holds the link: then nothing is sent and no point is plotted.
  if (const std::optional<LiveReadings> reading = controller_.TakeLiveReading()) {
    // If live mode ended while the reading was awaited, for example through a close or new image,
    // the reading is dropped.
    if (Timer2.isActive()) {
      const LiveReadings& live = *reading;
      // sampleValues_ is shared with ChartImage, which passes it to LoadRecords.
      sampleValues_.temperatureC = static_cast<float>(live.temperatureC);
      sampleValues_.temperatureF = static_cast<float>(live.temperatureF);
      sampleValues_.humidity = static_cast<float>(live.humidity);
      sampleValues_.dewPoint = static_cast<float>(live.dewPoint);
      sampleValues_.illuminance = static_cast<float>(live.illuminance);
      Chart1.Data().AddLivePoint(sampleValues_, clock_.Now());
      ++livePointCount_;
      Chart1.ShowLivePoint();
      // Each point refreshes the limits and statistics; livePointCount_ above zero makes the
      // content count as from a logger.
      ChartContentChanged();
    }
  }
  liveTickRunning_ = false;
}

} // namespace quillon

#include "log_chart_window/moc_tform4.cpp"
