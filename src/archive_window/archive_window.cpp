/*
 * A Qt top-level window over ArchiveController. It holds a logger table, From and To edits with
 * presets, a chart with statistics, a series and limits grid, an audit trail tab, and the export,
 * report, sign and sync actions. Choosing a new logger loads its last 7 days. Load then refreshes
 * the audit trail, chart, statistics and message line. Panning or zooming the chart restarts a
 * zero-delay timer that recomputes the statistics of the visible part. When opened, the window
 * re-parents itself to the active modal dialog so it stays usable above it, and it returns to
 * home_ when that dialog hides.
 */
#include "archive_window/archive_window.h"

#include "archive_look.h"
#include "logs/block_archiver.h"
#include "report/report.h"
#include "platform/dialogs.h"
#include "platform/window_look.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTimeZone>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace quillon {

namespace {

constexpr int kChartFontPixels = 11;
const char* const kCaption = "Log Archive";

// Logger times carry no zone: they are shown and edited as they were written.
QDateTime ToDateTime(LoggerSeconds seconds) {
  // Logger seconds are shown as UTC so that Qt applies no zone shift. PlotKey is the chart's key,
  // which FromDateTime reverses with LoggerSecondsOfKey.
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(PlotKey(seconds)), QTimeZone::utc());
}

LoggerSeconds FromDateTime(const QDateTime& time) {
  return LoggerSecondsOfKey(static_cast<double>(time.toSecsSinceEpoch()));
}

QString TimeText(const std::optional<LoggerSeconds>& time) {
  if (!time)
    return "-";
  QString text = QString::fromStdString(IsoTimeText(*time));
  // Puts a space at index 10, between the date and the time of the ISO text.
  text[10] = ' ';
  return text;
}

void SetCell(QTableWidget& table, int row, int column, const QString& text) {
  auto* item = new QTableWidgetItem(text); // owned by the table
  // Cells can be selected but not edited.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  table.setItem(row, column, item);
}

} // namespace

ArchiveWindow::ArchiveWindow(ArchiveController& controller, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), Chart(new QCustomPlot(this)), controller_(controller),
      dialogs_(dialogs), home_(parent) {
  setObjectName("ArchiveWindow");
  setWindowTitle(kCaption);
  LayOut();
  connect(&Loggers, &QTableWidget::itemSelectionChanged, this, [this] { LoggerSelected(); });
  const std::pair<QPushButton*, ArchiveController::Preset> presets[] = {
      {&Last24HoursButton, ArchiveController::Preset::Last24Hours},
      {&Last7DaysButton, ArchiveController::Preset::Last7Days},
      {&Last30DaysButton, ArchiveController::Preset::Last30Days},
      {&AllButton, ArchiveController::Preset::All}};
  for (const auto& [button, preset] : presets)
    connect(button, &QPushButton::clicked, this, [this, p = preset] { PresetClick(p); });
  connect(&ShowButton, &QPushButton::clicked, this, [this] { ShowClick(); });
  connect(&ExportCsvButton, &QPushButton::clicked, this, [this] { ExportCsvClick(); });
  connect(&ReportButton, &QPushButton::clicked, this, [this] { ReportClick(); });
  connect(&ReportOptions, &ReportDialog::chosen, this,
          [this](const SeriesChoice& choice) { ReportChosen(choice); });
  connect(&ReportOptions, &ReportDialog::signChosen, this,
          [this](const ReportSigner& signer) { SignChosen(signer); });
  connect(&SeriesLimits, &SeriesLimitsGrid::edited, this, [this] { SeriesLimitsEdited(); });
  SeriesLimits.Show(controller_.Choice());
  connect(&SyncButton, &QPushButton::clicked, this, [this] { SyncClick(); });
  connect(&CancelButton, &QPushButton::clicked, this, [this] { CancelClick(); });
  // The check captures only the location and calls the static VerifyAuditAt. That opens its own
  // read-only archive, independent of the controller's.
  AuditTrail.SetCheck([location = controller_.Location()] {
    auto check = ArchiveController::VerifyAuditAt(location);
    return check ? AuditCheckOutcome{*check, {}} : AuditCheckOutcome{std::nullopt, check.error()};
  });
  // A single-shot timer with a zero interval merges the many rangeChanged signals of one drag or
  // wheel turn into one statistics update, run once pending events are processed.
  visibleStatisticsTimer_.setSingleShot(true);
  visibleStatisticsTimer_.setInterval(0);
  connect(&visibleStatisticsTimer_, &QTimer::timeout, this, [this] { UpdateVisibleStatistics(); });
  connect(Chart->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          [this] { visibleStatisticsTimer_.start(); });
  UpdateEnabled();
}

ArchiveWindow::~ArchiveWindow() = default;

void ArchiveWindow::LayOut() {
  look::SetBackground(*this, look::kMenu);
  setFont(look::PixelFont(kArchiveFontPixels));
  resize(1360, 800);

  Loggers.setObjectName("Loggers");
  Loggers.setColumnCount(7);
  Loggers.setHorizontalHeaderLabels(
      {"Model", "MAC", "Location", "First record", "Last record", "Records", "Logger clock"});
  Loggers.horizontalHeaderItem(6)->setToolTip(
      "How far the logger's clock was off the PC's at its latest download that read it; the "
      "records' times are the logger's clock");
  Loggers.verticalHeader()->hide();
  Loggers.setSelectionBehavior(QAbstractItemView::SelectRows);
  Loggers.setSelectionMode(QAbstractItemView::SingleSelection);
  Loggers.setEditTriggers(QAbstractItemView::NoEditTriggers);
  Loggers.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  Loggers.horizontalHeader()->setStretchLastSection(true);
  Loggers.setToolTip("The loggers in the archive; choose one to see its records");

  for (QDateTimeEdit* edit : {&FromEdit, &ToEdit}) {
    // UTC, matching ToDateTime and FromDateTime, so that the edits show logger time unchanged.
    edit->setTimeSpec(Qt::UTC);
    // Seconds shown: the range is exactly what the edits say, also after a preset.
    edit->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
    edit->setCalendarPopup(true);
  }
  FromEdit.setObjectName("FromEdit");
  ToEdit.setObjectName("ToEdit");
  FromEdit.setToolTip("First record time of the range, on the logger's clock");
  ToEdit.setToolTip("Last record time of the range, on the logger's clock");
  Last24HoursButton.setToolTip("The 24 hours up to the logger's newest archived record");
  Last7DaysButton.setToolTip("The 7 days up to the logger's newest archived record");
  Last30DaysButton.setToolTip("The 30 days up to the logger's newest archived record");
  AllButton.setToolTip("Every archived record of the logger");
  ShowButton.setToolTip("Chart the range from From to To");

  Chart->setObjectName("Chart");
  Chart->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  // A year of records is millions of line segments: smoothing them costs more than a redraw may.
  Chart->setNotAntialiasedElements(QCP::aePlottables);
  Chart->setNoAntialiasingOnDrag(true);
  // Dragging and zooming act only on the time axis.
  Chart->axisRect()->setRangeDrag(Qt::Horizontal);
  Chart->axisRect()->setRangeZoom(Qt::Horizontal);
  Chart->setToolTip("Drag to pan, wheel to zoom; grey bands are gaps in the record");
  const QFont chartFont = look::PixelFont(kChartFontPixels);
  for (QCPAxis* axis : {Chart->xAxis, Chart->yAxis, Chart->yAxis2}) {
    axis->setTickLabelFont(chartFont);
    axis->setLabelFont(chartFont);
  }
  Chart->legend->setFont(chartFont);
  Chart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

  Statistics1.setObjectName("Statistics1");
  ExportCsvButton.setToolTip("Save the records of the range as CSV");
  IsoCheckBox.setToolTip("One ISO 8601 date-time column with the PC's UTC offset at the download "
                         "instead of the Date and Time columns");
  ReportButton.setToolTip("Save a PDF report of the range: summary, limits and excursions, gaps, "
                          "chart and the SHA-256 of the raw blocks");
  SyncButton.setToolTip("Store in the archive what it lacks of the linked logger's log");
  SyncProgress.setObjectName("SyncProgress");
  SyncProgress.setVisible(false);
  CancelButton.setVisible(false);
  Message.setObjectName("Message");
  Message.setTextFormat(Qt::PlainText);
  Message.setWordWrap(true);

  auto* range = new QHBoxLayout;
  range->addWidget(new QLabel("From"));
  range->addWidget(&FromEdit);
  range->addWidget(new QLabel("To"));
  range->addWidget(&ToEdit);
  range->addWidget(&ShowButton);
  range->addSpacing(16);
  for (QPushButton* preset : {&Last24HoursButton, &Last7DaysButton, &Last30DaysButton, &AllButton})
    range->addWidget(preset);
  range->addStretch(1);

  auto* actions = new QHBoxLayout;
  actions->addWidget(&ExportCsvButton);
  actions->addWidget(&IsoCheckBox);
  actions->addWidget(&ReportButton);
  actions->addSpacing(16);
  actions->addWidget(&SyncButton);
  actions->addWidget(&SyncProgress);
  actions->addWidget(&CancelButton);
  actions->addWidget(&Message, 1);

  auto* lower = new QSplitter(Qt::Horizontal);
  auto* choices = new QGroupBox("Series and limits");
  auto* choicesLayout = new QVBoxLayout(choices);
  choicesLayout->setContentsMargins(6, 4, 6, 4);
  choicesLayout->addWidget(&SeriesLimits);
  auto* side = new QWidget;
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->addWidget(choices);
  sideLayout->addWidget(&Statistics1, 1);
  lower->addWidget(Chart);
  lower->addWidget(side);
  lower->setStretchFactor(0, 3);
  lower->setStretchFactor(1, 2);
  lower->setSizes({580, 760});
  Tabs = new QTabWidget;
  Tabs->setObjectName("Tabs");
  Tabs->addTab(lower, "Records");
  Tabs->addTab(&AuditTrail, "Audit trail");
  AuditTrail.ShowNothing("Choose a logger to see its audit trail.", false);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(&Loggers);
  split->addWidget(Tabs);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 4);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(range);
  layout->addWidget(split, 1);
  layout->addLayout(actions);
}

// Shows the error in the message line and returns false, so callers can skip refilling the table.
bool ArchiveWindow::ReadLoggers() {
  if (const auto error = controller_.RefreshLoggers()) {
    Tell(QString::fromStdString("The archive " + controller_.Location() +
                                " could not be read: " + *error),
         true);
    return false;
  }
  return true;
}

// With no modal dialog up, the window goes back to home_. A modal dialog that is neither this
// window nor one of its children becomes its owner, so the window can still be used while that
// dialog is modal.
void ArchiveWindow::BelongToOpener() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr)
    BelongTo(home_);
  else if (modal != this && !isAncestorOf(modal)) // not its own report dialog
    BelongTo(modal);
}

// The filter is kept only on owners other than home_ and is removed from the old owner first. The
// geometry is restored after setParent so that the window reappears in the same place.
void ArchiveWindow::BelongTo(QWidget* owner) {
  if (owner == parentWidget())
    return;
  if (parentWidget() != nullptr && parentWidget() != home_)
    parentWidget()->removeEventFilter(this);
  const QRect place = geometry();
  setParent(owner, windowFlags()); // hides the window
  setGeometry(place);
  if (owner != nullptr && owner != home_)
    owner->installEventFilter(this);
}

bool ArchiveWindow::eventFilter(QObject* watched, QEvent* event) {
  // When a foreign owner hides, the window returns to home_. It is shown again if it is meant to
  // be open, because setParent hid it.
  if (watched == parentWidget() && watched != home_ && event->type() == QEvent::Hide) {
    BelongTo(home_);
    if (open_)
      show();
  }
  return QWidget::eventFilter(watched, event);
}

// Opening an already visible window only redraws, since the limits may have changed. A fresh open
// rereads the loggers, refills the table, selects the limits owner's row and loads its last 7
// days.
void ArchiveWindow::Open() {
  const bool wasOpen = isVisible();
  BelongToOpener();
  open_ = true;
  if (wasOpen) {
    // Open beside the others: the range stays, the limits may have come with a new link.
    if (controller_.Loaded())
      Redraw();
    show();
    raise();
    activateWindow();
    return;
  }
  const bool read = ReadLoggers();
  {
    // With signals blocked, neither the clearing, the row 0 chosen by FillLoggers nor the owner's
    // selection triggers a load. The single load comes from PresetClick below.
    const QSignalBlocker quiet(Loggers); // one load below, for the logger chosen
    Loggers.clearSelection();
    Loggers.setCurrentCell(-1, -1);
    FillLoggers();
    const auto& loggers = controller_.Loggers();
    for (std::size_t row = 0; row < loggers.size(); ++row)
      if (controller_.LimitsOwner() && loggers[row].mac == *controller_.LimitsOwner())
        Loggers.selectRow(static_cast<int>(row));
  }
  // A failed read already left its error in the message line, so nothing is loaded then.
  if (read && controller_.Loggers().empty()) {
    const QString empty = "The archive is empty: \"Sync now\" stores the linked logger's log in it.";
    Tell(empty, false);
    ShowChartNote(empty);
  } else if (read) {
    PresetClick(ArchiveController::Preset::Last7Days);
  }
  UpdateEnabled();
  show();
  raise();
  activateWindow();
}

void ArchiveWindow::OpenLogger(const std::string& mac) {
  // A visible window would skip reading the loggers in Open, so the list is refreshed here first.
  if (isVisible())
    RefreshLoggers();
  Open();
  const auto& loggers = controller_.Loggers();
  for (std::size_t row = 0; row < loggers.size(); ++row)
    if (loggers[row].mac == mac)
      Loggers.selectRow(static_cast<int>(row)); // shows its last 7 days
}

void ArchiveWindow::ShowChartNote(const QString& text) {
  // The graphs and items are cleared first so the note stands alone, centred at ratio 0.5, 0.5 of
  // the axis rect.
  Chart->clearGraphs();
  Chart->clearItems();
  Chart->legend->setVisible(false);
  auto* note = new QCPItemText(Chart); // owned by the chart
  note->setObjectName("ChartNote");
  note->position->setType(QCPItemPosition::ptAxisRectRatio);
  note->position->setCoords(0.5, 0.5);
  note->setPositionAlignment(Qt::AlignCenter);
  note->setText(text);
  note->setFont(look::PixelFont(kArchiveFontPixels));
  Chart->replot();
}

void ArchiveWindow::FillLoggers() {
  const auto& loggers = controller_.Loggers();
  // Row n shows controller_.Loggers()[n]. SelectedMac and PresetClick rely on this match between
  // rows and entries.
  Loggers.setRowCount(static_cast<int>(loggers.size()));
  for (int row = 0; row < static_cast<int>(loggers.size()); ++row) {
    const archive::LoggerSummary& l = loggers[static_cast<std::size_t>(row)];
    SetCell(Loggers, row, 0, QString::fromStdString(archive::ModelWords(l)));
    SetCell(Loggers, row, 1, QString::fromStdString(l.mac));
    SetCell(Loggers, row, 2, QString::fromStdString(l.location));
    SetCell(Loggers, row, 3, TimeText(l.firstRecord));
    SetCell(Loggers, row, 4, TimeText(l.lastRecord));
    SetCell(Loggers, row, 5, QString::number(l.recordCount));
    SetCell(Loggers, row, 6,
            l.clockOffsetSeconds ? QString::fromStdString(ClockOffsetText(*l.clockOffsetSeconds))
                                 : QString("not measured"));
  }
  // Chooses the first row when none is current. Unless signals are blocked, this triggers
  // LoggerSelected and so a load.
  if (!loggers.empty() && Loggers.currentRow() < 0)
    Loggers.selectRow(0);
  UpdateEnabled();
}

// Returns an empty string when no row is current or the row is out of range. Callers treat empty
// as "no logger chosen".
std::string ArchiveWindow::SelectedMac() const {
  const int row = Loggers.currentRow();
  const auto& loggers = controller_.Loggers();
  if (row < 0 || row >= static_cast<int>(loggers.size()))
    return {};
  return loggers[static_cast<std::size_t>(row)].mac;
}

void ArchiveWindow::LoggerSelected() {
  const std::string mac = SelectedMac();
  // Another logger chosen shows its last 7 days; the one shown keeps its range.
  if (!mac.empty() && controller_.ShownMac() != mac)
    PresetClick(ArchiveController::Preset::Last7Days);
  UpdateEnabled();
}

// The edits are set to the preset's bounds so that they say what is loaded. An absent bound leaves
// its edit unchanged, and Load receives it as an open side.
void ArchiveWindow::PresetClick(ArchiveController::Preset preset) {
  const int row = Loggers.currentRow();
  const auto& loggers = controller_.Loggers();
  if (row < 0 || row >= static_cast<int>(loggers.size()))
    return;
  const archive::TimeRange range =
      ArchiveController::PresetRange(loggers[static_cast<std::size_t>(row)], preset);
  if (range.from)
    FromEdit.setDateTime(ToDateTime(*range.from));
  if (range.to)
    ToEdit.setDateTime(ToDateTime(*range.to));
  Load(range);
}

void ArchiveWindow::ShowClick() {
  const LoggerSeconds from = FromDateTime(FromEdit.dateTime());
  const LoggerSeconds to = FromDateTime(ToEdit.dateTime());
  // Equal bounds are allowed and show a single instant.
  if (from > to) {
    Tell("From is later than To: nothing to show.", true);
    return;
  }
  Load({from, to});
}

void ArchiveWindow::Load(const archive::TimeRange& range) {
  const std::string mac = SelectedMac();
  if (mac.empty())
    return;
  // On failure, the chart and statistics keep their previous content, while the message and audit
  // trail report the error.
  if (const auto error = controller_.Load(mac, range)) {
    Tell(QString::fromStdString("The records could not be read: " + *error), true);
    AuditTrail.ShowNothing("The records could not be read, nor their audit trail.", true);
    UpdateEnabled();
    return;
  }
  FillAuditTrail();
  ShowRangePlot(*Chart, controller_.Plot());
  Chart->replot();
  Statistics1.Show(StatisticsPanel::Scope::Loaded, controller_.RangeStatistics());
  SeriesLimits.ShowRuleLimits(controller_.LimitsOfShown());
  UpdateVisibleStatistics();
  const Statistics& s = controller_.RangeStatistics();
  Tell(s.records == 0 ? QString("No records of %1 in this range.").arg(QString::fromStdString(mac))
                      : QString("%1 records of %2 from %3 to %4, %5 gap(s)")
                            .arg(s.records)
                            .arg(QString::fromStdString(mac), TimeText(s.from), TimeText(s.to))
                            .arg(s.gaps.gaps.size()),
       false);
  UpdateEnabled();
}

void ArchiveWindow::FillAuditTrail() {
  // A missing bound is described as "the start" or "now".
  const auto events = controller_.AuditOfShown();
  if (!events) {
    AuditTrail.ShowNothing(
        QString::fromStdString("The audit trail could not be read: " + events.error()), true);
    return;
  }
  const archive::TimeRange range = controller_.ShownRange().value_or(archive::TimeRange{});
  const QString scope = QString("%1 from %2 to %3 (the range read as UTC)")
                            .arg(QString::fromStdString(controller_.ShownMac().value_or("")),
                                 range.from ? TimeText(range.from) : QString("the start"),
                                 range.to ? TimeText(range.to) : QString("now"));
  AuditTrail.ShowEvents(*events, scope);
}

void ArchiveWindow::Redraw() {
  // ShowRangePlot may set its own axis range, so the operator's panned view is saved and restored.
  const QCPRange view = Chart->xAxis->range();
  ShowRangePlot(*Chart, controller_.Plot());
  Chart->xAxis->setRange(view);
  Chart->replot();
  Statistics1.Show(StatisticsPanel::Scope::Loaded, controller_.RangeStatistics());
  SeriesLimits.ShowRuleLimits(controller_.LimitsOfShown());
  UpdateVisibleStatistics();
}

void ArchiveWindow::SeriesLimitsEdited() {
  const SeriesLimitsGrid::Reading reading = SeriesLimits.Read();
  // An unreadable grid leaves the controller's choice unchanged.
  if (!reading.choice) {
    Tell(QString::fromStdString(reading.error + " The chart keeps the limits it had."), true);
    return;
  }
  controller_.SetChoice(*reading.choice);
  if (controller_.Loaded())
    Redraw();
}

void ArchiveWindow::UpdateVisibleStatistics() {
  if (!controller_.Loaded())
    return;
  // Only whole seconds inside the visible axis count. Example: lower 100.4 and upper 200.7 give
  // 101 to 200.
  const QCPRange shown = Chart->xAxis->range();
  Statistics1.Show(StatisticsPanel::Scope::Visible,
                   controller_.StatisticsBetween(LoggerSecondsOfKey(std::ceil(shown.lower)),
                                                 LoggerSecondsOfKey(std::floor(shown.upper))));
}

void ArchiveWindow::ExportCsvClick() {
  const auto path = dialogs_.SaveFileName("csv|*.csv", "*.csv", lastFile_);
  if (!path)
    return;
  // Remembered as the starting point for the next file dialog.
  lastFile_ = *path;
  if (const auto error = controller_.ExportCsv(*path, IsoCheckBox.isChecked())) {
    dialogs_.ShowMessage(BoxKind::Error, kCaption, "The CSV was not written: " + *error);
    Tell(QString::fromStdString("The CSV was not written: " + *error), true);
    return;
  }
  Tell(QString::fromStdString("Saved " + *path), false);
}

void ArchiveWindow::ReportClick() {
  if (!controller_.Loaded())
    return;
  ReportOptions.Begin(controller_.Choice(), controller_.LimitsOfShown());
}

void ArchiveWindow::ReportChosen(const SeriesChoice& choice) {
  const auto path = dialogs_.SaveFileName("pdf|*.pdf", "*.pdf", lastFile_);
  if (!path)
    return;
  lastFile_ = *path;
  const QDateTime now = QDateTime::currentDateTime();
  // Local time carrying its own UTC offset in ISO form, for example "...+02:00".
  const std::string madeAt =
      now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
  // "name version", which ActorOfProgram splits back at the last space.
  const std::string program = QCoreApplication::applicationName().toStdString() + " " +
                              QCoreApplication::applicationVersion().toStdString();
  if (const auto error = controller_.ExportReport(*path, program, madeAt, choice)) {
    dialogs_.ShowMessage(BoxKind::Error, kCaption, "Report PDF: " + *error);
    Tell(QString::fromStdString("Report PDF: " + *error), true);
    return;
  }
  Tell(QString::fromStdString("Saved " + *path), false);
}

void ArchiveWindow::SignChosen(const ReportSigner& signer) {
  const auto path = dialogs_.OpenFileName("pdf|*.pdf", "*.pdf");
  if (!path)
    return;
  const std::string program = QCoreApplication::applicationName().toStdString() + " " +
                              QCoreApplication::applicationVersion().toStdString();
  const auto done = controller_.SignReport(*path, signer, program);
  if (!done) {
    dialogs_.ShowMessage(BoxKind::Error, kCaption, "Not signed: " + done.error());
    Tell(QString::fromStdString("Not signed: " + done.error()), true);
    return;
  }
  // The signed file's path becomes the starting point for the next dialog.
  lastFile_ = done->path;
  Tell(QString::fromStdString("Signed (signature " + std::to_string(done->signature) +
                              "): saved " + done->path),
       false);
}

void ArchiveWindow::ConnectSync(BlockArchiver& archiver) {
  sync_ = &archiver;
  connect(&archiver, &BlockArchiver::syncProgress, this, [this](qint64 done, qint64 total) {
    // Progress is scaled to 0..1000, the bar's range. Example: 3 of 8 gives 375. A total of 0
    // shows 0.
    SyncProgress.setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
  });
  UpdateEnabled();
}

void ArchiveWindow::SyncClick() {
  if (sync_ == nullptr || sync_->Syncing())
    return;
  if (!sync_->LoggerLinked()) {
    const std::string text = "No logger is linked: Sync now reads the log of the logger the "
                             "main window is linked to.";
    dialogs_.ShowMessage(BoxKind::Information, kCaption, text);
    Tell(QString::fromStdString(text), true);
    return;
  }
  // The question is asked only when the logger is recording. Declining leaves the logger as it was
  // and syncs nothing.
  const bool stop = sync_->LoggerRecording();
  if (stop && dialogs_.ShowMessage(BoxKind::Question, kCaption,
                                   "The logger is recording. Stop its data log for the sync and "
                                   "start it again afterwards?") != BoxAnswer::Yes) {
    Tell("Nothing was synced: the logger goes on recording.", false);
    return;
  }
  SyncProgress.setRange(0, 1000);
  SyncProgress.setValue(0);
  SyncProgress.setVisible(true);
  CancelButton.setEnabled(true);
  CancelButton.setVisible(true);
  Tell("Syncing the linked logger...", false);
  UpdateEnabled();

  // The call returns only when the sync ends. The progress bar and Cancel are then hidden, and the
  // logger list is reread so that new records appear.
  const SyncReport report = ReportOf(sync_->SyncLinkedLogger(stop));

  SyncProgress.setVisible(false);
  CancelButton.setVisible(false);
  if (report.failed)
    dialogs_.ShowMessage(BoxKind::Error, kCaption, report.text);
  RefreshLoggers();
  Tell(QString::fromStdString(report.text), report.failed);
}

void ArchiveWindow::CancelClick() {
  if (sync_ == nullptr || !sync_->Syncing())
    return;
  // Disabled so that a second click does not cancel again.
  CancelButton.setEnabled(false);
  Tell("Cancelling the sync...", false);
  sync_->CancelSync();
}

void ArchiveWindow::closeEvent(QCloseEvent* event) {
  // Clearing open_ stops eventFilter from showing the window again. A running sync is cancelled.
  open_ = false;
  CancelClick();
  QWidget::closeEvent(event);
}

void ArchiveWindow::RefreshLoggers() {
  // The selection is remembered by MAC because the rows may change order or count after the
  // reread.
  const std::string chosen = SelectedMac();
  if (!ReadLoggers())
    return;
  {
    const QSignalBlocker quiet(Loggers); // the list refilled is no choice of the operator's
    const auto& loggers = controller_.Loggers();
    Loggers.clearSelection();
    Loggers.setCurrentCell(-1, -1);
    FillLoggers();
    for (std::size_t row = 0; row < loggers.size(); ++row) {
      if (loggers[row].mac == chosen)
        Loggers.selectRow(static_cast<int>(row));
    }
  }
  // Called once after the refill. The same logger keeps its range, while a different one, such as
  // row 0 after the chosen logger vanished, loads its last 7 days.
  LoggerSelected();
}

void ArchiveWindow::UpdateEnabled() {
  // Range controls need a chosen logger. Export and report need loaded, non-empty records. Sync
  // needs an archiver that is not already syncing.
  const bool chosen = !SelectedMac().empty();
  for (QWidget* control :
       std::initializer_list<QWidget*>{&Last24HoursButton, &Last7DaysButton, &Last30DaysButton,
                                       &AllButton, &ShowButton, &FromEdit, &ToEdit})
    control->setEnabled(chosen);
  const bool loaded = controller_.Loaded() && controller_.Records().size() > 0;
  ExportCsvButton.setEnabled(loaded);
  ReportButton.setEnabled(loaded);
  SyncButton.setEnabled(sync_ != nullptr && !sync_->Syncing());
}

void ArchiveWindow::Tell(const QString& text, bool failure) {
  Message.setText(text);
  // Red marks a failure; otherwise the text is black.
  look::SetTextColour(Message, failure ? QColor(Qt::red) : QColor(Qt::black));
}

} // namespace quillon

#include "archive_window/moc_archive_window.cpp"
