/*
 * Shows log statistics on two tabbed pages, one for everything loaded and one for the range on
 * screen. Each page has a summary label, a per-series table, a limits table, a gaps line and a
 * method note. Show fills one page from a Statistics value and rewrites both tables and all labels
 * each time. Clear calls Show with an empty Statistics for both scopes, so the constructor leaves
 * each page in its no-records state. The read accessors return whatever text the widgets hold,
 * looked up by scope and table.
 */
#include "log_chart_window/statistics_panel.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Heading text for a series, used in the series table and inside limit titles; an enum value the
// switch does not list gives an empty string.
QString SeriesTitle(SeriesId series) {
  switch (series) {
  case SeriesId::TemperatureC:
    return QString::fromUtf8("Temperature \u2103");
  case SeriesId::TemperatureF:
    return QString::fromUtf8("Temperature \u2109");
  case SeriesId::Humidity:
    return "Humidity %RH";
  case SeriesId::DewPoint:
    return QString::fromUtf8("Dew point \u2103");
  case SeriesId::Illuminance:
    return "Light lux";
  }
  return {};
}

// IsoTimeText's character at index 10 is overwritten with a space; in an ISO date-time that index
// is the separator after the ten-character date, so date and time read apart.
QString TimeText(LoggerSeconds time) {
  QString text = QString::fromStdString(IsoTimeText(time));
  text[10] = ' ';
  return text;
}

// Min and max are shown with 1 decimal, mean, SD and MKT with 2.
QString Number(double value, int decimals) {
  return QString::fromStdString(DecimalText(value, decimals));
}

// Both bounds give a range, a low bound alone gives a floor, and anything else reads as a ceiling;
// a limit with neither bound prints "at most 0.0".
QString LimitBounds(const Limit& limit) {
  const auto bound = [](double value) { return QString::fromStdString(DecimalText(value, 1)); };
  if (limit.low && limit.high)
    return bound(*limit.low) + " to " + bound(*limit.high);
  if (limit.low)
    return "at least " + bound(*limit.low);
  return "at most " + bound(limit.high.value_or(0.0));
}

// "Temperature ℃: 2.0 to 8.0 (entered)": two limits on one series tell apart by their source.
QString LimitTitle(const Limit& limit) {
  // A string_view need not end in a terminator, so its data and size go to fromUtf8 together.
  const std::string_view source = LimitSourceName(limit.source);
  return SeriesTitle(limit.series) + ": " + LimitBounds(limit) + " (" +
         QString::fromUtf8(source.data(), static_cast<qsizetype>(source.size())) + ")";
}

// One item per cell, selectable but not editable; every column after the first (the title) is
// right-aligned for numbers. setItem hands each new item to the table, which owns it from then on.
void SetRow(QTableWidget& table, int row, const QStringList& cells) {
  for (int column = 0; column < cells.size(); ++column) {
    auto* item = new QTableWidgetItem(cells[column]);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (column > 0)
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table.setItem(row, column, item);
  }
}

// The table starts with no rows, since Show sets the count, and one column per header; columns fit
// their contents except the last, which stretches to the table's width.
QTableWidget* MakeTable(const QStringList& headers, const QString& name) {
  auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
  table->setObjectName(name);
  table->setHorizontalHeaderLabels(headers);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::ContiguousSelection);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return table;
}

} // namespace

// Keeps the two largest units, truncates the rest and zero-pads the second unit: 59 gives "59 s",
// 3725 gives "1 h 02 min" (3725/3600 = 1, 3725/60 % 60 = 2), and 90061 gives "1 d 01 h".
QString DurationText(std::int64_t seconds) {
  const auto two = [](std::int64_t n) { return QString("%1").arg(n, 2, 10, QChar('0')); };
  if (seconds < 60)
    return QString("%1 s").arg(seconds);
  if (seconds < 3600)
    return QString("%1 min %2 s").arg(seconds / 60).arg(two(seconds % 60));
  if (seconds < 86400)
    return QString("%1 h %2 min").arg(seconds / 3600).arg(two(seconds / 60 % 60));
  return QString("%1 d %2 h").arg(seconds / 86400).arg(two(seconds / 3600 % 24));
}

// Page 0 must be the loaded scope and page 1 the visible one, because PageOf maps scopes to these
// indices.
StatisticsPanel::StatisticsPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("StatisticsPanel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&tabs_);
  tabs_.setObjectName("StatisticsTabs");
  pages_[0] = MakePage("Loaded");
  pages_[1] = MakePage("Visible");
  tabs_.addTab(pages_[0].widget, "All loaded");
  tabs_.addTab(pages_[1].widget, "Visible range");
  Clear();
}

// Widget object names carry the page name as a prefix, so the two pages' widgets can be told apart
// by name. The stretch factors 3 and 2 give the series table more height than the limits table.
StatisticsPanel::Page StatisticsPanel::MakePage(const QString& name) {
  Page page;
  page.widget = new QWidget;
  page.widget->setObjectName(name + "Page");
  auto* layout = new QVBoxLayout(page.widget);
  page.summary = new QLabel;
  page.summary->setObjectName(name + "Summary");
  page.summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  page.series = MakeTable({"Series", "Count", "Min", "at", "Max", "at", "Mean", "SD", "MKT"},
                          name + "Series");
  page.limits =
      MakeTable({"Limit", "Below", "Above", "Excursions", "Longest", "from"}, name + "Limits");
  page.gaps = new QLabel;
  page.gaps->setObjectName(name + "Gaps");
  page.gaps->setTextInteractionFlags(Qt::TextSelectableByMouse);
  page.method = new QLabel;
  page.method->setObjectName(name + "Method");
  page.method->setWordWrap(true);
  page.method->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(page.summary);
  layout->addWidget(page.series, 3);
  layout->addWidget(page.limits, 2);
  layout->addWidget(page.gaps);
  layout->addWidget(page.method);
  return page;
}

const StatisticsPanel::Page& StatisticsPanel::PageOf(Scope scope) const {
  return pages_[scope == Scope::Loaded ? 0 : 1];
}

QTableWidget* StatisticsPanel::TableOf(Scope scope, Table table) const {
  return table == Table::Series ? PageOf(scope).series : PageOf(scope).limits;
}

// Each table's row count is set to the number of entries before filling, so rows left from an
// earlier call with more entries disappear. With zero records, from and to are not read.
void StatisticsPanel::Show(Scope scope, const Statistics& s) {
  const Page& page = PageOf(scope);
  if (s.records == 0) {
    page.summary->setText("No records.");
  } else {
    page.summary->setText(
        QString("%1 records from %2 to %3").arg(s.records).arg(TimeText(*s.from), TimeText(*s.to)));
  }
  page.series->setRowCount(static_cast<int>(s.series.size()));
  int row = 0;
  for (const SeriesStatistics& x : s.series) {
    // A series with no values gets dashes in every column, so its min and max times are not read.
    if (x.count == 0) {
      SetRow(*page.series, row++, {SeriesTitle(x.series), "0", "-", "-", "-", "-", "-", "-", "-"});
      continue;
    }
    SetRow(*page.series, row++,
           {SeriesTitle(x.series), QString::number(x.count), Number(x.min, 1), TimeText(x.minAt),
            Number(x.max, 1), TimeText(x.maxAt), Number(x.mean, 2), Number(x.sd, 2),
            x.mkt ? Number(*x.mkt, 2) : "-"});
  }
  page.limits->setRowCount(static_cast<int>(s.limits.size()));
  row = 0;
  for (const LimitStatistics& l : s.limits) {
    // longestStart may be empty, for example when a limit has no excursions, and is then shown as
    // a dash.
    const auto from = l.longestStart();
    SetRow(*page.limits, row++,
           {LimitTitle(l.limit), DurationText(l.secondsBelow), DurationText(l.secondsAbove),
            QString::number(l.excursions.size()), DurationText(l.longestSeconds()),
            from ? TimeText(*from) : "-"});
  }
  // The limits table is hidden entirely when no limits apply.
  page.limits->setVisible(!s.limits.empty());
  page.gaps->setText(s.gaps.gaps.empty() ? QString("No gaps.")
                                         : QString("Gaps: %1, the longest %2.")
                                               .arg(s.gaps.gaps.size())
                                               .arg(DurationText(s.gaps.longestSeconds())));
  page.method->setText(s.records == 0 ? QString() : QString::fromStdString(MethodText(s)));
}

// Show with a default Statistics takes the zero-record branch on both pages and empties every
// table.
void StatisticsPanel::Clear() {
  for (const Scope scope : {Scope::Loaded, Scope::Visible})
    Show(scope, Statistics{});
}

QString StatisticsPanel::Summary(Scope scope) const {
  return PageOf(scope).summary->text();
}

QString StatisticsPanel::GapsText(Scope scope) const {
  return PageOf(scope).gaps->text();
}

QString StatisticsPanel::MethodNote(Scope scope) const {
  return PageOf(scope).method->text();
}

int StatisticsPanel::RowCount(Scope scope, Table table) const {
  return TableOf(scope, table)->rowCount();
}

// A cell with no item, such as one outside the current rows, reads as an empty string.
QString StatisticsPanel::CellText(Scope scope, Table table, int row, int column) const {
  const QTableWidgetItem* item = TableOf(scope, table)->item(row, column);
  return item != nullptr ? item->text() : QString();
}

} // namespace quillon

#include "log_chart_window/moc_statistics_panel.cpp"
