#pragma once
// The chart of the log chart window (Chart1): one line series per quantity, legend check boxes
// that hide and show a series, pages of 100 points each scaled to its own values, right-drag
// zoom in the chosen direction, wheel zoom, left-drag pan, and the point hint.
//
// Keys (the chart takes the focus when clicked): PgDn/PgUp next and previous page, Home and End
// the first and last page, Ctrl+0 every point at once, Backspace the zoom before the last
// right-drag, Esc (or a double click) the unzoomed page (or the whole view).
//
// Limits on a series show as dashed lines at their bounds, and a two-sided limit also as a
// light band between them, in the series' colour; they hide with their series.

#include "core/statistics.h"
#include "logs/chart_model.h"

#include <QLabel>
#include <QRubberBand>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

class QCustomPlot;
class QCPAbstractItem;
class QCPGraph;
class QCPTextElement;
class QCPRange;
class QCheckBox;
class QMouseEvent;

namespace quillon {

class LogChartView : public QWidget {
  Q_OBJECT
public:
  // A right-drag shorter than this, in the zoom direction, does not zoom.
  static constexpr int kMinZoomDrag = 12;

  // How long the point hint stays.
  static constexpr std::chrono::milliseconds kHintTime{3500};

  explicit LogChartView(QWidget* parent = nullptr);
  ~LogChartView() override;
  // Tests shorten the hint's stay.
  void SetHintTime(std::chrono::milliseconds hintTime) { hintTimer_.setInterval(hintTime); }

  // Removes every series and point and makes count (4 or 5) empty series with their titles,
  // colours and legend boxes; the title names the model.
  void BuildChartSeries(int count);
  // The points; after changing them call ShowData() (a whole new set) or ShowLivePoint().
  ChartData& Data() { return data_; }
  const ChartData& Data() const { return data_; }
  // Hands the model's points to the series and shows the first page.
  void ShowData();
  // Hands the model's newest point to the series; the live view runs from 0 to 200 past it.
  void ShowLivePoint();

  void SetZoomDirection(Qt::Orientation direction);
  Qt::Orientation ZoomDirection() const { return zoomDirection_; }

  // ---- pages and zoom ----
  std::size_t CurrentPage() const { return page_; }
  std::size_t PageCount() const { return data_.PageCount(); }
  void ShowPage(std::size_t page);
  // Zooms to the band between two pixel positions along the zoom direction (as a right-drag
  // does); false when the band is shorter than kMinZoomDrag.
  bool ZoomBand(int fromPixel, int toPixel);
  // Back to the range before the last band zoom; false when there is none.
  bool UndoZoom();
  // Back to the unzoomed page (or live view).
  void Unzoom();
  bool IsZoomed() const;
  QString PageIndicator() const;
  // Every point at once, scaled to the shown series; the pages stay where they were.
  void ShowAll();
  bool ShowsAll() const { return home_ == Home::All; }
  // The points inside the horizontal range on screen (first and last index); nothing when none.
  std::optional<std::pair<std::size_t, std::size_t>> VisiblePoints() const;

  // ---- limits ----
  // Replaces the limits drawn (a limit on a series the chart lacks is not drawn).
  void SetLimits(std::vector<Limit> limits);
  const std::vector<Limit>& Limits() const { return limits_; }
  // The drawn limit lines and bands, each named "LimitLine<series>" or "LimitBand<series>".
  std::vector<QCPAbstractItem*> LimitItems() const;

  // ---- series ----
  int SeriesCount() const { return static_cast<int>(graphs_.size()); }
  bool SeriesShown(int series) const;
  QCheckBox* LegendBox(int series) const;

  // ---- point hint ----
  void ShowPointHint(int series, std::size_t index, QPoint at);
  bool HintShown() const { return !hint_.isHidden(); }
  QString HintText() const { return hint_.text(); }

  QCustomPlot& Plot() { return *plot_; }
  QString Title() const;
  // The chart as it is on screen, drawn afresh.
  QImage Picture();

signals:
  // The horizontal range on screen changed (page, zoom, pan, whole view, new points).
  void visibleRangeChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  enum class Home { Pages, Live, All };
  void OnLegendToggled();
  void ApplyHome();
  void ComputeHome();
  void UpdateIndicator();
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  void OnRightPress(QMouseEvent* event);
  void OnRightMove(QMouseEvent* event);
  void OnRightRelease(QMouseEvent* event);
  std::array<bool, kMaxChartSeries> ShownFlags() const;
  void DrawLimits();

  ChartData data_;
  QCustomPlot* plot_;
  QCPTextElement* title_;
  QWidget* legend_;
  QLabel* indicator_;
  std::vector<QCPGraph*> graphs_;
  std::vector<QCheckBox*> legendBoxes_;
  std::vector<Limit> limits_;
  struct LimitItem {
    QCPAbstractItem* item;
    int series;
  };
  std::vector<LimitItem> limitItems_;
  Qt::Orientation zoomDirection_ = Qt::Horizontal;
  Home home_ = Home::Pages;
  std::size_t page_ = 0;
  double homeXLow_ = 0, homeXHigh_ = 10, homeYLow_ = 0, homeYHigh_ = 10;
  struct Ranges {
    double xLow, xHigh, yLow, yHigh;
  };
  std::vector<Ranges> zoomHistory_;
  QRubberBand band_;
  bool bandActive_ = false;
  QPoint bandStart_;
  QLabel hint_;
  QTimer hintTimer_; // Timer1
};

} // namespace quillon
