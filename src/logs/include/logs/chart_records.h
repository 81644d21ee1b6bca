#pragma once
// The chart's points as records for the statistics: each point whose label is a real time (a
// wild record's month 13 has no place on a time axis), with the chart point it came from, so a
// visible stretch of the chart maps to a range of records.

#include "core/statistics.h"
#include "logs/chart_model.h"

#include <cstddef>
#include <vector>

namespace quillon {

struct ChartRecords {
  RecordSeries records;
  std::vector<std::size_t> points; // the chart point of each record, ascending
};

ChartRecords RecordsOfChart(const ChartData& data);
// The records of chart points firstPoint to lastPoint (both included).
RecordRange RecordsOfPoints(const ChartRecords& chart, std::size_t firstPoint,
                            std::size_t lastPoint);

} // namespace quillon
