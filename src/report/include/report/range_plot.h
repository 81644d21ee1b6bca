#pragma once
// A range of records on a time axis, drawn by the chart class the windows use: one line per
// series (broken where the records have a gap), the allowed band of each limit in its series'
// colour, and the gaps shaded. The report draws it onto its page and the Archive window shows it.

#include "core/record_series.h"

#include <QColor>
#include <QString>

#include <optional>
#include <span>
#include <vector>

class QCustomPlot;

namespace quillon {

struct PlotSeries {
  QString title;
  QColor colour;
  std::span<const float> values; // one per record; NaN leaves a hole
  bool rightAxis = false;        // large values (lux) get their own scale
};

struct PlotBand {
  int series = 0; // index into the plotted series
  std::optional<double> low;
  std::optional<double> high;
  QString title{}; // the limit as the legend names it; no legend entry when empty
};

struct PlotGap {
  LoggerSeconds from = 0;
  LoggerSeconds to = 0;
};

struct RangePlot {
  std::span<const LoggerSeconds> time;
  std::vector<PlotSeries> series;
  std::vector<PlotBand> bands;
  std::vector<PlotGap> gaps;
};

// The plot key of a logger time: seconds as the date-time ticker reads them (UTC, so the logger's
// own clock is shown unshifted).
double PlotKey(LoggerSeconds seconds);
LoggerSeconds LoggerSecondsOfKey(double key);

// Replaces everything on plot with range: axes with their titles, series, bands (each named in
// the legend) and gaps, and fits the axes.
// Lines are drawn with one point per pixel column at most (the chart's own sampling).
void ShowRangePlot(QCustomPlot& plot, const RangePlot& range);

// The key range of the records with a little room; the whole range when there are none.
void FitRangePlot(QCustomPlot& plot, const RangePlot& range);

} // namespace quillon
