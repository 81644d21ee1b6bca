/*
 * Fills the Archive window's audit tab with a read-only table of events, one row each, and a scope
 * label above it. Each cell is flattened to one line, and its full text is kept in an escaped
 * tooltip. SetCheck sets the chain check as a callable. CheckClick runs it on the Qt thread pool
 * through watcher_, and the watcher's finished signal brings control back to CheckFinished on the
 * GUI thread, which turns the outcome into coloured text and emits checked. The button is usable
 * only while a callable is set and no check runs, and the destructor waits for a running check.
 */
#include "archive_window/audit_trail_panel.h"

#include "archive/archive.h"
#include "platform/window_look.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace quillon {

namespace {

// An absent optional gives an empty QString; a plain std::string passed in becomes an engaged
// optional and is always converted.
QString Text(const std::optional<std::string>& text) {
  return text ? QString::fromStdString(*text) : QString();
}

// "2026-12-17 07:42:08 UTC": the instant the event was recorded, marked as UTC so it is not
// read as the logger's clock or the PC's local time.
QString UtcText(std::int64_t unixMilliseconds) {
  // Assumes the formatted text has the date in its first ten characters, then a separator at index
  // 10; keeping 19 characters drops anything after whole seconds.
  std::string text = archive::FormatUtcMilliseconds(unixMilliseconds);
  text[10] = ' ';
  return QString::fromStdString(text.substr(0, 19) + " UTC");
}

// A cell on one line (control characters as spaces) that elides its text and shows it whole as a
// tooltip; the tooltip is always rich text with the value escaped, so a stored "<b>" is shown as
// written and never as markup.
void SetAuditCell(QTableWidget& table, int row, int column, const QString& text) {
  QString line = text;
  // Tabs, newlines and other control characters become spaces so the row stays one line; the
  // tooltip still gets the original text.
  for (QChar& c : line)
    if (c.category() == QChar::Other_Control)
      c = u' ';
  auto* item = new QTableWidgetItem(line); // owned by the table
  // Without ItemIsEditable a cell can be selected but never edited, on top of the table's
  // NoEditTriggers.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  // Empty text gets no tooltip at all.
  if (!text.isEmpty())
    item->setToolTip("<p style='white-space:pre-wrap'>" + text.toHtmlEscaped() + "</p>");
  table.setItem(row, column, item);
}

} // namespace

QString AuditChangeText(const archive::AuditEvent& event) {
  const std::optional<std::string>& before = event.entry.before;
  const std::optional<std::string>& after = event.entry.after;
  if (!before && !after)
    return {};
  // With only an after value the result is that value alone, so a missing before gives "7" rather
  // than "(none) → 7"; only a missing after shows "(none)", as in "5 → (none)".
  if (!before)
    return Text(after);
  return Text(before) + " \u2192 " + (after ? Text(after) : QString("(none)"));
}

std::pair<QString, bool> AuditCheckText(const AuditCheckOutcome& outcome) {
  // No finding means the archive could not be read, which counts as a failure just as a broken
  // chain does.
  if (!outcome.check)
    return {QString::fromStdString("The audit trail could not be checked: " + outcome.error),
            true};
  const archive::AuditCheck& c = *outcome.check;
  if (!c.intact)
    return {QString::fromStdString("The audit trail is NOT intact: " + c.problem), true};
  QString text = QString("The audit trail is intact: %1 event(s) and %2 stored block(s) match.")
                     .arg(c.events)
                     .arg(c.blocks);
  // The event count doubles as the number of the last event. For 3 events and 2 blocks the text
  // ends "…match. Last event 3, hash …", and an empty trail gets no hash.
  if (c.events > 0)
    text += QString::fromStdString(" Last event " + std::to_string(c.events) + ", hash " +
                                   archive::DigestHex(c.head));
  return {text, false};
}

AuditTrailPanel::AuditTrailPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("AuditTrail");
  Scope.setObjectName("AuditScope");
  Scope.setTextFormat(Qt::PlainText);
  Scope.setWordWrap(true);

  Events.setObjectName("AuditEvents");
  // kColumns follows the last column in the enum, so it is the column count.
  Events.setColumnCount(kColumns);
  Events.setHorizontalHeaderLabels(
      {"Time (UTC)", "User@host", "Program", "What", "Before \u2192 after", "Reason"});
  Events.verticalHeader()->hide();
  Events.setSelectionBehavior(QAbstractItemView::SelectRows);
  Events.setEditTriggers(QAbstractItemView::NoEditTriggers);
  Events.setWordWrap(false);
  Events.setTextElideMode(Qt::ElideRight);
  QHeaderView& header = *Events.horizontalHeader();
  header.setSectionResizeMode(QHeaderView::Interactive);
  // Time fits its contents, the change column takes the spare width, and the others start at these
  // pixel widths but can be dragged.
  header.setSectionResizeMode(kTime, QHeaderView::ResizeToContents);
  header.setSectionResizeMode(kChange, QHeaderView::Stretch);
  header.resizeSection(kWho, 170);
  header.resizeSection(kProgram, 120);
  header.resizeSection(kWhat, 150);
  header.resizeSection(kReason, 200);
  Events.setToolTip("Who did what to the logger and when, newest first; a cell's full text is its "
                    "tooltip");

  CheckButton.setObjectName("CheckChainButton");
  CheckButton.setToolTip("Check every event of the trail against the one before it and its own "
                         "hash, and every stored block against its SHA-256");
  CheckResult.setObjectName("AuditCheckResult");
  CheckResult.setTextFormat(Qt::PlainText);
  CheckResult.setWordWrap(true);
  CheckResult.setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* check = new QHBoxLayout;
  check->addWidget(&CheckButton);
  check->addWidget(&CheckResult, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(&Scope);
  layout->addWidget(&Events, 1);
  layout->addLayout(check);

  connect(&CheckButton, &QPushButton::clicked, this, [this] { CheckClick(); });
  connect(&watcher_, &QFutureWatcher<AuditCheckOutcome>::finished, this,
          [this] { CheckFinished(); });
  // Stays disabled until SetCheck supplies a callable.
  CheckButton.setEnabled(false);
}

AuditTrailPanel::~AuditTrailPanel() {
  // Keeps the pool thread from still running check_ after the panel and its callable are
  // destroyed.
  watcher_.waitForFinished();
}

void AuditTrailPanel::ShowEvents(const std::vector<archive::AuditEvent>& events,
                                 const QString& scope) {
  // Resizing first lets setItem replace the items of reused rows; the table deletes the replaced
  // ones.
  Events.setRowCount(static_cast<int>(events.size()));
  for (int row = 0; row < static_cast<int>(events.size()); ++row) {
    const archive::AuditEvent& e = events[static_cast<std::size_t>(row)];
    // The version is added after a space only when there is one.
    const std::string version = e.actor.version.empty() ? "" : " " + e.actor.version;
    SetAuditCell(Events, row, kTime, UtcText(e.atUtcMilliseconds));
    SetAuditCell(Events, row, kWho, Text(e.actor.user + "@" + e.actor.host));
    SetAuditCell(Events, row, kProgram, Text(e.actor.program + version));
    SetAuditCell(Events, row, kWhat, Text(e.entry.action));
    SetAuditCell(Events, row, kChange, AuditChangeText(e));
    SetAuditCell(Events, row, kReason, Text(e.entry.reason));
  }
  Scope.setText(events.empty() ? "No audit events of " + scope + "."
                               : QString("%1 audit event(s) of %2, newest first.")
                                     .arg(events.size())
                                     .arg(scope));
  // Resets the colour, which ShowNothing may have left red.
  look::SetTextColour(Scope, QColor(Qt::black));
}

void AuditTrailPanel::ShowNothing(const QString& why, bool failure) {
  Events.setRowCount(0);
  Scope.setText(why);
  look::SetTextColour(Scope, failure ? QColor(Qt::red) : QColor(Qt::black));
}

void AuditTrailPanel::SetCheck(std::function<AuditCheckOutcome()> check) {
  check_ = std::move(check);
  // While a check runs the button stays disabled, and CheckFinished enables it again afterwards.
  CheckButton.setEnabled(check_ != nullptr && !Checking());
}

void AuditTrailPanel::CheckClick() {
  // Guards against a second click, or a missing callable, once the button is bypassed.
  if (!check_ || Checking())
    return;
  CheckButton.setEnabled(false);
  CheckResult.setText("Checking the audit trail and the stored blocks...");
  look::SetTextColour(CheckResult, QColor(Qt::black));
  watcher_.setFuture(QtConcurrent::run(check_));
}

void AuditTrailPanel::CheckFinished() {
  const auto [text, failure] = AuditCheckText(watcher_.result());
  CheckResult.setText(text);
  CheckResult.setToolTip(text);
  look::SetTextColour(CheckResult, failure ? QColor(Qt::red) : look::Colour(look::kGreen));
  // If SetCheck cleared the callable during the run, the button stays disabled.
  CheckButton.setEnabled(check_ != nullptr);
  emit checked();
}

} // namespace quillon

#include "archive_window/moc_audit_trail_panel.cpp"
