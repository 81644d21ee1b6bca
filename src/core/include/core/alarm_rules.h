#pragma once
// Alarm rules: when a series of one logger is out of its limits long enough to tell someone.
// A rule has a low and/or high limit, a delay (seconds or readings) counted over consecutive
// samples or cumulatively within a window, a hysteresis that a value must clear to end the
// alarm, and a level. Rules are written one a line in the loggers' configuration file:
//
//   rule LOGGER SERIES [low X] [high Y] [delay D] [consecutive | cumulative W]
//        [hysteresis H] [level warning|alarm]
//
//   LOGGER   a logger's name from the same file, or * for every logger without rules of its own
//   SERIES   temperature (= temperature_c), temperature_c, temperature_f, humidity, dew_point,
//            light (= lux) or lux
//   low X, high Y   the limits, at least one; a value below X or above Y is out of limits
//   delay D  how long a value must stay out before the alarm is raised: seconds (90, 90s), minutes
//            (10m), hours (2h), or a number of readings (3r, "3 readings"); default 0 (at once)
//   consecutive      the delay counts one unbroken run out of limits (the default)
//   cumulative W     the delay counts every sample out of limits within the last W (a duration)
//   hysteresis H     a raised alarm ends only at a value at least H inside the limits (default 0)
//   level    warning or alarm (default alarm)
//
// Example: rule cold-room temperature high 8 delay 10m consecutive hysteresis 0.5 level alarm
// Pure C++; numbers are read and written without the process locale.

#include "core/records.h"
#include "core/statistics.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

enum class AlarmLevel : std::uint8_t { Warning, Alarm };
// "warning", "alarm": the words of the rule line and of the archive.
std::string_view AlarmLevelName(AlarmLevel level);
std::optional<AlarmLevel> AlarmLevelOfName(std::string_view name);
// The severity an alert carries: "warning" or "critical".
std::string_view AlarmSeverity(AlarmLevel level);

enum class AlarmCounting : std::uint8_t { Consecutive, Cumulative };

// How long a value must be out of limits before the alarm is raised; 0 raises at once.
struct AlarmDelay {
  enum class Unit : std::uint8_t { Seconds, Readings };
  Unit unit = Unit::Seconds;
  std::int64_t amount = 0;
  friend bool operator==(const AlarmDelay&, const AlarmDelay&) = default;
};

// The logger name a rule for every logger carries.
inline constexpr std::string_view kEveryLogger = "*";

struct AlarmRule {
  std::string logger{kEveryLogger}; // a name of the configuration file, or kEveryLogger
  SeriesId series = SeriesId::TemperatureC;
  std::optional<double> low;
  std::optional<double> high;
  AlarmDelay delay;
  AlarmCounting counting = AlarmCounting::Consecutive;
  std::int64_t windowSeconds = 0; // cumulative only, above 0
  double hysteresis = 0.0;        // >= 0
  AlarmLevel level = AlarmLevel::Alarm;
  // Where the limits came from, so that a report can say it.
  LimitSource source = LimitSource::Entered;
  friend bool operator==(const AlarmRule&, const AlarmRule&) = default;
};

// The rule as one line that ParseAlarmRuleLine reads back to the same rule (every setting
// written, in the order of the grammar). The archive keeps it as the alarm's rule, and two
// alarms are of the same rule when these texts are equal.
std::string AlarmRuleText(const AlarmRule& rule);

// One line beginning with "rule" (surrounding blanks and a '#' comment are allowed). Either the
// rule or a message that names what does not fit ("the delay '10x' is not ..."); the caller adds
// the line number.
struct AlarmRuleReading {
  std::optional<AlarmRule> rule;
  std::string error;
};
AlarmRuleReading ParseAlarmRuleLine(std::string_view line);

// A limit as a rule for every logger: at once, consecutive, no hysteresis, at the given level.
// This is how --limit SERIES:LOW..HIGH (the form log stats reads) becomes a rule.
AlarmRule AlarmRuleOfLimit(const Limit& limit, AlarmLevel level = AlarmLevel::Alarm);

// The logger's own output rules (read from the logger) offered as rules for that logger: each
// rule whose source is a reading gives its lower and upper limit (see LimitsOfOutputRules).
std::vector<AlarmRule> AlarmRulesOfOutputRules(std::string_view logger, const OutputRules& rules,
                                               bool hasIlluminance);

// The rules that watch one logger, by precedence: the configured rules naming it; else those
// for every logger (*); else the command line's limits; else its output rules. Each set wins
// whole, so a logger with rules of its own is watched by nothing else. The rules returned carry
// the logger's name.
std::vector<AlarmRule> RulesOfLogger(std::string_view logger, std::span<const AlarmRule> configured,
                                     std::span<const AlarmRule> commandLineLimits,
                                     std::span<const AlarmRule> outputRules);

// The word of a series in an alert's labels: "temperature" (either unit), "humidity",
// "dew_point", "light".
std::string_view AlarmSeriesLabel(SeriesId series);

} // namespace quillon
