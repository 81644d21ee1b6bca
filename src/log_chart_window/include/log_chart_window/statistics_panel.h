#pragma once
// What a set of records says, as tables: per series the count, the extremes with their times,
// the mean, the deviation and the mean kinetic temperature; per limit the time below and above,
// the excursions and the longest; the gaps; and how the figures were weighted. Two pages: everything loaded and the range the
// chart shows. Used by the log chart window and the Archive window.

#include "core/statistics.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include <array>

namespace quillon {

class StatisticsPanel : public QWidget {
  Q_OBJECT
public:
  enum class Scope { Loaded, Visible };
  enum class Table { Series, Limits };
  // Columns of the series table and of the limits table.
  enum SeriesColumn { kSeriesName, kCount, kMin, kMinAt, kMax, kMaxAt, kMean, kSd, kMkt };
  enum LimitColumn { kLimit, kBelow, kAbove, kExcursions, kLongest, kLongestFrom };

  explicit StatisticsPanel(QWidget* parent = nullptr);

  void Show(Scope scope, const Statistics& statistics);
  // Nothing loaded: both pages say so.
  void Clear();

  // What the pages show, for tests and for a caller that copies them.
  QString Summary(Scope scope) const;
  QString CellText(Scope scope, Table table, int row, int column) const;
  int RowCount(Scope scope, Table table) const;
  QString GapsText(Scope scope) const;
  QString MethodNote(Scope scope) const;

private:
  struct Page {
    QWidget* widget = nullptr;
    QLabel* summary = nullptr;
    QTableWidget* series = nullptr;
    QTableWidget* limits = nullptr;
    QLabel* gaps = nullptr;
    QLabel* method = nullptr;
  };
  Page MakePage(const QString& name);
  const Page& PageOf(Scope scope) const;
  QTableWidget* TableOf(Scope scope, Table table) const;

  QTabWidget tabs_;
  std::array<Page, 2> pages_;
};

// "3 h 05 min", "12 min 30 s", "45 s", "2 d 04 h": a duration as people read it.
QString DurationText(std::int64_t seconds);

} // namespace quillon
