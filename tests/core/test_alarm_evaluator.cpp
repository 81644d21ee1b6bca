// The alarm evaluator over small sample sequences: delays by time and by readings, consecutive
// against cumulative counting, hysteresis, gaps, excursions at the very start and still open at
// the end; the changes it reports one sample at a time; matching stored excursions with kept
// alarms.
#include "core/alarm_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillon {
namespace {

// A line that does not parse fails the test and gives back a default rule, so the remaining checks
// still run.
AlarmRule Rule(std::string_view line) {
  const AlarmRuleReading reading = ParseAlarmRuleLine(line);
  EXPECT_TRUE(reading.rule) << line << ": " << reading.error;
  return reading.rule.value_or(AlarmRule{});
}

// Values a minute apart from t = 0.
std::vector<AlarmSample> EveryMinute(std::initializer_list<double> values) {
  std::vector<AlarmSample> samples;
  std::int64_t t = 0;
  for (const double v : values) {
    samples.push_back({t, v});
    t += 60;
  }
  return samples;
}

// Occurrences hold, in seconds, the start, the end, the most extreme value and its time. Open
// leaves the end empty for an excursion still going at the last sample.
AlarmOccurrence Ended(std::int64_t started, std::int64_t ended, double extreme,
                      std::int64_t extremeAt) {
  return {started, ended, extreme, extremeAt};
}

AlarmOccurrence Open(std::int64_t started, double extreme, std::int64_t extremeAt) {
  return {started, std::nullopt, extreme, extremeAt};
}

struct EvaluatorCase {
  const char* name;
  const char* rule;
  std::vector<AlarmSample> samples;
  std::vector<AlarmOccurrence> expected;
  // Zero turns gap detection off, as the gap test shows, and every case here keeps it off.
  std::int64_t gapSeconds = 0;
};

// Trace of the first case: values above 8 run from 60 to 240. At 240 the run has lasted 180 s, the
// 3m delay, so the alarm is raised and dated back to 60. The 7 at 300 ends it, and 9.5 at 180 is
// its extreme. In the second case the run from 60 to 180 lasts only 120 s, so nothing is raised.
TEST(AlarmEvaluator, FindsEachExcursionWithItsTrueStartAndEnd) {
  // By readings: the 9s at 0 and 60 are only two, so the third reading out of limits comes at 300,
  // in the run that started at 180. With hysteresis 0.5 the alarm holds through 7.8 and 8.2 and
  // ends at 7.5, which is 8 − 0.5; without hysteresis 7.8 ends it and 8.2 opens a second
  // excursion. In the last case the NaN at 60 and the sample at 90, earlier than 120, are dropped,
  // so the 9s at 0 and 120 make the two readings.
  const std::vector<EvaluatorCase> cases = {
      {"delay by time: raised once the run lasts the delay, started at its first sample",
       "rule r temperature high 8 delay 3m",
       EveryMinute({7, 9, 9, 9.5, 9, 7}),
       {Ended(60, 300, 9.5, 180)}},
      {"delay by time not met: a run shorter than the delay raises nothing",
       "rule r temperature high 8 delay 3m",
       EveryMinute({7, 9, 9, 9, 7, 9, 7}),
       {}},
      {"delay by readings",
       "rule r temperature high 8 delay 3 readings",
       EveryMinute({9, 9, 7, 9, 9, 9.5, 7}),
       {Ended(180, 360, 9.5, 300)}},
      {"consecutive: runs broken by a value within limits never meet the delay",
       "rule r temperature high 8 delay 2r consecutive",
       EveryMinute({9, 7, 9, 7, 9, 7}),
       {}},
      {"cumulative: the same values add up within the window",
       "rule r temperature high 8 delay 2r cumulative 10m",
       EveryMinute({9, 7, 9, 7, 9, 7}),
       {Ended(0, 180, 9, 0)}},
      {"cumulative: samples that left the window no longer count",
       "rule r temperature high 8 delay 2r cumulative 90s",
       EveryMinute({9, 7, 9, 7, 9, 7}),
       {}},
      {"cumulative by time: each sample out stands for the time to the next",
       "rule r temperature high 8 delay 2m cumulative 10m",
       EveryMinute({9, 7, 9, 7, 9, 9, 7}),
       {Ended(0, 360, 9, 0)}},
      {"hysteresis: a value just within the limit keeps the alarm, one past the band ends it",
       "rule r temperature high 8 hysteresis 0.5",
       EveryMinute({9, 7.8, 8.2, 7.5, 7}),
       {Ended(0, 180, 9, 0)}},
      {"no hysteresis: the first value within the limit ends it",
       "rule r temperature high 8",
       EveryMinute({9, 7.8, 8.2, 7.5}),
       {Ended(0, 60, 9, 0), Ended(120, 180, 8.2, 120)}},
      {"a value on the limit is within it",
       "rule r temperature low 2 high 8",
       EveryMinute({8, 2, 8}),
       {}},
      {"a low limit: the extreme is the lowest value",
       "rule r temperature low 2",
       EveryMinute({3, 1.5, 1.0, 1.2, 2.5}),
       {Ended(60, 240, 1.0, 120)}},
      {"both limits: the extreme is the value furthest beyond either",
       "rule r humidity low 30 high 60",
       EveryMinute({65, 29, 61, 45}),
       {Ended(0, 180, 65, 0)}},
      {"an excursion at the very start and one still open at the end",
       "rule r temperature high 8",
       EveryMinute({9, 7, 7, 10, 11}),
       {Ended(0, 60, 9, 0), Open(180, 11, 240)}},
      {"samples without a value or out of order are ignored",
       "rule r temperature high 8 delay 2r",
       {{0, 9}, {60, std::nan("")}, {120, 9}, {90, 7}, {180, 7}},
       {Ended(0, 180, 9, 0)}},
  };
  for (const EvaluatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunAlarmRule(Rule(c.rule), c.samples, {c.gapSeconds}), c.expected);
  }
}

// With a 300 s gap, the jump from 60 to 1000 restarts the count of readings. The 9 at 1000 is then
// only the first of a new run, and the 7 follows before three readings are reached.
TEST(AlarmEvaluator, AGapRestartsTheCountingButDoesNotEndARaisedAlarm) {
  const std::vector<AlarmSample> samples = {{0, 9}, {60, 9}, {1000, 9}, {1060, 7}};
  const AlarmRule byReadings = Rule("rule r temperature high 8 delay 3 readings");
  EXPECT_EQ(RunAlarmRule(byReadings, samples, {300}), std::vector<AlarmOccurrence>{});
  // Without gap detection the three samples count as one run.
  EXPECT_EQ(RunAlarmRule(byReadings, samples, {0}),
            (std::vector<AlarmOccurrence>{Ended(0, 1060, 9, 0)}));

  const AlarmRule atOnce = Rule("rule r temperature high 8");
  const std::vector<AlarmSample> acrossGap = {{0, 9}, {1000, 9.5}, {1060, 7}};
  // A rule with no delay is raised at 0, and the gap does not clear it. The 9.5 after the gap
  // becomes the extreme, and the 7 at 1060 ends the alarm.
  EXPECT_EQ(RunAlarmRule(atOnce, acrossGap, {300}),
            (std::vector<AlarmOccurrence>{Ended(0, 1060, 9.5, 1000)}));
}

TEST(AlarmEvaluator, ReportsEachChangeAsTheSampleArrives) {
  // Feed returns a change only when the state moves. With delay 2r the 9.2 at 60 raises the alarm
  // dated back to the 9 at 0, and 9.1 changes nothing. The 9.6 beats the extreme, and the 7 clears
  // the alarm.
  AlarmEvaluator evaluator(Rule("rule r temperature high 8 delay 2r"));
  std::vector<std::optional<AlarmChangeKind>> kinds;
  for (const AlarmSample& s : EveryMinute({9, 9.2, 9.1, 9.6, 7})) {
    const std::optional<AlarmChange> change = evaluator.Feed(s);
    kinds.push_back(change ? std::optional(change->kind) : std::nullopt);
    if (change && change->kind == AlarmChangeKind::Raised) {
      EXPECT_EQ(change->occurrence, Open(0, 9.2, 60));
    }
  }
  EXPECT_EQ(kinds, (std::vector<std::optional<AlarmChangeKind>>{
                       std::nullopt, AlarmChangeKind::Raised, std::nullopt,
                       AlarmChangeKind::ExtremeUpdated, AlarmChangeKind::Cleared}));
  EXPECT_FALSE(evaluator.active());
}

TEST(AlarmEvaluator, StoredRecordsBecomeUtcSamplesOfTheValuesShown) {
  RecordSeries records;
  records.time = {0, 7200};
  records.temperatureC = {8.1F, 8.2F};
  records.temperatureF = {46.6F, 46.8F};
  records.humidity = {50, 50};
  records.dewPoint = {0, 0};
  const std::vector<std::int32_t> offsets = {3600, 7200};
  // Each record's own offset is taken away. Record time 0 with offset 3600 and record time 7200
  // with offset 7200 land 3600 s apart, and the second falls on 946,684,800.
  const std::vector<AlarmSample> samples = AlarmSamplesOf(records, SeriesId::TemperatureC, offsets);
  ASSERT_EQ(samples.size(), 2U);
  EXPECT_EQ(samples[0].time, 946'684'800 - 3600);
  EXPECT_EQ(samples[1].time, 946'684'800);
  // 8.1 as the logger shows it is on the limit, not 0.0000004 above it.
  EXPECT_EQ(samples[0].value, 8.1);
  // Only the 8.2 sample is above the limit, so exactly one excursion starts, at its time.
  EXPECT_EQ(RunAlarmRule(Rule("rule r temperature high 8.1"), samples).size(), 1U);
  EXPECT_EQ(RunAlarmRule(Rule("rule r temperature high 8.1"), samples).front().started,
            samples[1].time);
}

TEST(AlarmMatching, AKeptAlarmIsMatchedWithTheExcursionFoundInTheRecords) {
  const AlarmRule rule = Rule("rule r temperature high 8");
  // Raised live at 1000 (after the delay), still open; the records show it began at 800.
  const std::vector<AlarmOccurrence> kept = {Ended(0, 100, 9, 50), Open(1000, 9, 1000)};
  const AlarmOccurrence found = Ended(800, 1500, 9.8, 900);
  // The open kept alarm from 1000 overlaps the found span 800..1500, so index 1 is matched.
  // Merging takes the earlier start and the larger extreme with its time, and an open kept alarm
  // stays open.
  ASSERT_EQ(MatchingAlarm(kept, found), std::optional<std::size_t>(1));
  EXPECT_EQ(MergedAlarm(rule, kept[1], found), Open(800, 9.8, 900));
  // Once the kept alarm ended, the later end wins.
  EXPECT_EQ(MergedAlarm(rule, Ended(1000, 1200, 9.9, 1100), found), Ended(800, 1500, 9.9, 1100));
  // Touching at one instant is overlapping; after the end is not.
  EXPECT_EQ(MatchingAlarm(kept, Ended(100, 200, 9, 100)), std::optional<std::size_t>(0));
  // 101..999 lies between kept[0], which ended at 100, and kept[1], which starts at 1000.
  EXPECT_EQ(MatchingAlarm(kept, Ended(101, 999, 9, 101)), std::nullopt);
}

} // namespace
} // namespace quillon
