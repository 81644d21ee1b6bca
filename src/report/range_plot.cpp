#include "report/range_plot.h"

#include "logs/chart_model.h"
#include "plot_labels.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon {

namespace {

// 2000-01-01 00:00:00 as seconds since 1970-01-01 (both read as UTC).
constexpr double kLoggerEpochKey = 946684800.0;
constexpr int kSeriesPenWidth = 2;
constexpr int kBandAlpha = 28;
const QColor kGapShade(128, 128, 128, 60);

QCPRange Padded(const ValueRange& range) {
  const auto [low, high] = PaddedRange(range);
  return {low, high};
}

QSharedPointer<QCPGraphDataContainer> LineData(const RangePlot& range, const PlotSeries& series) {
  auto data = QSharedPointer<QCPGraphDataContainer>::create();
  const std::size_t n = std::min(range.time.size(), series.values.size());
  QVector<QCPGraphData> points;
  points.reserve(static_cast<qsizetype>(n + range.gaps.size()));
  auto gap = range.gaps.begin();
  for (std::size_t i = 0; i < n; ++i) {
    const LoggerSeconds t = range.time[i];
    // A NaN point inside each gap ends the line before it, so no slope is drawn across it (a
    // gap before the first record has no line to end).
    while (gap != range.gaps.end() && gap->to <= t) {
      if (i > 0 && gap->from < t)
        points.append(QCPGraphData(PlotKey(gap->from) + 0.5 * (gap->to - gap->from),
                                   std::numeric_limits<double>::quiet_NaN()));
      ++gap;
    }
    points.append(QCPGraphData(PlotKey(t), static_cast<double>(series.values[i])));
  }
  data->set(points, true);
  return data;
}

} // namespace

double PlotKey(LoggerSeconds seconds) {
  return kLoggerEpochKey + static_cast<double>(seconds);
}

LoggerSeconds LoggerSecondsOfKey(double key) {
  return static_cast<LoggerSeconds>(std::llround(key - kLoggerEpochKey));
}

void FitRangePlot(QCustomPlot& plot, const RangePlot& range) {
  if (range.time.empty()) {
    plot.xAxis->setRange(PlotKey(0), PlotKey(86400));
    return;
  }
  const double first = PlotKey(range.time.front());
  const double last = PlotKey(range.time.back());
  const double pad = std::max(60.0, (last - first) * 0.01);
  plot.xAxis->setRange(first - pad, last + pad);
}

void ShowRangePlot(QCustomPlot& plot, const RangePlot& range) {
  plot.clearGraphs();
  plot.clearItems();
  plot.setPlottingHint(QCP::phFastPolylines, true);

  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeSpec(Qt::UTC);
  ticker->setDateTimeFormat("yyyy-MM-dd\nhh:mm");
  plot.xAxis->setTicker(ticker);

  ValueRange left;
  ValueRange right;
  bool anyRight = false;
  for (const PlotSeries& series : range.series) {
    QCPAxis* valueAxis = series.rightAxis ? plot.yAxis2 : plot.yAxis;
    QCPGraph* graph = plot.addGraph(plot.xAxis, valueAxis);
    graph->setName(series.title);
    graph->setPen(QPen(series.colour, kSeriesPenWidth));
    graph->setAdaptiveSampling(true);
    graph->setData(LineData(range, series));
    ValueRange& span = series.rightAxis ? right : left;
    anyRight = anyRight || series.rightAxis;
    for (const float v : series.values)
      span.Take(v);
  }

  for (const PlotBand& band : range.bands) {
    if (band.series < 0 || band.series >= static_cast<int>(range.series.size()))
      continue;
    const PlotSeries& series = range.series[static_cast<std::size_t>(band.series)];
    QCPAxis* valueAxis = series.rightAxis ? plot.yAxis2 : plot.yAxis;
    ValueRange& span = series.rightAxis ? right : left;
    // Two bounds enclose the allowed band, which is shaded; a single bound is its line alone.
    if (band.low && band.high) {
      QColor fill = series.colour;
      fill.setAlpha(kBandAlpha);
      auto* rect = new QCPItemRect(&plot); // owned by the plot
      rect->setClipToAxisRect(true);
      // Across the axis rect whatever the time range: corners far out on the time axis land
      // billions of pixels away on a short period, where the PDF drops the band.
      for (QCPItemPosition* corner : {rect->topLeft, rect->bottomRight}) {
        corner->setAxes(plot.xAxis, valueAxis);
        corner->setTypeX(QCPItemPosition::ptAxisRectRatio);
      }
      rect->topLeft->setCoords(0.0, *band.high);
      rect->bottomRight->setCoords(1.0, *band.low);
      rect->setPen(Qt::NoPen);
      rect->setBrush(fill);
    }
    for (const auto& bound : {band.low, band.high}) {
      if (!bound)
        continue;
      span.Take(*bound);
      auto* line = new QCPItemStraightLine(&plot); // owned by the plot
      line->point1->setAxes(plot.xAxis, valueAxis);
      line->point2->setAxes(plot.xAxis, valueAxis);
      line->point1->setCoords(0, *bound);
      line->point2->setCoords(1, *bound);
      line->setPen(QPen(series.colour, 1, Qt::DashLine));
    }
  }

  for (const PlotGap& gap : range.gaps) {
    auto* rect = new QCPItemRect(&plot); // owned by the plot
    rect->setClipToAxisRect(true);
    rect->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
    rect->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
    rect->topLeft->setCoords(PlotKey(gap.from), 0.0);
    rect->bottomRight->setCoords(PlotKey(gap.to), 1.0);
    rect->setPen(Qt::NoPen);
    rect->setBrush(kGapShade);
  }

  TitleAxes(plot, range);
  NameLimitsInLegend(plot, range);
  plot.legend->setVisible(!range.series.empty());
  plot.yAxis->setRange(Padded(left));
  plot.yAxis2->setVisible(anyRight);
  if (anyRight)
    plot.yAxis2->setRange(Padded(right));
  FitRangePlot(plot, range);
}

} // namespace quillon
