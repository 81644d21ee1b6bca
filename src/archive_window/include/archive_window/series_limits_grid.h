#pragma once
// One row per series: whether it is charted, the low and high limit the user typed for it (a
// product's 2..8 °C), and the logger's output-rule limits on it for comparison. The Archive
// window and its report dialog both use it.

#include "archive_window/archive_controller.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <array>
#include <span>
#include <string>

namespace quillon {

class SeriesLimitsGrid : public QWidget {
  Q_OBJECT
public:
  explicit SeriesLimitsGrid(QWidget* parent = nullptr);

  void Show(const SeriesChoice& choice);
  // The output-rule limits that hold for the records shown, in their own column.
  void ShowRuleLimits(std::span<const Limit> limits);

  // The choice as the grid shows it, or what is wrong with a typed bound.
  struct Reading {
    std::optional<SeriesChoice> choice;
    std::string error;
  };
  Reading Read() const;

  QCheckBox& ChartBox(SeriesId series) { return RowOf(series).chart; }
  QLineEdit& LowEdit(SeriesId series) { return RowOf(series).low; }
  QLineEdit& HighEdit(SeriesId series) { return RowOf(series).high; }
  QString RuleText(SeriesId series) const { return RowOf(series).rule.text(); }

signals:
  // A box was ticked or a bound typed (when its editing finished).
  void edited();

private:
  struct Row {
    QCheckBox chart;
    QLineEdit low;
    QLineEdit high;
    QLabel rule;
  };
  Row& RowOf(SeriesId series) { return rows_[static_cast<std::size_t>(series)]; }
  const Row& RowOf(SeriesId series) const { return rows_[static_cast<std::size_t>(series)]; }

  std::array<Row, kSeriesCount> rows_;
};

} // namespace quillon
