/*
 * Puts records in time order and keeps one record per time, counting the dropped repeats in
 * repeated.
 */
#include "core/statistics.h"

#include <algorithm>
#include <numeric>

namespace quillon {

RecordSeries InTimeOrder(const RecordSeries& records, std::size_t& repeated) {
  std::vector<std::size_t> order(records.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The stable sort keeps stored order among equal times, so for each time the first stored record
  // is the one kept.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return records.time[a] < records.time[b]; });
  RecordSeries out;
  out.hasIlluminance = records.hasIlluminance;
  out.reserve(records.size());
  repeated = 0;
  // A column shorter than the time column gives 0 for the records it lacks.
  const auto column = [&](const std::vector<float>& values, std::size_t i) {
    return i < values.size() ? values[i] : 0.0F;
  };
  for (const std::size_t i : order) {
    // After sorting, equal times sit together, so comparing with the last kept time catches every
    // repeat.
    if (!out.time.empty() && out.time.back() == records.time[i]) {
      ++repeated;
      continue;
    }
    out.time.push_back(records.time[i]);
    out.temperatureC.push_back(column(records.temperatureC, i));
    out.temperatureF.push_back(column(records.temperatureF, i));
    out.humidity.push_back(column(records.humidity, i));
    out.dewPoint.push_back(column(records.dewPoint, i));
    out.illuminance.push_back(column(records.illuminance, i));
  }
  return out;
}

} // namespace quillon
