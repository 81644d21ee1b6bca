/*
 * Builds the site window's two tables and refills them from the controller's latest snapshot
 * whenever the controller reports a read while the window is visible. Cells are created once
 * through CellAt and afterwards only changed through Put. Both fills save the chosen row by key,
 * rewrite the rows with signals blocked and restore the choice; the loggers table also keeps its
 * scroll position. The open-alarm table keeps each alarm's id in its level cell, which
 * SelectedAlarm reads for UpdateEnabled and AcknowledgeClick. Acknowledging goes through the
 * controller, whose following read refills both tables.
 */
#include "site_window/site_window.h"

#include "sparkline_delegate.h"

#include "core/alarm_rules.h"
#include "platform/dialogs.h"
#include "platform/window_look.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPolygonF>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace quillon {

namespace {

const char* const kCaption = "Site";
constexpr int kSiteFontPixels = 12;
constexpr int kSparklineWidth = 150;

enum AlarmColumn : int { AlarmLevelColumn, AlarmLocation, AlarmMac, AlarmWhat, AlarmSince,
                         AlarmExtreme, AlarmAcknowledged, kAlarmColumnCount };

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An absent time shows as "-"; a present one is shown in the PC's local time.
QString LocalTimeText(std::optional<std::int64_t> utc) {
  if (!utc)
    return "-";
  return QDateTime::fromSecsSinceEpoch(*utc).toString("yyyy-MM-dd HH:mm:ss");
}

QString Tenths(double value) {
  return QString::number(value, 'f', 1);
}

// The table's own item at a cell, made once and then only changed, so a refresh keeps the
// selection and the scroll position and costs no allocation.
QTableWidgetItem& CellAt(QTableWidget& table, int row, int column) {
  QTableWidgetItem* item = table.item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem; // owned by the table
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table.setItem(row, column, item);
  }
  return *item;
}

// Text and colour are compared before they are set, so a refresh that changes nothing leaves each
// item untouched; text with no colour given goes back to black.
void Put(QTableWidget& table, int row, int column, const QString& text,
         QColor colour = QColor(Qt::black)) {
  QTableWidgetItem& item = CellAt(table, row, column);
  if (item.text() != text)
    item.setText(text);
  if (item.foreground().color() != colour)
    item.setForeground(colour);
}

// "1 alarm, 2 warnings" (a silent logger's "not answering" first); the rules in the hint.
QString AlarmsText(const SiteLogger& logger) {
  int notAnswering = 0;
  int alarms = 0;
  int warnings = 0;
  // A not-answering alarm is counted as such whatever its level; any other alarm not of level
  // alarm counts as a warning.
  for (const archive::StoredAlarm& a : logger.activeAlarms) {
    if (a.system == SystemAlarmKind::NotAnswering)
      ++notAnswering;
    else if (a.level == AlarmLevel::Alarm)
      ++alarms;
    else
      ++warnings;
  }
  QStringList parts;
  // Not answering carries no count: one or more give the words alone.
  if (notAnswering > 0)
    parts << "not answering";
  if (alarms > 0)
    parts << QString::number(alarms) + (alarms == 1 ? " alarm" : " alarms");
  if (warnings > 0)
    parts << QString::number(warnings) + (warnings == 1 ? " warning" : " warnings");
  return parts.join(", ");
}

// The Alarms cell's tooltip, one "level: rule" line per open alarm of the logger.
QString AlarmRules(const SiteLogger& logger) {
  QStringList lines;
  for (const archive::StoredAlarm& a : logger.activeAlarms)
    lines << Text(AlarmLevelName(a.level)) + ": " + QString::fromStdString(a.rule);
  return lines.join("\n");
}

QPolygonF SparkPoints(const SiteLogger& logger) {
  QPolygonF points;
  points.reserve(static_cast<qsizetype>(logger.sparkline.size()));
  // x is the instant in Unix seconds and y the temperature; the sparkline delegate draws them.
  for (const SparkPoint& p : logger.sparkline)
    points << QPointF(static_cast<double>(p.utc), static_cast<double>(p.temperatureC));
  return points;
}

QString SummaryText(const SiteSnapshot& site) {
  // operator[] inserts a zero count for states not seen, so the loop below may index any state.
  std::map<LoggerState, int> counts;
  for (const SiteLogger& logger : site.loggers)
    ++counts[logger.state];
  // Two normal loggers and one in alarm give "3 loggers: 1 alarm, 2 normal; read at " followed by
  // the time.
  QString text = QString::number(site.loggers.size()) +
                 (site.loggers.size() == 1 ? " logger" : " loggers");
  QStringList parts;
  for (const LoggerState state : {LoggerState::NotAnswering, LoggerState::Alarm,
                                  LoggerState::Warning, LoggerState::Stale, LoggerState::Normal})
    if (counts[state] > 0)
      parts << QString::number(counts[state]) + " " + Text(StateWords(state));
  if (!parts.isEmpty())
    text += ": " + parts.join(", ");
  return text + "; read at " + LocalTimeText(site.readAtUtc);
}

} // namespace

// Qt::Window makes the widget a top-level window even when it has a parent.
SiteWindow::SiteWindow(SiteController& controller, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(controller), dialogs_(dialogs) {
  setObjectName("SiteWindow");
  setWindowTitle(kCaption);
  LayOut();
  // A hidden window skips the refill; Open fills it when it is shown.
  connect(&controller_, &SiteController::refreshed, this, [this] {
    if (isVisible())
      Fill();
  });
  connect(&Loggers, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { LoggerDoubleClicked(row); });
  // A change of the chosen alarm re-checks whether it can be acknowledged.
  connect(&OpenAlarms, &QTableWidget::itemSelectionChanged, this, [this] { UpdateEnabled(); });
  connect(&AcknowledgeButton, &QPushButton::clicked, this, [this] { AcknowledgeClick(); });
}

SiteWindow::~SiteWindow() = default;

void SiteWindow::LayOut() {
  look::SetBackground(*this, look::kMenu);
  setFont(look::PixelFont(kSiteFontPixels));
  resize(1240, 760);

  Summary.setObjectName("Summary");
  Summary.setFont(look::PixelFont(13, true));

  Loggers.setObjectName("Loggers");
  Loggers.setColumnCount(kColumnCount);
  Loggers.setHorizontalHeaderLabels({"State", "Location", "MAC", "Temperature °C", "Humidity %RH",
                                     "Light lux", "Reading at", "Last sync", "Last 24 h",
                                     "Alarms"});
  Loggers.horizontalHeaderItem(State)->setToolTip(
      "not answering, alarm, warning (an open alarm of that kind or level), stale (no record for "
      "three logging intervals plus the 15-minute sync period), else normal");
  Loggers.horizontalHeaderItem(LastSync)->setToolTip("When a block of the logger was last "
                                                     "downloaded into the archive");
  Loggers.horizontalHeaderItem(Day)->setToolTip(
      "Temperature over the 24 hours up to the latest stored reading");
  Loggers.verticalHeader()->hide();
  Loggers.verticalHeader()->setDefaultSectionSize(24);
  Loggers.setSelectionBehavior(QAbstractItemView::SelectRows);
  Loggers.setSelectionMode(QAbstractItemView::SingleSelection);
  Loggers.setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The delegate is parented to the table, which deletes it.
  Loggers.setItemDelegateForColumn(Day, new SparklineDelegate(&Loggers));
  QHeaderView* header = Loggers.horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  const std::pair<int, int> widths[] = {{State, 100}, {Location, 150}, {Mac, 122},
                                        {Temperature, 104}, {Humidity, 100}, {Light, 68},
                                        {ReadingAt, 130}, {LastSync, 130},
                                        {Day, kSparklineWidth}};
  // Never narrower than the caption (bold, in the desktop's font).
  for (const auto& [column, width] : widths)
    header->resizeSection(column, std::max(width, header->sectionSizeHint(column)));
  header->setStretchLastSection(true);
  Loggers.setToolTip("Every logger in the archive; double-click one to open it in the Archive "
                     "window");

  AlarmsCaption.setFont(look::PixelFont(13, true));
  OpenAlarms.setObjectName("OpenAlarms");
  OpenAlarms.setColumnCount(kAlarmColumnCount);
  OpenAlarms.setHorizontalHeaderLabels(
      {"Level", "Location", "MAC", "Alarm", "Since", "Extreme", "Acknowledged"});
  OpenAlarms.verticalHeader()->hide();
  OpenAlarms.setSelectionBehavior(QAbstractItemView::SelectRows);
  OpenAlarms.setSelectionMode(QAbstractItemView::SingleSelection);
  OpenAlarms.setEditTriggers(QAbstractItemView::NoEditTriggers);
  OpenAlarms.setWordWrap(false);
  OpenAlarms.setTextElideMode(Qt::ElideMiddle);
  QHeaderView* alarmHeader = OpenAlarms.horizontalHeader();
  const std::pair<int, int> alarmWidths[] = {{AlarmLevelColumn, 64}, {AlarmLocation, 150},
                                             {AlarmMac, 122}, {AlarmWhat, 400},
                                             {AlarmSince, 130}, {AlarmExtreme, 170}};
  for (const auto& [column, width] : alarmWidths)
    alarmHeader->resizeSection(column, std::max(width, alarmHeader->sectionSizeHint(column)));
  alarmHeader->setStretchLastSection(true);
  AcknowledgeButton.setObjectName("AcknowledgeButton");
  AcknowledgeButton.setToolTip("Acknowledge the chosen alarm with a comment, as you; kept in the "
                               "audit trail");
  Message.setObjectName("Message");
  Message.setWordWrap(true);

  auto* layout = new QVBoxLayout(this); // owned by the window
  layout->addWidget(&Summary);
  layout->addWidget(&Loggers, 3);
  layout->addWidget(&AlarmsCaption);
  layout->addWidget(&OpenAlarms, 1);
  auto* bottom = new QHBoxLayout; // owned by the layout
  bottom->addWidget(&AcknowledgeButton);
  bottom->addWidget(&Message, 1);
  layout->addLayout(bottom);
  // Nothing is chosen yet, so this leaves the button disabled.
  UpdateEnabled();
}

// Shows the snapshot already held straight away, then asks for a read whose refreshed signal
// refills the window.
void SiteWindow::Open() {
  Fill();
  show();
  raise();
  activateWindow();
  controller_.Refresh();
}

void SiteWindow::Fill() {
  FillLoggers();
  FillAlarms();
  const SiteSnapshot& site = controller_.Site();
  Summary.setText(SummaryText(site));
  // Precedence: a read problem first, then an empty archive once a read has landed (readAtUtc is 0
  // before the first), else only a failure text is cleared, so a success message from
  // acknowledging stays.
  if (!controller_.Problem().empty())
    Tell(QString::fromStdString("The archive " + controller_.Location() +
                                " could not be read: " + controller_.Problem()),
         true);
  else if (site.loggers.empty() && site.readAtUtc != 0)
    Tell("The archive holds no logger yet: the monitor or a sync stores them in it.", false);
  else if (Message.property("failure").toBool())
    Tell("", false);
  UpdateEnabled();
}

void SiteWindow::FillLoggers() {
  // The choice and the scroll position are saved before any row changes.
  const std::string chosen = SelectedMac();
  const int scrolled = Loggers.verticalScrollBar()->value();
  // The table's signals are blocked while rows are rewritten and reselected, and unblocked when
  // quiet goes out of scope.
  const QSignalBlocker quiet(Loggers);
  const std::vector<SiteLogger>& loggers = controller_.Site().loggers;
  const int rows = static_cast<int>(loggers.size());
  // Rows are reused by index, so after a change a row may show a different logger; the selection
  // is restored by MAC below, not by row.
  if (Loggers.rowCount() != rows)
    Loggers.setRowCount(rows);
  int chosenRow = -1;
  for (int row = 0; row < rows; ++row) {
    const SiteLogger& l = loggers[static_cast<std::size_t>(row)];
    const QColor colour = look::Colour(StateColour(l.state));
    Put(Loggers, row, State, Text(StateWords(l.state)), colour);
    CellAt(Loggers, row, State).setFont(look::PixelFont(kSiteFontPixels, true));
    Put(Loggers, row, Location, QString::fromStdString(l.summary.location));
    Put(Loggers, row, Mac, QString::fromStdString(l.summary.mac));
    Put(Loggers, row, Temperature, l.latest ? Tenths(l.latest->temperatureC) : "-");
    Put(Loggers, row, Humidity, l.latest ? Tenths(l.latest->humidity) : "-");
    Put(Loggers, row, Light,
        l.latest && l.latest->illuminance ? Tenths(*l.latest->illuminance) : "");
    // The time of the latest reading takes the state's colour only when the logger is stale.
    Put(Loggers, row, ReadingAt,
        LocalTimeText(l.latest ? std::optional(l.latest->utc) : std::nullopt),
        l.state == LoggerState::Stale ? colour : QColor(Qt::black));
    Put(Loggers, row, LastSync, LocalTimeText(l.lastSyncUtc));
    QTableWidgetItem& day = CellAt(Loggers, row, Day);
    // The points and the line colour go in the delegate's own roles, not the cell's text.
    day.setData(SparklineDelegate::kPointsRole, SparkPoints(l));
    day.setData(SparklineDelegate::kColourRole, QColor(Qt::darkBlue));
    Put(Loggers, row, Alarms, AlarmsText(l), colour);
    const QString rules = AlarmRules(l);
    if (CellAt(Loggers, row, Alarms).toolTip() != rules)
      CellAt(Loggers, row, Alarms).setToolTip(rules);
    if (l.summary.mac == chosen)
      chosenRow = row;
  }
  // A chosen logger that is no longer listed leaves nothing selected.
  if (chosenRow >= 0 && Loggers.currentRow() != chosenRow)
    Loggers.selectRow(chosenRow);
  else if (chosenRow < 0)
    Loggers.clearSelection();
  // Restored after selectRow, which may itself scroll.
  Loggers.verticalScrollBar()->setValue(scrolled);
}

void SiteWindow::FillAlarms() {
  // The chosen alarm is saved by id, since sorting can move its row.
  const std::optional<std::int64_t> chosen = SelectedAlarm();
  const QSignalBlocker quiet(OpenAlarms);
  const SiteSnapshot& site = controller_.Site();
  std::map<std::string, std::string, std::less<>> locationOf;
  for (const SiteLogger& l : site.loggers)
    locationOf[l.summary.mac] = l.summary.location;
  // Newest first: what came last is what to look at.
  std::vector<const archive::StoredAlarm*> alarms;
  for (const archive::StoredAlarm& alarm : site.active)
    alarms.push_back(&alarm);
  // stable_sort keeps the archive's order among alarms with the same start; the pointers stay
  // valid because the snapshot is not replaced during this function.
  std::stable_sort(alarms.begin(), alarms.end(), [](const auto* a, const auto* b) {
    return a->startedUtc > b->startedUtc;
  });
  const int rows = static_cast<int>(alarms.size());
  if (OpenAlarms.rowCount() != rows)
    OpenAlarms.setRowCount(rows);
  int chosenRow = -1;
  for (int row = 0; row < rows; ++row) {
    const archive::StoredAlarm& a = *alarms[static_cast<std::size_t>(row)];
    // The alarm's colour is the one its logger would take for that alarm alone.
    const QColor colour = look::Colour(StateColour(
        a.system == SystemAlarmKind::NotAnswering ? LoggerState::NotAnswering
        : a.level == AlarmLevel::Alarm            ? LoggerState::Alarm
                                                  : LoggerState::Warning));
    Put(OpenAlarms, row, AlarmLevelColumn, Text(AlarmLevelName(a.level)), colour);
    // The id lives in the level cell's user data; SelectedAlarm reads it back from there.
    CellAt(OpenAlarms, row, AlarmLevelColumn).setData(Qt::UserRole, QVariant::fromValue(a.id));
    const auto location = locationOf.find(a.loggerMac);
    Put(OpenAlarms, row, AlarmLocation,
        location == locationOf.end() ? QString() : QString::fromStdString(location->second));
    Put(OpenAlarms, row, AlarmMac, QString::fromStdString(a.loggerMac));
    const QString what =
        QString::fromStdString(a.rule) + (a.retrospective ? " (found in the records)" : "");
    Put(OpenAlarms, row, AlarmWhat, what);
    CellAt(OpenAlarms, row, AlarmWhat).setToolTip(what); // the whole line where it is cut
    Put(OpenAlarms, row, AlarmSince, LocalTimeText(a.startedUtc));
    Put(OpenAlarms, row, AlarmExtreme,
        a.extreme ? Tenths(*a.extreme) + " at " + LocalTimeText(a.extremeUtc) : QString("-"));
    Put(OpenAlarms, row, AlarmAcknowledged,
        a.acknowledgedBy ? QString::fromStdString(*a.acknowledgedBy) + " at " +
                               LocalTimeText(a.acknowledgedUtc) + ": " +
                               QString::fromStdString(a.comment.value_or(""))
                         : QString("no"));
    if (chosen && a.id == *chosen)
      chosenRow = row;
  }
  if (chosenRow >= 0 && OpenAlarms.currentRow() != chosenRow)
    OpenAlarms.selectRow(chosenRow);
  else if (chosenRow < 0)
    OpenAlarms.clearSelection();
}

std::string SiteWindow::SelectedMac() const {
  const QList<QTableWidgetItem*> chosen = Loggers.selectedItems();
  if (chosen.isEmpty())
    return {};
  // Selection is by whole rows, so the first selected item's row is the chosen logger and its MAC
  // cell holds the key.
  const QTableWidgetItem* mac = Loggers.item(chosen.front()->row(), Mac);
  return mac == nullptr ? std::string() : mac->text().toStdString();
}

std::optional<std::int64_t> SiteWindow::SelectedAlarm() const {
  const QList<QTableWidgetItem*> chosen = OpenAlarms.selectedItems();
  if (chosen.isEmpty())
    return std::nullopt;
  const QTableWidgetItem* level = OpenAlarms.item(chosen.front()->row(), AlarmLevelColumn);
  if (level == nullptr)
    return std::nullopt;
  // The id stored by FillAlarms as a qint64 variant is read back as a long long.
  return level->data(Qt::UserRole).toLongLong();
}

void SiteWindow::LoggerDoubleClicked(int row) {
  const QTableWidgetItem* mac = Loggers.item(row, Mac);
  if (mac != nullptr)
    emit archiveRequested(mac->text());
}

void SiteWindow::AcknowledgeClick() {
  const std::optional<std::int64_t> alarm = SelectedAlarm();
  if (!alarm)
    return;
  const std::string what = "Acknowledge alarm " + std::to_string(*alarm);
  const std::optional<std::string> comment =
      dialogs_.AskText(what, "What was done about it? (required; kept in the audit trail)");
  if (!comment)
    return; // cancelled: nothing stored
  // On failure the problem is shown twice: in a dialog and in the message line as a failure.
  if (const std::optional<std::string> problem = controller_.Acknowledge(*alarm, *comment)) {
    dialogs_.ShowMessage(BoxKind::Error, what, *problem);
    Tell(QString::fromStdString("Alarm " + std::to_string(*alarm) + " not acknowledged: " +
                                *problem),
         true);
    return;
  }
  // The controller has already asked for a read; the refill keeps this text, since Fill clears
  // only failures.
  Tell(QString::fromStdString("Alarm " + std::to_string(*alarm) + " acknowledged."), false);
}

void SiteWindow::UpdateEnabled() {
  const std::optional<std::int64_t> alarm = SelectedAlarm();
  bool open = false;
  // The button is enabled only for a chosen alarm present in the snapshot that nobody has
  // acknowledged yet.
  if (alarm)
    for (const archive::StoredAlarm& a : controller_.Site().active)
      if (a.id == *alarm)
        open = !a.acknowledgedBy;
  AcknowledgeButton.setEnabled(open);
}

void SiteWindow::Tell(const QString& text, bool failure) {
  Message.setText(text);
  // Fill reads this property to decide whether the text may be cleared.
  Message.setProperty("failure", failure);
  look::SetTextColour(Message, failure ? QColor(Qt::red) : QColor(Qt::black));
}

} // namespace quillon

#include "site_window/moc_site_window.cpp"
