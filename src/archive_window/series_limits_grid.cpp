/*
 * Lays out one row per series (chart box, low and high edits, rule label) under a heading row and
 * moves a SeriesChoice in and out of it. Show writes a choice into boxes and edits with signals
 * blocked, ShowRuleLimits fills only the rule column, and Read turns boxes and edits back into a
 * choice or into the first error found. Bounds are read without the locale, so "2.5" is accepted
 * and "2,5" is refused. A tick or a finished edit in any row emits edited.
 */
#include "archive_window/series_limits_grid.h"

#include "report/report.h"

#include <QGridLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillon {

namespace {

constexpr int kBoundEditWidth = 64;

QString SeriesName(SeriesId series) {
  return QString::fromStdString(SeriesTitle(series) + " " + SeriesUnit(series));
}

// A typed bound as a number, read without the locale; "" is no bound.
struct Bound {
  bool ok = true;
  std::optional<double> value;
};
// Blank or whitespace text is a valid empty bound; one leading '+' is dropped because from_chars
// does not take it. " +2.5 " gives 2.5, "2,5" stops at the comma, and "inf" or "nan" parse but
// fail isfinite, so those two are refused.
Bound ReadBound(const QString& typed) {
  std::string text = typed.trimmed().toStdString();
  if (text.empty())
    return {};
  if (text.front() == '+')
    text.erase(0, 1);
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // text.empty() catches a lone "+", which is empty once its sign is dropped.
  if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value))
    return {false, std::nullopt};
  return {true, value};
}

// Up to 12 significant digits in the shorter of fixed or exponent form: 2 shows as "2", 2.5 as
// "2.5", and both read back through ReadBound.
QString BoundText(double value) {
  return QString::number(value, 'g', 12);
}

} // namespace

SeriesLimitsGrid::SeriesLimitsGrid(QWidget* parent) : QWidget(parent) {
  setObjectName("SeriesLimits");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(2);
  const QStringList headings = {"Chart series", "Low limit", "High limit", "Output rule"};
  for (int column = 0; column < headings.size(); ++column)
    grid->addWidget(new QLabel(headings[column]), 0, column);
  for (const SeriesId series : kAllSeries) {
    Row& row = RowOf(series);
    const int line = static_cast<int>(series) + 1;
    const std::string_view keyText = SeriesKey(series);
    const QString key = QString::fromUtf8(keyText.data(), static_cast<qsizetype>(keyText.size()));
    row.chart.setText(SeriesName(series));
    row.chart.setObjectName("Chart_" + key);
    row.chart.setToolTip("Draw this series on the chart");
    for (QLineEdit* edit : {&row.low, &row.high}) {
      edit->setFixedWidth(kBoundEditWidth);
      edit->setToolTip("A limit for this series, checked on the records shown (empty for none)");
      // editingFinished, not textChanged, so edited fires once per finished edit rather than per
      // keystroke.
      connect(edit, &QLineEdit::editingFinished, this, &SeriesLimitsGrid::edited);
    }
    row.low.setObjectName("Low_" + key);
    row.high.setObjectName("High_" + key);
    row.rule.setObjectName("Rule_" + key);
    row.rule.setToolTip("The linked logger's output rule on this series (its own records only)");
    connect(&row.chart, &QCheckBox::toggled, this, &SeriesLimitsGrid::edited);
    grid->addWidget(&row.chart, line, 0);
    grid->addWidget(&row.low, line, 1);
    grid->addWidget(&row.high, line, 2);
    grid->addWidget(&row.rule, line, 3);
  }
  // Only the rule column stretches, so extra width goes to the rule text and the bound edits keep
  // their fixed width.
  grid->setColumnStretch(3, 1);
  // With no limits every rule label reads "-" until the first ShowRuleLimits call.
  ShowRuleLimits({});
}

void SeriesLimitsGrid::Show(const SeriesChoice& choice) {
  // Blocking this widget stops the forwarded edited signal while boxes and edits are set here.
  const QSignalBlocker quiet(this); // the caller knows what it shows
  for (const SeriesId series : kAllSeries) {
    Row& row = RowOf(series);
    row.chart.setChecked(std::find(choice.charted.begin(), choice.charted.end(), series) !=
                         choice.charted.end());
    // Every bound is cleared first, so a series absent from entered shows empty edits; a later
    // limit for the same series overwrites the side it sets.
    row.low.clear();
    row.high.clear();
  }
  for (const Limit& limit : choice.entered) {
    Row& row = RowOf(limit.series);
    if (limit.low)
      row.low.setText(BoundText(*limit.low));
    if (limit.high)
      row.high.setText(BoundText(*limit.high));
  }
}

// Each series lists all its limits joined by "; ": a low 2 and high 8 plus a high 25 alone give "2
// .. 8;  .. 25", and a series with none shows "-".
void SeriesLimitsGrid::ShowRuleLimits(std::span<const Limit> limits) {
  for (const SeriesId series : kAllSeries) {
    QStringList texts;
    for (const Limit& limit : limits) {
      if (limit.series != series)
        continue;
      texts.append((limit.low ? BoundText(*limit.low) : QString()) + " .. " +
                   (limit.high ? BoundText(*limit.high) : QString()));
    }
    RowOf(series).rule.setText(texts.isEmpty() ? QString("-") : texts.join("; "));
  }
}

SeriesLimitsGrid::Reading SeriesLimitsGrid::Read() const {
  SeriesChoice choice;
  // Cleared so the result holds only the ticked series, whatever a new SeriesChoice starts with.
  choice.charted.clear();
  for (const SeriesId series : kAllSeries) {
    const Row& row = RowOf(series);
    if (row.chart.isChecked())
      choice.charted.push_back(series);
    const Bound low = ReadBound(row.low.text());
    const Bound high = ReadBound(row.high.text());
    const std::string name = SeriesName(series).toStdString();
    // Low is checked before high, and the first failing row in series order ends the read with the
    // trimmed typed text quoted; rows already read are dropped.
    for (const auto& [bound, edit] : {std::pair{low, &row.low}, std::pair{high, &row.high}})
      if (!bound.ok)
        return {std::nullopt, name + ": '" + edit->text().trimmed().toStdString() +
                                  "' is not a number (write it with a point, as 2.5)."};
    // Equal bounds are accepted; only a low above the high, e.g. 8 and 2, is refused.
    if (low.value && high.value && *low.value > *high.value)
      return {std::nullopt, name + ": the low limit is above the high limit."};
    // A row with both edits empty adds no limit; one side alone is kept with the other absent,
    // tagged as entered.
    if (low.value || high.value)
      choice.entered.push_back({series, low.value, high.value, LimitSource::Entered});
  }
  return {std::move(choice), {}};
}

} // namespace quillon

#include "archive_window/moc_series_limits_grid.cpp"
