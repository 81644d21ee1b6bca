#pragma once
// What a range plot's axes and legend say beside its lines: the axes titled with the series they
// carry and their units, and a legend entry naming each limit drawn as a band.

#include "report/range_plot.h"

class QCustomPlot;

namespace quillon {

// The time axis as the logger's clock, each value axis with the titles of its series ("Temperature
// °C, Humidity %RH"); an axis without series gets no title.
void TitleAxes(QCustomPlot& plot, const RangePlot& range);

// Replaces the legend's limit entries with one per titled band of range: a dashed line in its
// series' colour and the limit's name.
void NameLimitsInLegend(QCustomPlot& plot, const RangePlot& range);

} // namespace quillon
