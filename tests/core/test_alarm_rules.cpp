// Rule lines: what they mean, what is refused and in which words, the canonical text read back;
// --limit and the logger's output rules as rules; which rules watch a logger; system alarms.
#include "core/alarm_rules.h"
#include "core/system_alarms.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Leading spaces and a trailing '#' comment are ignored. temperature means the Celsius series, and
// 10m becomes 600 seconds.
TEST(AlarmRuleLine, ReadsEverySetting) {
  const AlarmRuleReading reading = ParseAlarmRuleLine(
      "  rule cold-room temperature high 8 delay 10m consecutive hysteresis 0.5 level alarm # c");
  ASSERT_TRUE(reading.rule) << reading.error;
  AlarmRule expected;
  expected.logger = "cold-room";
  expected.series = SeriesId::TemperatureC;
  expected.high = 8;
  expected.delay = {AlarmDelay::Unit::Seconds, 600};
  expected.hysteresis = 0.5;
  expected.level = AlarmLevel::Alarm;
  EXPECT_EQ(*reading.rule, expected);

  // Captureless lambdas convert to the plain function pointer that check holds, so each case
  // carries its own expectations.
  struct Case {
    const char* line;
    void (*check)(const AlarmRule&);
  };
  // The cases show the defaults: no delay gives AlarmDelay{}, and no level gives the severity
  // critical. They also show that light is the illuminance series, "5r" is short for readings and
  // a bare delay number is in seconds.
  const Case cases[] = {{"rule * humidity low 30 high 60 level warning",
                         [](const AlarmRule& r) {
                           EXPECT_EQ(r.logger, "*");
                           EXPECT_EQ(r.series, SeriesId::Humidity);
                           EXPECT_EQ(r.low, 30);
                           EXPECT_EQ(r.high, 60);
                           EXPECT_EQ(r.level, AlarmLevel::Warning);
                           EXPECT_EQ(AlarmSeverity(r.level), "warning");
                           EXPECT_EQ(r.delay, AlarmDelay{});
                         }},
                        {"rule a light low 100 delay 3 readings cumulative 1h",
                         [](const AlarmRule& r) {
                           EXPECT_EQ(r.series, SeriesId::Illuminance);
                           EXPECT_EQ(r.delay, (AlarmDelay{AlarmDelay::Unit::Readings, 3}));
                           EXPECT_EQ(r.counting, AlarmCounting::Cumulative);
                           EXPECT_EQ(r.windowSeconds, 3600);
                           EXPECT_EQ(AlarmSeverity(r.level), "critical");
                         }},
                        {"rule a temperature_f low -4.5 delay 5r",
                         [](const AlarmRule& r) {
                           EXPECT_EQ(r.series, SeriesId::TemperatureF);
                           EXPECT_EQ(r.low, -4.5);
                           EXPECT_EQ(r.delay, (AlarmDelay{AlarmDelay::Unit::Readings, 5}));
                         }},
                        {"rule a dew_point high 12 delay 90", [](const AlarmRule& r) {
                           EXPECT_EQ(r.delay, (AlarmDelay{AlarmDelay::Unit::Seconds, 90}));
                         }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const AlarmRuleReading r = ParseAlarmRuleLine(c.line);
    ASSERT_TRUE(r.rule) << r.error;
    c.check(*r.rule);
    // The canonical text reads back to the same rule.
    const AlarmRuleReading again = ParseAlarmRuleLine(AlarmRuleText(*r.rule));
    ASSERT_TRUE(again.rule) << AlarmRuleText(*r.rule) << ": " << again.error;
    EXPECT_EQ(*again.rule, *r.rule);
  }
  // The canonical text spells the series temperature_c, not the temperature alias the line used.
  EXPECT_EQ(AlarmRuleText(expected),
            "rule cold-room temperature_c high 8 delay 10m consecutive hysteresis 0.5 level alarm");
}

TEST(AlarmRuleLine, NamesWhatDoesNotFit) {
  // Each message names the word or value that failed, and the check matches only a substring of
  // it. A keyword given twice is refused, as is naming consecutive or cumulative twice. A delay
  // longer than the cumulative window is refused too.
  const std::pair<const char*, const char*> cases[] = {
      {"limit a temperature high 8", "begins with the word 'rule'"},
      {"rule a", "needs a logger name (or *) and a series"},
      {"rule a/b temperature high 8", "the logger name 'a/b'"},
      {"rule a pressure high 8", "unknown series 'pressure'"},
      {"rule a temperature", "needs a low limit, a high limit or both"},
      {"rule a temperature high", "'high' needs a value"},
      {"rule a temperature high 8,5", "the high limit '8,5' is not a number"},
      {"rule a temperature low 9 high 8", "the low limit 9 is above the high limit 8"},
      {"rule a temperature low 2 high 3 hysteresis 0.6", "leaves no value between the limits"},
      {"rule a temperature high 8 delay 10x", "the delay '10x' is not a duration"},
      {"rule a temperature high 8 delay -1", "the delay '-1' is not a duration"},
      {"rule a temperature high 8 cumulative 0", "the window of cumulative '0'"},
      {"rule a temperature high 8 delay 2h cumulative 1h", "longer than the cumulative window"},
      {"rule a temperature high 8 consecutive cumulative 1h", "consecutive or cumulative once"},
      {"rule a temperature high 8 high 9", "'high' is given twice"},
      {"rule a temperature high 8 hysteresis -1", "the hysteresis '-1'"},
      {"rule a temperature high 8 level critical", "the level 'critical' is neither"},
      {"rule a temperature high 8 after 10m", "unexpected word 'after'"},
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    const AlarmRuleReading reading = ParseAlarmRuleLine(line);
    EXPECT_FALSE(reading.rule);
    EXPECT_NE(reading.error.find(expected), std::string::npos) << reading.error;
  }
}

TEST(AlarmRuleSources, LimitsAndOutputRulesBecomeRulesAndTheLoggersOwnRulesWin) {
  const LimitReading limit = ReadLimitText("temperature_c:2..8");
  ASSERT_TRUE(limit.limit) << limit.error;
  // A --limit becomes a rule for every logger, and each default is written out in its text.
  const AlarmRule fromLimit = AlarmRuleOfLimit(*limit.limit);
  EXPECT_EQ(AlarmRuleText(fromLimit),
            "rule * temperature_c low 2 high 8 delay 0s consecutive hysteresis 0 level alarm");

  // Source 3 is the humidity, 5 the light (only on the model with the sensor), 0 is off; a
  // rule held with its bounds swapped is put in order.
  const OutputRules output = {OutputRule{3, 0, 70.0F, 30.5F}, OutputRule{5, 0, 10.0F, 500.0F}};
  // With the last argument false the light rule is dropped, which leaves only humidity, and the
  // bounds 70 and 30.5 come out as low 30.5 and high 70. With true, both rules are kept.
  const std::vector<AlarmRule> fromLogger = AlarmRulesOfOutputRules("cold-room", output, false);
  ASSERT_EQ(fromLogger.size(), 1U);
  EXPECT_EQ(fromLogger[0].logger, "cold-room");
  EXPECT_EQ(fromLogger[0].series, SeriesId::Humidity);
  EXPECT_EQ(fromLogger[0].low, 30.5);
  EXPECT_EQ(fromLogger[0].high, 70);
  EXPECT_EQ(fromLogger[0].source, LimitSource::OutputRule);
  EXPECT_EQ(AlarmRulesOfOutputRules("x", output, true).size(), 2U);

  const std::vector<AlarmRule> configured = {
      *ParseAlarmRuleLine("rule cold-room temperature high 8").rule,
      *ParseAlarmRuleLine("rule * humidity high 90").rule};
  const std::vector<AlarmRule> limits = {fromLimit};
  // seriesOf also checks that every rule returned carries the logger asked for, so a * rule comes
  // back under that logger's name.
  const auto seriesOf = [](const std::vector<AlarmRule>& rules, std::string_view logger) {
    std::vector<SeriesId> series;
    for (const AlarmRule& r : rules) {
      EXPECT_EQ(r.logger, logger);
      series.push_back(r.series);
    }
    return series;
  };
  // cold-room gets only its named temperature rule: not the * humidity rule, not the limit and not
  // its output rules. hall gets the * rule and nothing from the limit or the output rules. Without
  // configured rules the limit is used, and without either the output rules are.
  EXPECT_EQ(seriesOf(RulesOfLogger("cold-room", configured, limits, fromLogger), "cold-room"),
            std::vector<SeriesId>{SeriesId::TemperatureC});
  EXPECT_EQ(seriesOf(RulesOfLogger("hall", configured, limits, fromLogger), "hall"),
            std::vector<SeriesId>{SeriesId::Humidity});
  EXPECT_EQ(RulesOfLogger("hall", {}, limits, fromLogger).front().low, 2);
  EXPECT_EQ(RulesOfLogger("hall", {}, {}, fromLogger).front().source, LimitSource::OutputRule);
}

TEST(SystemAlarms, KindsNamesAndTheHoldingBackOfValueAlarms) {
  // Every kind's name reads back to that same kind.
  for (const SystemAlarmKind kind : kSystemAlarmKinds)
    EXPECT_EQ(SystemAlarmKindOfName(SystemAlarmKindName(kind)), kind);
  EXPECT_EQ(SystemAlarmName(SystemAlarmKind::NotAnswering), "LoggerNotAnswering");
  // Fahrenheit and Celsius share one value alarm name.
  EXPECT_EQ(ValueAlarmName(SeriesId::TemperatureF), "TemperatureOutOfLimits");
  EXPECT_EQ(AlarmSeriesLabel(SeriesId::Illuminance), "light");

  const std::vector<SystemAlarmKind> silent = {SystemAlarmKind::ClockOff,
                                               SystemAlarmKind::NotAnswering};
  const std::vector<SystemAlarmKind> clockOnly = {SystemAlarmKind::ClockOff};
  // Value alarms are held back when NotAnswering is among the system alarms, and ClockOff alone
  // does not hold them back.
  EXPECT_TRUE(ValueAlarmsHeldBack(silent));
  EXPECT_FALSE(ValueAlarmsHeldBack(clockOnly));

  // With the default settings these pairs mark the thresholds. 120 s after 1000 still counts as
  // answering, and 121 s does not. A clock 121 s behind is off, while one 120 s ahead is not.
  // HasNoNewRecords is false whatever the time when its first argument is false.
  const SystemAlarmSettings s;
  EXPECT_FALSE(IsNotAnswering(1000, 1120, s));
  EXPECT_TRUE(IsNotAnswering(1000, 1121, s));
  EXPECT_TRUE(HasNoNewRecords(true, 1000, 60, 1181, s));
  EXPECT_FALSE(HasNoNewRecords(false, 1000, 60, 5000, s));
  EXPECT_TRUE(IsClockOff(-121, s));
  EXPECT_FALSE(IsClockOff(120, s));
  EXPECT_TRUE(IsAboutToOverwrite(0.95, s));
}

} // namespace
} // namespace quillon
