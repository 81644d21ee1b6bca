/*
 * Reads and writes one-line alarm rules, and picks the rules that apply to a logger.
 * ParseAlarmRuleLine splits a line into words, reads the logger name and series, then key-value
 * pairs in any order, and checks limits, hysteresis and delay against each other; AlarmRuleText
 * writes a rule with the same keywords. AlarmRuleOfLimit and AlarmRulesOfOutputRules make rules
 * from limits and from a logger's own output rules, and RulesOfLogger chooses among configured,
 * command-line and logger-held rules.
 */
#include "core/alarm_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace quillon {

namespace {

// A duration may be at most 366 days, and a delay at most a million readings.
constexpr std::int64_t kLongestDurationSeconds = 366LL * 24 * 3600;
constexpr std::int64_t kMostReadings = 1'000'000;

// Splits on spaces, tabs and carriage returns; runs of them make no empty words, and a blank line
// gives none.
std::vector<std::string_view> RuleWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos)
      return words;
    const std::size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
}

// The whole text must be a decimal integer: "-5" reads, while "+5", "5 " and "" give nothing.
std::optional<std::int64_t> RuleWholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || ptr != end)
    return std::nullopt;
  return value;
}

// "90", "90s", "10m", "2h" as seconds, 1 s to a year.
std::optional<std::int64_t> RuleDurationSeconds(std::string_view text) {
  std::int64_t unit = 1;
  // Only a final s, m or h is taken as the unit; "m" alone leaves an empty number and fails.
  if (!text.empty()) {
    switch (text.back()) {
    case 's':
      text.remove_suffix(1);
      break;
    case 'm':
      unit = 60;
      text.remove_suffix(1);
      break;
    case 'h':
      unit = 3600;
      text.remove_suffix(1);
      break;
    default:
      break;
    }
  }
  const std::optional<std::int64_t> amount = RuleWholeNumber(text);
  // The bound is divided by the unit so that the product stays within a year: "8784h" passes,
  // "8785h" fails, and 0 is accepted.
  if (!amount || *amount < 0 || *amount > kLongestDurationSeconds / unit)
    return std::nullopt;
  return *amount * unit;
}

// Picks the largest whole unit: 7200 gives "2h", 600 gives "10m", 90 gives "90s" and 0 gives "0s".
std::string RuleDurationText(std::int64_t seconds) {
  if (seconds != 0 && seconds % 3600 == 0)
    return std::to_string(seconds / 3600) + "h";
  if (seconds != 0 && seconds % 60 == 0)
    return std::to_string(seconds / 60) + "m";
  return std::to_string(seconds) + "s";
}

std::string RuleNumberText(double value) {
  char buffer[32];
  // to_chars without a format writes the shortest text that reads back as the same double, such as
  // "2.5".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, result.ptr};
}

bool IsLoggerName(std::string_view name) {
  // kEveryLogger, or 1 to 64 ASCII letters, digits, '-', '_' and '.'.
  return name == kEveryLogger ||
         (!name.empty() && name.size() <= 64 &&
          name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                 "-_.") == std::string_view::npos);
}

// "temperature" and "light" are extra names; any other word goes through SeriesOfKey.
std::optional<SeriesId> RuleSeries(std::string_view word) {
  if (word == "temperature")
    return SeriesId::TemperatureC;
  if (word == "light")
    return SeriesId::Illuminance;
  return SeriesOfKey(word);
}

constexpr const char* kDelayForm =
    "a duration (90, 90s, 10m, 2h) or a number of readings (3 readings, 3r)";

} // namespace

std::string_view AlarmLevelName(AlarmLevel level) {
  return level == AlarmLevel::Warning ? "warning" : "alarm";
}

std::optional<AlarmLevel> AlarmLevelOfName(std::string_view name) {
  if (name == "warning")
    return AlarmLevel::Warning;
  if (name == "alarm")
    return AlarmLevel::Alarm;
  return std::nullopt;
}

// The alarm level is named "critical" here, not "alarm".
std::string_view AlarmSeverity(AlarmLevel level) {
  return level == AlarmLevel::Warning ? "warning" : "critical";
}

std::string_view AlarmSeriesLabel(SeriesId series) {
  // Both temperature series share one label; a value outside these cases gives an empty label.
  switch (series) {
  case SeriesId::TemperatureC:
  case SeriesId::TemperatureF:
    return "temperature";
  case SeriesId::Humidity:
    return "humidity";
  case SeriesId::DewPoint:
    return "dew_point";
  case SeriesId::Illuminance:
    return "light";
  }
  return "";
}

std::string AlarmRuleText(const AlarmRule& rule) {
  // Every field is written, defaults included, so the text always names delay, counting,
  // hysteresis and level.
  std::string text = "rule " + rule.logger + " " + std::string(SeriesKey(rule.series));
  if (rule.low)
    text += " low " + RuleNumberText(*rule.low);
  if (rule.high)
    text += " high " + RuleNumberText(*rule.high);
  text += " delay ";
  text += rule.delay.unit == AlarmDelay::Unit::Readings
              ? std::to_string(rule.delay.amount) + " readings"
              : RuleDurationText(rule.delay.amount);
  text += rule.counting == AlarmCounting::Cumulative
              ? " cumulative " + RuleDurationText(rule.windowSeconds)
              : std::string(" consecutive");
  text += " hysteresis " + RuleNumberText(rule.hysteresis);
  text += " level " + std::string(AlarmLevelName(rule.level));
  return text;
}

AlarmRuleReading ParseAlarmRuleLine(std::string_view line) {
  const auto fail = [](std::string message) { return AlarmRuleReading{std::nullopt, message}; };
  // Anything from the first '#' on is a comment.
  const std::vector<std::string_view> words = RuleWords(line.substr(0, line.find('#')));
  if (words.empty() || words[0] != "rule")
    return fail("a rule line begins with the word 'rule'");
  if (words.size() < 3)
    return fail("a rule needs a logger name (or *) and a series, then its limits");
  AlarmRule rule;
  if (!IsLoggerName(words[1]))
    return fail("the logger name '" + std::string(words[1]) +
                "' may hold only letters, digits, '-', '_' and '.' (at most 64), or be *");
  rule.logger = words[1];
  const std::optional<SeriesId> series = RuleSeries(words[2]);
  if (!series)
    return fail("unknown series '" + std::string(words[2]) +
                "' (one of temperature, temperature_c, temperature_f, humidity, dew_point, "
                "light, lux)");
  rule.series = *series;

  // seen catches a repeated key; consecutive and cumulative share one slot, so giving both fails
  // too.
  std::vector<std::string_view> seen;
  bool countingGiven = false;
  for (std::size_t i = 3; i < words.size(); ++i) {
    const std::string_view key = words[i];
    const bool knownKey = key == "low" || key == "high" || key == "delay" || key == "cumulative" ||
                          key == "consecutive" || key == "hysteresis" || key == "level";
    if (!knownKey)
      return fail("unexpected word '" + std::string(key) +
                  "' (expected low, high, delay, consecutive, cumulative, hysteresis or level)");
    const bool counting = key == "consecutive" || key == "cumulative";
    if ((counting && countingGiven) ||
        (!counting && std::find(seen.begin(), seen.end(), key) != seen.end()))
      return fail(counting ? std::string("give consecutive or cumulative once")
                           : "'" + std::string(key) + "' is given twice");
    seen.push_back(key);
    countingGiven = countingGiven || counting;
    if (key == "consecutive") {
      rule.counting = AlarmCounting::Consecutive;
      continue;
    }
    // consecutive takes no value; every other key reads the next word.
    if (i + 1 >= words.size())
      return fail("'" + std::string(key) + "' needs a value");
    const std::string_view value = words[++i];
    if (key == "low" || key == "high") {
      const std::optional<double> number = ReadFiniteNumber(value);
      if (!number)
        return fail("the " + std::string(key) + " limit '" + std::string(value) +
                    "' is not a number");
      (key == "low" ? rule.low : rule.high) = number;
    } else if (key == "delay") {
      // "3 readings" uses one word more than "3r"; a plain number or one ending in s, m or h is a
      // duration. "3r readings" fails, since "3r" is no whole number.
      const bool readingsWord =
          i + 1 < words.size() && (words[i + 1] == "readings" || words[i + 1] == "reading");
      std::optional<std::int64_t> readings;
      if (readingsWord)
        readings = RuleWholeNumber(value);
      else if (value.ends_with('r'))
        readings = RuleWholeNumber(value.substr(0, value.size() - 1));
      if (readingsWord || value.ends_with('r')) {
        if (!readings || *readings < 0 || *readings > kMostReadings)
          return fail("the delay '" + std::string(value) + "' is not " + kDelayForm);
        rule.delay = {AlarmDelay::Unit::Readings, *readings};
        i += readingsWord ? 1 : 0;
        continue;
      }
      const std::optional<std::int64_t> seconds = RuleDurationSeconds(value);
      if (!seconds)
        return fail("the delay '" + std::string(value) + "' is not " + kDelayForm);
      rule.delay = {AlarmDelay::Unit::Seconds, *seconds};
    } else if (key == "cumulative") {
      const std::optional<std::int64_t> seconds = RuleDurationSeconds(value);
      // A zero window is refused, while a zero delay is allowed.
      if (!seconds || *seconds == 0)
        return fail("the window of cumulative '" + std::string(value) +
                    "' is not a duration above 0 (90s, 10m, 2h)");
      rule.counting = AlarmCounting::Cumulative;
      rule.windowSeconds = *seconds;
    } else if (key == "hysteresis") {
      const std::optional<double> number = ReadFiniteNumber(value);
      if (!number || *number < 0)
        return fail("the hysteresis '" + std::string(value) + "' is not a number of 0 or more");
      rule.hysteresis = *number;
    } else {
      const std::optional<AlarmLevel> level = AlarmLevelOfName(value);
      if (!level)
        return fail("the level '" + std::string(value) + "' is neither warning nor alarm");
      rule.level = *level;
    }
  }
  if (!rule.low && !rule.high)
    return fail("a rule needs a low limit, a high limit or both (low X, high Y)");
  // Equal limits are accepted. With both limits the hysteresis must leave a value that clears: low
  // 2 and high 8 allow up to 3, since 2 + 3 = 8 - 3 = 5, while 3.5 fails.
  if (rule.low && rule.high && *rule.low > *rule.high)
    return fail("the low limit " + RuleNumberText(*rule.low) + " is above the high limit " +
                RuleNumberText(*rule.high));
  // Otherwise no value could ever end the alarm.
  if (rule.low && rule.high && *rule.low + rule.hysteresis > *rule.high - rule.hysteresis)
    return fail("the hysteresis " + RuleNumberText(rule.hysteresis) +
                " leaves no value between the limits that ends an alarm");
  // In cumulative mode the seconds outside lie within the window, so a longer delay could never be
  // met: a 15m delay with a 10m window fails.
  if (rule.counting == AlarmCounting::Cumulative && rule.delay.unit == AlarmDelay::Unit::Seconds &&
      rule.delay.amount > rule.windowSeconds)
    return fail("the delay " + RuleDurationText(rule.delay.amount) +
                " is longer than the cumulative window " + RuleDurationText(rule.windowSeconds));
  return {rule, {}};
}

// Copies series, bounds and source; delay, counting, hysteresis and logger name keep AlarmRule's
// defaults.
AlarmRule AlarmRuleOfLimit(const Limit& limit, AlarmLevel level) {
  AlarmRule rule;
  rule.series = limit.series;
  rule.low = limit.low;
  rule.high = limit.high;
  rule.level = level;
  rule.source = limit.source;
  return rule;
}

std::vector<AlarmRule> AlarmRulesOfOutputRules(std::string_view logger, const OutputRules& rules,
                                               bool hasIlluminance) {
  std::vector<AlarmRule> out;
  for (const Limit& limit : LimitsOfOutputRules(rules, hasIlluminance)) {
    // A logger may hold its rule with the bounds swapped; an alarm needs them in order.
    Limit ordered = limit;
    if (ordered.low && ordered.high && *ordered.low > *ordered.high)
      std::swap(ordered.low, ordered.high);
    AlarmRule rule = AlarmRuleOfLimit(ordered);
    rule.logger = logger;
    out.push_back(std::move(rule));
  }
  return out;
}

// Takes the first non-empty source in this order: rules naming this logger, rules for
// kEveryLogger, command-line limits, then the logger's output rules; sources are never mixed. Each
// chosen rule is renamed to this logger, so rules from * or from limits report under it.
std::vector<AlarmRule> RulesOfLogger(std::string_view logger, std::span<const AlarmRule> configured,
                                     std::span<const AlarmRule> commandLineLimits,
                                     std::span<const AlarmRule> outputRules) {
  const auto named = [&](std::string_view name) {
    std::vector<AlarmRule> out;
    for (const AlarmRule& rule : configured)
      if (rule.logger == name)
        out.push_back(rule);
    return out;
  };
  std::vector<AlarmRule> chosen = named(logger);
  if (chosen.empty())
    chosen = named(kEveryLogger);
  if (chosen.empty())
    chosen.assign(commandLineLimits.begin(), commandLineLimits.end());
  if (chosen.empty())
    chosen.assign(outputRules.begin(), outputRules.end());
  for (AlarmRule& rule : chosen)
    rule.logger = logger;
  return chosen;
}

} // namespace quillon
