// How the statistics came about: the intervals the records were written at, and the method in
// words for whoever reads the figures.

#include "core/statistics.h"

#include <charconv>

namespace quillon {

namespace {

// A run of equal spacings shorter than this is a late or missed record, not an interval.
constexpr std::size_t kSteadySpacings = 2;
// More short runs than this, and no steady one: the records follow no interval.
constexpr std::size_t kMostIrregular = 8;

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
  // Steady runs make the intervals; short runs count only where there is no steady one, and
  // then only a few (spacings that never settle have no interval to name).
  std::vector<IntervalInForce> steady;
  std::vector<IntervalInForce> irregular;
  IntervalInForce run;
  std::size_t runSpacings = 0;
  const auto endRun = [&] {
    if (runSpacings >= kSteadySpacings) {
      if (!steady.empty() && steady.back().seconds == run.seconds)
        steady.back().to = run.to;
      else
        steady.push_back(run);
    } else if (runSpacings > 0 && steady.empty() && irregular.size() <= kMostIrregular) {
      irregular.push_back(run);
    }
    runSpacings = 0;
  };
  auto gap = gapAfter.begin();
  for (std::size_t i = 0; i + 1 < times.size() && i < weights.size(); ++i) {
    const bool isGap = gap != gapAfter.end() && *gap == i;
    gap += isGap ? 1 : 0;
    const std::int64_t seconds = weights[i];
    if (isGap || seconds <= 0) {
      endRun();
      continue;
    }
    if (runSpacings > 0 && run.seconds == seconds && run.to == times[i]) {
      run.to = times[i + 1];
      ++runSpacings;
      continue;
    }
    endRun();
    run = {seconds, times[i], times[i + 1]};
    runSpacings = 1;
  }
  endRun();
  if (!steady.empty())
    return steady;
  if (irregular.size() > kMostIrregular)
    return {};
  return irregular;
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
