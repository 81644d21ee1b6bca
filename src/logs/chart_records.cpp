/*
 * Turns the chart's points into a record series, dropping any point whose stamp is no real
 * calendar time. points keeps the chart index of each kept record, so a span of chart points maps
 * back to a range of records.
 */
#include "logs/chart_records.h"

#include <algorithm>
#include <limits>

namespace quillon {

namespace {

// A stamp is a real time when the clock reads it back unchanged (no 31 April, no minute 75).
std::optional<LoggerSeconds> TimeOfStamp(const PointStamp& stamp) {
  const LoggerClockFields fields{
      2000 + stamp.yearOffset, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second};
  // Month and day zero are refused here; the round trip below catches the rest.
  if (fields.month < 1 || fields.month > 12 || fields.day < 1) {
    return std::nullopt;
  }
  const LoggerSeconds time = ToLoggerSeconds(fields);
  const LoggerClockFields back = FromLoggerSeconds(time);
  // Any field that comes back changed, such as 31 April turning into 1 May, means the stamp named
  // no real time.
  if (back.year != fields.year || back.month != fields.month || back.day != fields.day ||
      back.hour != fields.hour || back.minute != fields.minute || back.second != fields.second) {
    return std::nullopt;
  }
  return time;
}

} // namespace

ChartRecords RecordsOfChart(const ChartData& data) {
  ChartRecords chart;
  RecordSeries& r = chart.records;
  const std::size_t n = data.PointCount();
  r.reserve(n);
  chart.points.reserve(n);
  r.hasIlluminance = data.SeriesCount() == kMaxChartSeries;
  const auto c = data.Values(0);
  const auto f = data.Values(1);
  const auto h = data.Values(2);
  const auto d = data.Values(3);
  const auto lux = data.Values(4);
  for (std::size_t i = 0; i < n; ++i) {
    const auto time = TimeOfStamp(data.Stamp(i));
    if (!time) {
      continue;
    }
    chart.points.push_back(i);
    r.time.push_back(*time);
    r.temperatureC.push_back(c[i]);
    r.temperatureF.push_back(f[i]);
    r.humidity.push_back(h[i]);
    // No dew point without humidity (the CSV writes "Err" there).
    r.dewPoint.push_back(h[i] > 0.0F ? d[i] : std::numeric_limits<float>::quiet_NaN());
    // A four-series chart gets zero illuminance, so every column keeps one entry per record.
    r.illuminance.push_back(r.hasIlluminance ? lux[i] : 0.0F);
  }
  return chart;
}

RecordRange RecordsOfPoints(const ChartRecords& chart, std::size_t firstPoint,
                            std::size_t lastPoint) {
  // points is ascending, so two binary searches give the first kept record at or after firstPoint
  // and the count up to lastPoint: points {0,2,5} with 1 to 5 gives start 1, count 2.
  const auto begin = std::lower_bound(chart.points.begin(), chart.points.end(), firstPoint);
  const auto end = std::upper_bound(begin, chart.points.end(), lastPoint);
  return {static_cast<std::size_t>(begin - chart.points.begin()),
          static_cast<std::size_t>(end - begin)};
}

} // namespace quillon
