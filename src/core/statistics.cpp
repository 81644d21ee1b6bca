#include "core/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillon {

namespace {

constexpr double kKelvinOffset = 273.15;

// Each record's weight: the time until the next record, capped at the spacing in force around
// it; the last record weighs as much as the one before it. Times that go backwards weigh
// nothing. The gaps come out of the same pass over the spacings.
struct Spacing {
  std::int64_t median = 0; // the lower median of the spacings; 0 with fewer than 2 records
  std::vector<std::int64_t> weights;
  std::vector<std::size_t> gapAfter; // the records after which the spacing is a gap
};

// The lower median of the spacings, given the majority candidate and how many spacings equal
// it: records at a steady interval make one spacing the majority, and only an irregular record
// pays for a selection.
std::int64_t LowerMedian(std::span<const std::int64_t> spacings, std::int64_t candidate,
                         std::size_t candidateCount) {
  if (candidateCount * 2 > spacings.size())
    return candidate;
  std::vector<std::int64_t> sorted(spacings.begin(), spacings.end());
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>((sorted.size() - 1) / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  return *middle;
}

Spacing SpacingOf(std::span<const LoggerSeconds> times, std::optional<std::int64_t> interval) {
  Spacing spacing;
  const std::size_t n = times.size();
  if (n < 2) {
    spacing.weights.assign(n, interval.value_or(0)); // one record stands for one interval
    return spacing;
  }
  // The raw spacings go into the weights first; the few that need a cap are corrected after
  // the pass, which still reads the raw spacings around each one.
  std::vector<std::int64_t>& weights = spacing.weights;
  weights.resize(n);
  std::int64_t candidate = 0;
  std::size_t votes = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::int64_t raw = times[i + 1] - times[i];
    weights[i] = raw;
    if (votes == 0)
      candidate = raw;
    votes = raw == candidate ? votes + 1 : votes - 1;
  }
  const std::span<const std::int64_t> raw(weights.data(), n - 1);
  std::size_t candidateCount = 0;
  std::vector<std::pair<std::size_t, std::int64_t>> capped;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    candidateCount += raw[i] == candidate ? 1 : 0;
    // Inside a steady stretch the spacing in force is at least this one: no cap, no gap.
    if (i > 0 && i + 2 < n && raw[i - 1] == raw[i] && raw[i + 1] == raw[i] && raw[i] >= 0)
      continue;
    const std::optional<std::int64_t> around = SpacingAround(raw, i);
    const std::int64_t cap = std::max<std::int64_t>(around.value_or(raw[i]), 0);
    if (raw[i] < 0 || raw[i] > cap)
      capped.emplace_back(i, std::clamp<std::int64_t>(raw[i], 0, cap));
    const std::optional<std::int64_t> threshold = GapThreshold(interval, around);
    if (threshold && raw[i] > *threshold)
      spacing.gapAfter.push_back(i);
  }
  spacing.median = std::max<std::int64_t>(LowerMedian(raw, candidate, candidateCount), 0);
  for (const auto& [i, weight] : capped)
    weights[i] = weight;
  // As long as the record before it: the spacings around the last one may hold a gap.
  weights[n - 1] = weights[n - 2];
  return spacing;
}

double CelsiusToKelvin(double celsius) {
  return celsius + kKelvinOffset;
}
bool IsTemperature(SeriesId id) {
  return id == SeriesId::TemperatureC || id == SeriesId::TemperatureF;
}
double KelvinOf(SeriesId id, double value) {
  return CelsiusToKelvin(id == SeriesId::TemperatureF ? (value - 32.0) / 1.8 : value);
}

// Σ w·e^(−k/T) over the values of one temperature series. Readings come in tenths, so few
// distinct values recur: the weights are summed per distinct value in the pass, and the
// exponentials are taken once per value at the end, with the largest exponent subtracted first
// so that the terms (near e^−34 at room temperature) never underflow whatever ΔH is.
class MktSum {
public:
  explicit MktSum(SeriesId unit) : unit_(unit) { keys_.fill(kEmptyKey); }

  void Add(float value, std::int64_t weight) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::size_t slot = (bits * 0x9E3779B1U) >> (32 - kSlotBits);
    if (keys_[slot] != bits) {
      Claim(slot, bits);
    }
    weights_[slot] += weight;
  }

  // In kelvin; empty without weight or with a ΔH that is not positive.
  std::optional<double> Kelvin(double activationKjPerMol) {
    const double k = activationKjPerMol * 1000.0 / kGasConstant;
    for (std::size_t slot = 0; slot < keys_.size(); ++slot) {
      Claim(slot, kEmptyKey);
    }
    // A wild record can decode to a reading at or below absolute zero: it has no place in a
    // formula over kelvin, where it would outweigh every real reading.
    std::erase_if(spilled_, [&](const Term& term) { return !(KelvinOf(unit_, term.value) > 0.0); });
    double largest = -std::numeric_limits<double>::infinity();
    std::int64_t weightSum = 0;
    for (const Term& term : spilled_) {
      largest = std::max(largest, -k / KelvinOf(unit_, term.value));
      weightSum += term.weight;
    }
    if (weightSum <= 0 || !(k > 0.0) || !std::isfinite(k)) {
      return std::nullopt;
    }
    double sum = 0.0;
    for (const Term& term : spilled_) {
      sum +=
          static_cast<double>(term.weight) * std::exp(-k / KelvinOf(unit_, term.value) - largest);
    }
    return -k / (std::log(sum / static_cast<double>(weightSum)) + largest);
  }

private:
  static constexpr int kSlotBits = 11;
  static constexpr std::uint32_t kEmptyKey = 0x7FC00000U; // a NaN: never added
  struct Term {
    float value;
    std::int64_t weight;
  };

  // Moves what a slot has summed to the list and gives the slot to another value.
  void Claim(std::size_t slot, std::uint32_t bits) {
    if (keys_[slot] != kEmptyKey && weights_[slot] != 0) {
      float value = 0.0F;
      std::memcpy(&value, &keys_[slot], sizeof value);
      spilled_.push_back({value, weights_[slot]});
    }
    keys_[slot] = bits;
    weights_[slot] = 0;
  }

  SeriesId unit_;
  std::array<std::uint32_t, std::size_t{1} << kSlotBits> keys_;
  std::array<std::int64_t, std::size_t{1} << kSlotBits> weights_{};
  std::vector<Term> spilled_;
};

// Extremes, moments and MKT of one column in one pass; nothing when no value weighs anything.
// The moments are taken about the first value so that a large level does not eat the variance.
std::optional<SeriesStatistics> ColumnPass(SeriesId id, std::span<const float> values,
                                           std::span<const LoggerSeconds> times,
                                           std::span<const std::int64_t> weights, MktSum* mkt) {
  std::size_t begin = 0;
  while (begin < values.size() && std::isnan(values[begin])) {
    ++begin;
  }
  if (begin == values.size()) {
    return std::nullopt;
  }
  std::size_t end = values.size();
  while (std::isnan(values[end - 1])) {
    --end;
  }
  const float shift = values[begin];
  float min = shift;
  float max = shift;
  std::size_t minIndex = begin;
  std::size_t maxIndex = begin;
  std::size_t count = 0;
  std::int64_t weightSum = 0;
  double sum1 = 0.0;
  double sum2 = 0.0;
  for (std::size_t i = begin; i < end; ++i) {
    const float value = values[i];
    if (std::isnan(value)) {
      continue;
    }
    const std::int64_t w = weights[i];
    const double d = static_cast<double>(value) - shift;
    const double wd = static_cast<double>(w) * d;
    ++count;
    weightSum += w;
    sum1 += wd;
    sum2 += wd * d;
    if (value < min) {
      min = value;
      minIndex = i;
    }
    if (value > max) {
      max = value;
      maxIndex = i;
    }
    if (mkt != nullptr) {
      mkt->Add(value, w);
    }
  }
  if (weightSum <= 0) {
    return std::nullopt;
  }
  SeriesStatistics s;
  s.series = id;
  s.count = count;
  s.first = times[begin];
  s.last = times[end - 1];
  s.min = min;
  s.minAt = times[minIndex];
  s.max = max;
  s.maxAt = times[maxIndex];
  const double total = static_cast<double>(weightSum);
  const double meanOffset = sum1 / total;
  s.mean = shift + meanOffset;
  s.sd = std::sqrt(std::max(0.0, sum2 / total - meanOffset * meanOffset));
  return s;
}

SeriesStatistics SeriesPass(SeriesId id, std::span<const float> values,
                            std::span<const LoggerSeconds> times,
                            std::span<const std::int64_t> weights, double activationKjPerMol) {
  const bool withMkt = IsTemperature(id);
  MktSum mkt(id);
  auto s = ColumnPass(id, values, times, weights, withMkt ? &mkt : nullptr);
  if (!s && !values.empty()) {
    // Every record at the same instant (no record weighs anything): each one counts once.
    const std::vector<std::int64_t> ones(weights.size(), 1);
    mkt = MktSum(id);
    s = ColumnPass(id, values, times, ones, withMkt ? &mkt : nullptr);
  }
  if (!s) {
    SeriesStatistics none;
    none.series = id;
    return none;
  }
  if (withMkt) {
    if (const auto kelvin = mkt.Kelvin(activationKjPerMol)) {
      const double celsius = *kelvin - kKelvinOffset;
      s->mkt = id == SeriesId::TemperatureF ? celsius * 1.8 + 32.0 : celsius;
    }
  }
  return *s;
}

LimitStatistics LimitPass(const Limit& limit, std::span<const float> values,
                          std::span<const LoggerSeconds> times,
                          std::span<const std::int64_t> weights,
                          std::span<const std::size_t> gapAfter) {
  LimitStatistics result;
  result.limit = limit;
  // Readings are floats: compare with the bound as the float it names, so a reading shown as
  // the limit itself is not outside.
  const float low =
      limit.low ? static_cast<float>(*limit.low) : -std::numeric_limits<float>::infinity();
  const float high =
      limit.high ? static_cast<float>(*limit.high) : std::numeric_limits<float>::infinity();
  bool inRun = false;
  double runDistance = 0.0;
  auto gap = gapAfter.begin();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Nothing is known inside a gap, so no excursion runs through one.
    if (gap != gapAfter.end() && *gap + 1 == i) {
      inRun = false;
      ++gap;
    }
    const float value = values[i];
    if (std::isnan(value)) {
      continue;
    }
    const bool below = value < low;
    const bool above = value > high;
    const std::int64_t w = weights[i];
    result.secondsBelow += below ? w : 0;
    result.secondsAbove += above ? w : 0;
    if (!below && !above) {
      inRun = false;
      continue;
    }
    const double distance = below ? double(low) - value : double(value) - high;
    if (!inRun) {
      inRun = true;
      result.excursions.push_back({times[i], times[i], 0, value, times[i]});
      runDistance = distance;
    }
    Excursion& run = result.excursions.back();
    run.seconds += w;
    run.end = i + 1 < times.size() ? times[i] + w : times[i];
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

// The weight of the one record at index of all: its spacing among the records beside it (the
// same weight it has in the whole series), else the logging interval, else nothing.
LoneRecordWeight LoneWeight(std::span<const LoggerSeconds> all, std::size_t index,
                            std::optional<std::int64_t> interval) {
  if (all.size() > 1) {
    // The weight of a record depends on the two spacings either side of its own.
    const std::size_t begin = index >= 2 ? index - 2 : 0;
    const std::size_t end = std::min(all.size(), index + 4);
    const Spacing beside = SpacingOf(all.subspan(begin, end - begin), interval);
    if (const std::int64_t w = beside.weights[index - begin]; w > 0)
      return {LoneRecordWeight::Source::RecordsBeside, w};
  }
  if (interval && *interval > 0)
    return {LoneRecordWeight::Source::LoggingInterval, *interval};
  return {};
}

// A start or end of the asked range further from the records than a gap is a gap; a range
// without records is one gap. An edge nearer than that is the records' own spacing.
void AddRangeEdgeGaps(std::span<const LoggerSeconds> times, std::span<const std::int64_t> weights,
                      const StatisticsOptions& options, std::vector<Gap>& gaps) {
  const auto from = options.rangeFrom;
  const auto to = options.rangeTo;
  if (times.empty()) {
    if (from && to && *to > *from)
      gaps.push_back({*from, *to, true});
    return;
  }
  // Without a spacing or an interval to go by, any time without records is a gap.
  const auto threshold = [&](std::int64_t weight) {
    return GapThreshold(options.intervalSeconds,
                        weight > 0 ? std::optional<std::int64_t>(weight) : std::nullopt)
        .value_or(0);
  };
  if (from && times.front() - *from > threshold(weights.front()))
    gaps.insert(gaps.begin(), {*from, times.front(), true});
  if (to && *to - times.back() > threshold(weights.back()))
    gaps.push_back({times.back(), *to, true});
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
  result.mktActivationKjPerMol = options.mktActivationKjPerMol;
  const std::size_t first = std::min(range.first, records.size());
  const std::size_t count = std::min(range.count, records.size() - first);
  const std::span<const LoggerSeconds> times =
      std::span<const LoggerSeconds>(records.time).subspan(first, count);
  result.records = count;
  if (count > 0) {
    result.from = times.front();
    result.to = times.back();
  }
  Spacing spacing = SpacingOf(times, options.intervalSeconds);
  result.medianSpacing = spacing.median;
  if (count == 1) {
    result.loneRecordWeight = LoneWeight(records.time, first, options.intervalSeconds);
    spacing.weights[0] = result.loneRecordWeight->seconds;
  }
  for (const std::size_t i : spacing.gapAfter)
    result.gaps.gaps.push_back({times[i], times[i + 1]});
  AddRangeEdgeGaps(times, spacing.weights, options, result.gaps.gaps);
  result.intervals = IntervalsInForce(times, spacing.weights, spacing.gapAfter);
  const auto column = [&](SeriesId id) {
    const std::span<const float> all = SeriesValues(records, id);
    return all.size() < first + count ? std::span<const float>() : all.subspan(first, count);
  };
  for (const SeriesId id : SeriesOf(records)) {
    result.series.push_back(
        SeriesPass(id, column(id), times, spacing.weights, options.mktActivationKjPerMol));
  }
  for (const Limit& limit : options.limits) {
    result.limits.push_back(
        LimitPass(limit, column(limit.series), times, spacing.weights, spacing.gapAfter));
  }
  return result;
}

Statistics ComputeStatistics(const RecordSeries& records, const StatisticsOptions& options) {
  return ComputeStatistics(records, AllRecords(records), options);
}

std::optional<double> MeanKineticTemperatureC(std::span<const float> celsius,
                                              std::span<const std::int64_t> weights,
                                              double activationKjPerMol) {
  MktSum sum(SeriesId::TemperatureC);
  const std::size_t n = std::min(celsius.size(), weights.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isnan(celsius[i]) && weights[i] > 0) {
      sum.Add(celsius[i], weights[i]);
    }
  }
  const auto kelvin = sum.Kelvin(activationKjPerMol);
  return kelvin ? std::optional<double>(*kelvin - kKelvinOffset) : std::nullopt;
}

} // namespace quillon
