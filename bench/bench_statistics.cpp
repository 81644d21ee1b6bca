// Statistics of a whole log memory (five series, two limits), timed against one plain pass that
// only sums the same values, measured in the same run so the ratio holds on any machine.

#include "core/statistics.h"
#include "realistic_log.h"
#include "thread_time.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRepeats = 15;

template <typename Run> double BestMilliseconds(Run&& run) {
  return quillon::bench::BestMilliseconds(kRepeats, run);
}

} // namespace

int main() {
  using namespace quillon;
  const std::vector<std::uint8_t> memory = bench::RealisticMemory();
  RecordSeries records;
  records.reserve(kRecordsPerMemory);
  AppendBlockRecords(memory, records);
  records.hasIlluminance = true;
  volatile double sink = 0;

  // Baseline: one pass summing the five columns.
  const double sumMs = BestMilliseconds([&] {
    double sum = 0;
    for (const SeriesId id : kAllSeries) {
      for (const float value : SeriesValues(records, id)) {
        sum += value;
      }
    }
    sink = sink + sum;
  });

  StatisticsOptions options;
  options.limits = {{SeriesId::TemperatureC, 2.0, 25.0}, {SeriesId::Humidity, std::nullopt, 70.0}};
  std::size_t excursions = 0;
  const double statisticsMs = BestMilliseconds([&] {
    const Statistics s = ComputeStatistics(records, options);
    excursions = s.limits[0].excursions.size() + s.limits[1].excursions.size();
    sink = sink + s.series[0].mean;
  });

  const double ratio = statisticsMs / sumMs;
  const bool met = statisticsMs < 15.0 && ratio <= 3.0;
  std::printf("statistics: %zu records, 5 series, 2 limits (%zu excursions), best of %d runs\n",
              records.size(), excursions, kRepeats);
  std::printf("%-34s %8.2f ms\n", "sum the five columns (baseline)", sumMs);
  std::printf("%-34s %8.2f ms  %5.2fx sum baseline  goal 15 ms and 3x: %s\n", "statistics",
              statisticsMs, ratio, met ? "met" : "MISSED");
  return records.size() == kRecordsPerMemory ? 0 : 1;
}
