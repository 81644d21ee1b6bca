/*
 * Decides when a series of timed readings raises, updates and clears an alarm under one AlarmRule.
 * AlarmEvaluator keeps the last time, the readings counted toward the delay and the active
 * occurrence; Feed takes samples in time order and returns a change, with Count deciding when an
 * alarm starts. RunAlarmRule replays a whole series, AlarmSamplesOf turns records into UTC
 * samples, and AlarmsOverlap, MatchingAlarm and MergedAlarm pair and join occurrences found in
 * different runs.
 */
#include "core/alarm_evaluator.h"

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

constexpr std::int64_t kUnixAtLoggerEpoch = 946'684'800; // 2000-01-01 00:00:00 UTC

// Distance past the nearer violated limit, negative inside: with low 2 and high 8, value 1 gives 1
// and value 5 gives -3. With no limit it stays -HUGE_VAL.
double BeyondLimits(const AlarmRule& rule, double value) {
  double beyond = -HUGE_VAL;
  if (rule.low)
    beyond = std::max(beyond, *rule.low - value);
  if (rule.high)
    beyond = std::max(beyond, value - *rule.high);
  return beyond;
}

} // namespace

AlarmEvaluator::AlarmEvaluator(AlarmRule rule, AlarmEvaluatorSettings settings)
    : rule_(std::move(rule)), settings_(settings) {}

bool AlarmEvaluator::Outside(double value) const {
  return (rule_.low && value < *rule_.low) || (rule_.high && value > *rule_.high);
}

// With low 2, high 8 and hysteresis 0.5 an alarm clears only for 2.5 <= value <= 7.5; a reading of
// 7.8 keeps it active although it is inside the limits.
bool AlarmEvaluator::BackWithin(double value) const {
  return (!rule_.low || value >= *rule_.low + rule_.hysteresis) &&
         (!rule_.high || value <= *rule_.high - rule_.hysteresis);
}

double AlarmEvaluator::Beyond(double value) const {
  return BeyondLimits(rule_, value);
}

std::optional<AlarmChange> AlarmEvaluator::Feed(AlarmSample sample) {
  // NaN readings and samples not later than the last accepted one are dropped and leave all state
  // unchanged.
  if (std::isnan(sample.value) || (lastTime_ && sample.time <= *lastTime_))
    return std::nullopt;
  // A gap only matters while no alarm is active: then the readings counted before it are
  // forgotten.
  const bool gap =
      lastTime_ && settings_.gapSeconds > 0 && sample.time - *lastTime_ > settings_.gapSeconds;
  lastTime_ = sample.time;
  const bool outside = Outside(sample.value);
  if (active_) {
    if (BackWithin(sample.value)) {
      AlarmOccurrence ended = *active_;
      ended.ended = sample.time;
      active_.reset();
      return AlarmChange{AlarmChangeKind::Cleared, ended};
    }
    // The extreme moves only to a reading further past the limits than the current extreme.
    if (outside && Beyond(sample.value) > Beyond(active_->extreme)) {
      active_->extreme = sample.value;
      active_->extremeAt = sample.time;
      return AlarmChange{AlarmChangeKind::ExtremeUpdated, *active_};
    }
    return std::nullopt;
  }
  if (gap)
    counted_.clear();
  return Count(sample, outside);
}

std::optional<AlarmChange> AlarmEvaluator::Count(AlarmSample sample, bool outside) {
  if (rule_.counting == AlarmCounting::Consecutive) {
    if (!outside) {
      counted_.clear();
      return std::nullopt;
    }
  } else {
    // Cumulative mode keeps a sliding window: with a 600 s window at time 1000, an entry at 400
    // drops out. In consecutive mode any inside reading restarts the count instead.
    while (!counted_.empty() && counted_.front().time <= sample.time - rule_.windowSeconds)
      counted_.pop_front();
  }
  counted_.push_back({sample.time, sample.value, outside});
  if (!outside)
    return std::nullopt;

  std::int64_t readings = 0;
  std::int64_t secondsOut = 0;
  const Counted* first = nullptr;
  const Counted* extreme = nullptr;
  for (std::size_t i = 0; i < counted_.size(); ++i) {
    const Counted& c = counted_[i];
    if (!c.outside)
      continue;
    ++readings;
    // An outside reading counts the seconds up to the next counted reading, and the newest adds
    // nothing. Consecutive, delay 60 s, outside readings at 0, 30 and 60: 30 + 30 = 60, so the
    // alarm is raised at 60 and starts at 0.
    if (i + 1 < counted_.size())
      secondsOut += counted_[i + 1].time - c.time;
    if (!first)
      first = &c;
    if (!extreme || Beyond(c.value) > Beyond(extreme->value))
      extreme = &c;
  }
  // A readings delay of 0 acts as 1; a seconds delay of 0 raises on the first outside reading.
  const bool delayMet = rule_.delay.unit == AlarmDelay::Unit::Readings
                            ? readings >= std::max<std::int64_t>(rule_.delay.amount, 1)
                            : secondsOut >= rule_.delay.amount;
  if (!delayMet)
    return std::nullopt;
  active_ = AlarmOccurrence{first->time, std::nullopt, extreme->value, extreme->time};
  counted_.clear();
  return AlarmChange{AlarmChangeKind::Raised, *active_};
}

std::vector<AlarmOccurrence> RunAlarmRule(const AlarmRule& rule,
                                          std::span<const AlarmSample> samples,
                                          AlarmEvaluatorSettings settings) {
  AlarmEvaluator evaluator(rule, settings);
  std::vector<AlarmOccurrence> found;
  for (const AlarmSample& sample : samples) {
    const std::optional<AlarmChange> change = evaluator.Feed(sample);
    if (!change)
      continue;
    if (change->kind == AlarmChangeKind::Raised)
      found.push_back(change->occurrence);
    else
      found.back() = change->occurrence;
  }
  return found;
}

std::vector<AlarmSample> AlarmSamplesOf(const RecordSeries& records, SeriesId series,
                                        std::span<const std::int32_t> utcOffsetSeconds) {
  const std::span<const float> values = SeriesValues(records, series);
  std::vector<AlarmSample> samples;
  samples.reserve(values.size());
  for (std::size_t i = 0; i < values.size() && i < records.size(); ++i) {
    const std::int32_t offset = i < utcOffsetSeconds.size() ? utcOffsetSeconds[i] : 0;
    // Without a full utc column, logger time counts from kUnixAtLoggerEpoch in local time;
    // subtracting the offset gives UTC, so an offset of 3600 moves a reading an hour earlier.
    const std::int64_t utc = records.utc.size() == records.size()
                                 ? records.utc[i]
                                 : records.time[i] + kUnixAtLoggerEpoch - offset;
    samples.push_back({utc, DecimalOfFloat(values[i])});
  }
  return samples;
}

bool AlarmsOverlap(const AlarmOccurrence& a, const AlarmOccurrence& b) {
  // An occurrence without an end reaches forever, and an end equal to the other's start counts as
  // overlap.
  const bool aBeforeBEnds = !b.ended || a.started <= *b.ended;
  const bool bBeforeAEnds = !a.ended || b.started <= *a.ended;
  return aBeforeBEnds && bBeforeAEnds;
}

std::optional<std::size_t> MatchingAlarm(std::span<const AlarmOccurrence> known,
                                         const AlarmOccurrence& found) {
  for (std::size_t i = 0; i < known.size(); ++i)
    if (AlarmsOverlap(known[i], found))
      return i;
  return std::nullopt;
}

AlarmOccurrence MergedAlarm(const AlarmRule& rule, const AlarmOccurrence& kept,
                            const AlarmOccurrence& found) {
  AlarmOccurrence merged = kept;
  merged.started = std::min(kept.started, found.started);
  // The extreme further past the limits wins; on a tie the earlier one is kept.
  if (BeyondLimits(rule, found.extreme) > BeyondLimits(rule, kept.extreme) ||
      (BeyondLimits(rule, found.extreme) == BeyondLimits(rule, kept.extreme) &&
       found.extremeAt < kept.extremeAt)) {
    merged.extreme = found.extreme;
    merged.extremeAt = found.extremeAt;
  }
  // The later end is taken only when both have one; otherwise kept's end stays.
  if (kept.ended && found.ended)
    merged.ended = std::max(*kept.ended, *found.ended);
  return merged;
}

} // namespace quillon
