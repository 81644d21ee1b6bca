#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon {

namespace {

constexpr double kKelvinOffset = 273.15;

// Each record's weight: the time until the next record, capped at the range's median spacing;
// the last record stands for the cap. Times that go backwards weigh nothing.
class Weights {
public:
  Weights(std::span<const LoggerSeconds> times, std::int64_t cap) : times_(times), cap_(cap) {}
  std::int64_t operator()(std::size_t i) const {
    if (i + 1 == times_.size()) {
      return cap_;
    }
    return std::clamp<std::int64_t>(times_[i + 1] - times_[i], 0, cap_);
  }

private:
  std::span<const LoggerSeconds> times_;
  std::int64_t cap_;
};

// The lower median of the spacings. Records at a steady interval make one spacing the majority,
// found in two linear passes; only an irregular record pays for a selection.
std::int64_t MedianSpacing(std::span<const LoggerSeconds> times) {
  if (times.size() < 2) {
    return 0;
  }
  const std::size_t n = times.size() - 1;
  std::int64_t candidate = 0;
  std::size_t votes = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t spacing = times[i + 1] - times[i];
    if (votes == 0) {
      candidate = spacing;
      votes = 1;
    } else {
      votes += spacing == candidate ? 1 : std::size_t(-1);
    }
  }
  std::size_t occurrences = 0;
  for (std::size_t i = 0; i < n; ++i) {
    occurrences += times[i + 1] - times[i] == candidate ? 1 : 0;
  }
  if (occurrences * 2 > n) {
    return std::max<std::int64_t>(candidate, 0);
  }
  std::vector<std::int64_t> spacings(n);
  for (std::size_t i = 0; i < n; ++i) {
    spacings[i] = times[i + 1] - times[i];
  }
  const auto middle = spacings.begin() + static_cast<std::ptrdiff_t>((n - 1) / 2);
  std::nth_element(spacings.begin(), middle, spacings.end());
  return std::max<std::int64_t>(*middle, 0);
}

// Σ w·e^(−k/T) kept relative to the largest exponent seen so far, so the terms (near e^−34 at
// room temperature) never underflow, whatever ΔH is.
class MktSum {
public:
  explicit MktSum(double activationKjPerMol)
      : k_(activationKjPerMol * 1000.0 / kGasConstant) {}

  void Add(double kelvin, double weight) {
    if (!(weight > 0.0)) {
      return;
    }
    weightSum_ += weight;
    if (kelvin != lastKelvin_) {
      const double exponent = -k_ / kelvin;
      if (exponent > largest_) {
        sum_ *= std::exp(largest_ - exponent);
        largest_ = exponent;
      }
      lastKelvin_ = kelvin;
      lastTerm_ = std::exp(exponent - largest_);
    }
    sum_ += weight * lastTerm_;
  }

  std::optional<double> Kelvin() const {
    if (!(weightSum_ > 0.0) || !(k_ > 0.0)) {
      return std::nullopt;
    }
    return -k_ / (std::log(sum_ / weightSum_) + largest_);
  }

private:
  double k_;
  double sum_ = 0.0;
  double weightSum_ = 0.0;
  double largest_ = -std::numeric_limits<double>::infinity();
  double lastKelvin_ = std::numeric_limits<double>::quiet_NaN();
  double lastTerm_ = 0.0;
};

bool IsTemperature(SeriesId id) {
  return id == SeriesId::TemperatureC || id == SeriesId::TemperatureF;
}
double KelvinOf(SeriesId id, double value) {
  return (id == SeriesId::TemperatureF ? (value - 32.0) / 1.8 : value) + kKelvinOffset;
}
double UnitOfKelvin(SeriesId id, double kelvin) {
  const double celsius = kelvin - kKelvinOffset;
  return id == SeriesId::TemperatureF ? celsius * 1.8 + 32.0 : celsius;
}

// Extremes, moments and MKT of one column in one pass. The moments are taken about the first
// value so that a large level does not eat the variance.
SeriesStatistics SeriesPass(SeriesId id, std::span<const float> values,
                            std::span<const LoggerSeconds> times, const Weights& weightOf,
                            bool unitWeights, double activationKjPerMol) {
  SeriesStatistics s;
  s.series = id;
  const bool withMkt = IsTemperature(id);
  MktSum mkt(activationKjPerMol);
  double shift = 0.0;
  double weightSum = 0.0;
  double sum1 = 0.0;
  double sum2 = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float value = values[i];
    if (std::isnan(value)) {
      continue;
    }
    const LoggerSeconds t = times[i];
    if (s.count++ == 0) {
      s.first = t;
      s.min = s.max = shift = value;
      s.minAt = s.maxAt = t;
    } else if (value < s.min) {
      s.min = value;
      s.minAt = t;
    } else if (value > s.max) {
      s.max = value;
      s.maxAt = t;
    }
    s.last = t;
    const double w = unitWeights ? 1.0 : static_cast<double>(weightOf(i));
    const double d = value - shift;
    weightSum += w;
    sum1 += w * d;
    sum2 += w * d * d;
    if (withMkt) {
      mkt.Add(KelvinOf(id, value), w);
    }
  }
  if (s.count == 0) {
    return s;
  }
  if (!(weightSum > 0.0)) {
    // Every record at the same instant: each one counts once.
    return SeriesPass(id, values, times, weightOf, true, activationKjPerMol);
  }
  const double meanOffset = sum1 / weightSum;
  s.mean = shift + meanOffset;
  s.sd = std::sqrt(std::max(0.0, sum2 / weightSum - meanOffset * meanOffset));
  if (withMkt) {
    if (const auto kelvin = mkt.Kelvin()) {
      s.mkt = UnitOfKelvin(id, *kelvin);
    }
  }
  return s;
}

LimitStatistics LimitPass(const Limit& limit, std::span<const float> values,
                          std::span<const LoggerSeconds> times, const Weights& weightOf) {
  LimitStatistics result;
  result.limit = limit;
  // Readings are floats: compare with the bound as the float it names, so a reading shown as
  // the limit itself is not outside.
  const float low = limit.low ? static_cast<float>(*limit.low)
                              : -std::numeric_limits<float>::infinity();
  const float high = limit.high ? static_cast<float>(*limit.high)
                                : std::numeric_limits<float>::infinity();
  bool inRun = false;
  double runDistance = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float value = values[i];
    if (std::isnan(value)) {
      continue;
    }
    const bool below = value < low;
    const bool above = value > high;
    if (!below && !above) {
      inRun = false;
      continue;
    }
    const std::int64_t w = weightOf(i);
    (below ? result.secondsBelow : result.secondsAbove) += w;
    const double distance = below ? double(low) - value : double(value) - high;
    if (!inRun) {
      inRun = true;
      result.excursions.push_back({times[i], times[i], 0, value, times[i]});
      runDistance = distance;
    }
    Excursion& run = result.excursions.back();
    run.seconds += w;
    run.end = times[i] + w;
    if (distance > runDistance) {
      runDistance = distance;
      run.extreme = value;
      run.extremeAt = times[i];
    }
  }
  for (std::size_t i = 1; i < result.excursions.size(); ++i) {
    if (result.excursions[i].seconds > result.excursions[result.longest].seconds) {
      result.longest = i;
    }
  }
  return result;
}

GapStatistics GapPass(std::span<const LoggerSeconds> times, std::int64_t threshold) {
  GapStatistics result;
  result.thresholdSeconds = threshold;
  if (threshold <= 0) {
    return result;
  }
  for (std::size_t i = 1; i < times.size(); ++i) {
    if (times[i] - times[i - 1] > threshold) {
      result.gaps.push_back({times[i - 1], times[i]});
    }
  }
  return result;
}

} // namespace

std::int64_t LimitStatistics::longestSeconds() const {
  return excursions.empty() ? 0 : excursions[longest].seconds;
}

std::optional<LoggerSeconds> LimitStatistics::longestStart() const {
  if (excursions.empty()) {
    return std::nullopt;
  }
  return excursions[longest].start;
}

std::int64_t GapStatistics::longestSeconds() const {
  std::int64_t longest = 0;
  for (const Gap& gap : gaps) {
    longest = std::max(longest, gap.seconds());
  }
  return longest;
}

const SeriesStatistics* Statistics::Find(SeriesId id) const {
  for (const SeriesStatistics& s : series) {
    if (s.series == id) {
      return &s;
    }
  }
  return nullptr;
}

RecordRange AllRecords(const RecordSeries& records) {
  return {0, records.size()};
}

RecordRange RecordsBetween(const RecordSeries& records, LoggerSeconds from, LoggerSeconds to) {
  const auto begin = std::lower_bound(records.time.begin(), records.time.end(), from);
  const auto end = std::upper_bound(begin, records.time.end(), to);
  return {static_cast<std::size_t>(begin - records.time.begin()),
          static_cast<std::size_t>(end - begin)};
}

Statistics ComputeStatistics(const RecordSeries& records, RecordRange range,
                             const StatisticsOptions& options) {
  Statistics result;
  const std::size_t first = std::min(range.first, records.size());
  const std::size_t count = std::min(range.count, records.size() - first);
  const std::span<const LoggerSeconds> times =
      std::span<const LoggerSeconds>(records.time).subspan(first, count);
  result.records = count;
  if (count > 0) {
    result.from = times.front();
    result.to = times.back();
  }
  result.medianSpacing = MedianSpacing(times);
  std::int64_t cap = result.medianSpacing;
  if (count < 2 && options.intervalSeconds) {
    cap = *options.intervalSeconds; // one record stands for one logging interval
  }
  const Weights weightOf(times, cap);
  const auto column = [&](SeriesId id) {
    const std::span<const float> all = SeriesValues(records, id);
    return all.size() < first + count ? std::span<const float>() : all.subspan(first, count);
  };
  for (const SeriesId id : SeriesOf(records)) {
    result.series.push_back(
        SeriesPass(id, column(id), times, weightOf, cap == 0, options.mktActivationKjPerMol));
  }
  for (const Limit& limit : options.limits) {
    result.limits.push_back(LimitPass(limit, column(limit.series), times, weightOf));
  }
  const std::int64_t spacing = options.intervalSeconds.value_or(result.medianSpacing);
  result.gaps = GapPass(times, 3 * spacing);
  return result;
}

Statistics ComputeStatistics(const RecordSeries& records, const StatisticsOptions& options) {
  return ComputeStatistics(records, AllRecords(records), options);
}

std::optional<double> MeanKineticTemperatureC(std::span<const float> celsius,
                                              std::span<const std::int64_t> weights,
                                              double activationKjPerMol) {
  MktSum sum(activationKjPerMol);
  const std::size_t n = std::min(celsius.size(), weights.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isnan(celsius[i])) {
      sum.Add(celsius[i] + kKelvinOffset, static_cast<double>(weights[i]));
    }
  }
  const auto kelvin = sum.Kelvin();
  return kelvin ? std::optional<double>(*kelvin - kKelvinOffset) : std::nullopt;
}

} // namespace quillon
