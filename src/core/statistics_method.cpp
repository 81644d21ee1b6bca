// How the statistics came about: the intervals the records were written at, and the method in
// words for whoever reads the figures.

#include "core/statistics.h"

#include <algorithm>
#include <charconv>

namespace quillon {

namespace {

// A run of equal spacings shorter than this is a late or missed record, not an interval.
constexpr std::size_t kSteadySpacings = 2;

std::string ShortestNumber(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, result.ptr};
}

std::string LoneRecordText(const LoneRecordWeight& lone) {
  const std::string seconds = std::to_string(lone.seconds) + " s";
  switch (lone.source) {
  case LoneRecordWeight::Source::RecordsBeside:
    return " The one record stands for the spacing of the records beside it, " + seconds + ".";
  case LoneRecordWeight::Source::LoggingInterval:
    return " The one record stands for the logging interval, " + seconds + ".";
  case LoneRecordWeight::Source::Unknown:
    break;
  }
  return " Neither a spacing nor the logging interval is known: the one record counts for no "
         "time.";
}

} // namespace

std::vector<IntervalInForce> IntervalsInForce(std::span<const LoggerSeconds> times,
                                              std::span<const std::int64_t> weights,
                                              std::span<const std::size_t> gapAfter) {
  struct Run {
    IntervalInForce interval;
    std::size_t spacings = 0;
  };
  std::vector<Run> runs;
  auto gap = gapAfter.begin();
  for (std::size_t i = 0; i + 1 < times.size() && i < weights.size(); ++i) {
    if (gap != gapAfter.end() && *gap == i) {
      ++gap;
      continue;
    }
    const std::int64_t seconds = weights[i];
    if (seconds <= 0)
      continue;
    if (!runs.empty() && runs.back().interval.seconds == seconds &&
        runs.back().interval.to == times[i]) {
      runs.back().interval.to = times[i + 1];
      ++runs.back().spacings;
    } else {
      runs.push_back({{seconds, times[i], times[i + 1]}, 1});
    }
  }
  const bool anySteady = std::any_of(runs.begin(), runs.end(),
                                     [](const Run& r) { return r.spacings >= kSteadySpacings; });
  std::vector<IntervalInForce> intervals;
  for (const Run& run : runs) {
    if (anySteady && run.spacings < kSteadySpacings)
      continue;
    if (!intervals.empty() && intervals.back().seconds == run.interval.seconds)
      intervals.back().to = run.interval.to;
    else
      intervals.push_back(run.interval);
  }
  return intervals;
}

std::string MethodText(const Statistics& statistics) {
  std::string text =
      "Mean, SD of the population and MKT are time-weighted: each record stands for the time to "
      "the next record, at most the spacing in force around it, so a gap counts for nothing; the "
      "last record stands for as long as the one before. MKT with \u0394H = " +
      ShortestNumber(statistics.mktActivationKjPerMol) +
      " kJ/mol and R = " + ShortestNumber(kGasConstant) + " J/(mol K).";
  if (statistics.loneRecordWeight)
    text += LoneRecordText(*statistics.loneRecordWeight);
  return text;
}

} // namespace quillon
