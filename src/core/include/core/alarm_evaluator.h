#pragma once
// Runs one alarm rule over the samples of one logger's series, in time order, and says when its
// alarm is raised, when its extreme grows and when it ends. The same evaluator serves live
// readings (fed one at a time) and stored records (the retrospective pass), so both find the
// same start and end for the same values.
//
// - Out of limits: below low or above high. The alarm is raised at the sample that meets the
//   delay, with its true start: the first sample out of limits that counted towards it.
//   Consecutive counting restarts at every sample within the limits; cumulative counting adds up
//   the samples out of limits within the last window (time out: each sample out of limits stands
//   for the time to the next sample).
// - A raised alarm ends at the first sample within the limits by the hysteresis (at least low + H
//   and at most high - H); that sample's time is its end. Samples in between keep it raised.
// - Extreme: the value furthest beyond its limit, and when it was first seen.
// - A gap (a spacing above gapSeconds) restarts the counting, since nothing is known of the time
//   in between; it does not end a raised alarm, which only a sample back within limits does.
// - A sample without a value (not a number, as a dew point of 0 %RH) or not after the previous
//   sample is ignored.
// Pure C++; times are Unix seconds (UTC).

#include "core/alarm_rules.h"
#include "core/record_series.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace quillon {

struct AlarmSample {
  std::int64_t time = 0; // Unix seconds, UTC
  double value = 0.0;
};

// One excursion that raised an alarm: from its true start to its end (none while it lasts).
struct AlarmOccurrence {
  std::int64_t started = 0;
  std::optional<std::int64_t> ended;
  double extreme = 0.0;
  std::int64_t extremeAt = 0;
  friend bool operator==(const AlarmOccurrence&, const AlarmOccurrence&) = default;
};

enum class AlarmChangeKind : std::uint8_t { Raised, ExtremeUpdated, Cleared };

// A change of the alarm, with the occurrence as it stands after it (ended set when Cleared).
struct AlarmChange {
  AlarmChangeKind kind = AlarmChangeKind::Raised;
  AlarmOccurrence occurrence;
};

struct AlarmEvaluatorSettings {
  // A spacing of samples above this restarts the counting; 0: never (for stored records, three
  // logging intervals, as gaps are found elsewhere).
  std::int64_t gapSeconds = 0;
};

class AlarmEvaluator {
public:
  explicit AlarmEvaluator(AlarmRule rule, AlarmEvaluatorSettings settings = {});

  // One sample, after every earlier one; the change it makes, if any (one at most).
  std::optional<AlarmChange> Feed(AlarmSample sample);

  // The alarm raised and not yet ended.
  const std::optional<AlarmOccurrence>& active() const { return active_; }
  const AlarmRule& rule() const { return rule_; }

private:
  struct Counted {
    std::int64_t time = 0;
    double value = 0.0;
    bool outside = false;
  };
  bool Outside(double value) const;
  bool BackWithin(double value) const;
  double Beyond(double value) const; // > 0 when out of limits, by how much
  std::optional<AlarmChange> Count(AlarmSample sample, bool outside);

  AlarmRule rule_;
  AlarmEvaluatorSettings settings_;
  std::optional<std::int64_t> lastTime_;
  std::deque<Counted> counted_; // the samples that count towards the delay, oldest first
  std::optional<AlarmOccurrence> active_;
};

// The retrospective pass: every alarm the rule raises over samples in time order, each with its
// true start and end; the last has no end when it still lasts at the last sample.
std::vector<AlarmOccurrence> RunAlarmRule(const AlarmRule& rule,
                                          std::span<const AlarmSample> samples,
                                          AlarmEvaluatorSettings settings = {});

// The samples of one series of stored records, on the UTC clock: the records' own instants where
// the archive gave them, else each record's logger time less the PC's UTC offset at its download
// (east positive). Values are the decimals the logger
// shows (a float 8.1 is 8.1, not 8.1000004), so a value on a limit is not out of it.
std::vector<AlarmSample> AlarmSamplesOf(const RecordSeries& records, SeriesId series,
                                        std::span<const std::int32_t> utcOffsetSeconds);

// Whether two occurrences share any instant (an open one lasts for ever).
bool AlarmsOverlap(const AlarmOccurrence& a, const AlarmOccurrence& b);

// The alarm of `known` (alarms of the same logger and the same rule, as kept) that the excursion
// `found` in the stored records is: the first that overlaps it in time. Nothing when it is new.
std::optional<std::size_t> MatchingAlarm(std::span<const AlarmOccurrence> known,
                                         const AlarmOccurrence& found);

// A kept alarm joined with the excursion found for it in the stored records: the earlier start
// (the records saw it begin before live readings did), the more extreme value, and the end: open
// while the kept alarm is open, else the later of the two ends.
AlarmOccurrence MergedAlarm(const AlarmRule& rule, const AlarmOccurrence& kept,
                            const AlarmOccurrence& found);

} // namespace quillon
