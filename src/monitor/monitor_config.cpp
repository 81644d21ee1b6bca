/*
 * Reads the monitor's configuration text line by line: rule lines and monitor settings are taken
 * here, and every other line goes on to the logger list's reader. A setting fills one field of
 * MonitorConfig, checked against a range table or, for the two list settings, by its own word
 * rules. The first bad line returns a config that holds only the error. Once the loggers are read,
 * every parsed rule must name one of them or the wildcard.
 */
#include "monitor/monitor_config.h"

#include <algorithm>

namespace quillon::monitor {

namespace {

// The first word of a line and what follows it, comment cut off.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view line) {
  // Everything from the first '#' is comment, even inside a value, so no alarm-command argument
  // can contain '#'.
  line = line.substr(0, line.find('#'));
  const std::size_t start = line.find_first_not_of(" \t\r");
  // A blank or comment-only line gives two empty views, which callers read as no word.
  if (start == std::string_view::npos)
    return {};
  line.remove_prefix(start);
  // Example: "  monitor sync-minutes 15  " gives "monitor" and "sync-minutes 15", with the outer
  // blanks dropped.
  const std::size_t end = std::min(line.find_first_of(" \t\r"), line.size());
  std::string_view rest = line.substr(end);
  const std::size_t restStart = rest.find_first_not_of(" \t\r");
  rest = restStart == std::string_view::npos ? std::string_view() : rest.substr(restStart);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
    rest.remove_suffix(1);
  return {line.substr(0, end), rest};
}

// One numeric setting: the word that names it, the MonitorConfig field it fills, and its inclusive
// range.
struct Setting {
  std::string_view name;
  std::optional<int> MonitorConfig::*field;
  int low;
  int high;
};
// repeat-minutes alone may be 0; not-answering-seconds starts at 10.
constexpr Setting kSettings[] = {
    {"sync-minutes", &MonitorConfig::syncMinutes, 1, 1440},
    {"syncs-at-once", &MonitorConfig::syncsAtOnce, 1, 256},
    {"not-answering-seconds", &MonitorConfig::notAnsweringSeconds, 10, 86400},
    {"clock-off-seconds", &MonitorConfig::clockOffSeconds, 1, 86400},
    {"repeat-minutes", &MonitorConfig::repeatMinutes, 0, 1440},
};

// Splits at runs of blanks, tabs and carriage returns, with no quoting, so a blank always
// separates two words.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  while (true) {
    const auto [word, rest] = FirstWord(text);
    if (word.empty())
      return words;
    words.emplace_back(word);
    text = rest;
  }
}

// Bytes below 0x20 and DEL count as control characters.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// "alarm-command /path args" or "alarm-mail a@b ...": empty when taken, else why not.
std::string TakeList(std::string_view name, std::string_view value, MonitorConfig& config) {
  std::vector<std::string> words = Words(value);
  if (name == "alarm-command") {
    // A second line of either list setting is an error, not an addition.
    if (!config.alarmCommand.empty())
      return "monitor alarm-command is set twice";
    // Only the first word's leading '/' is checked; the arguments are taken as written.
    if (words.empty() || words.front().front() != '/')
      return "monitor alarm-command needs the program's absolute path (and its arguments)";
    config.alarmCommand = std::move(words);
    return {};
  }
  if (!config.alarmMail.empty())
    return "monitor alarm-mail is set twice";
  if (words.empty())
    return "monitor alarm-mail needs at least one address";
  // An address needs an '@', must not begin with '-', where it could read as an option, and may
  // hold no control character and none of , ; < > ".
  for (const std::string& address : words)
    if (address.find('@') == std::string::npos || address.front() == '-' || HasControl(address) ||
        address.find_first_of(",;<>\"") != std::string::npos)
      return "monitor alarm-mail: '" + address + "' is not an e-mail address";
  config.alarmMail = std::move(words);
  return {};
}

// "sync-minutes 15": empty when taken, else why not.
std::string TakeSetting(std::string_view words, MonitorConfig& config) {
  const auto [name, value] = FirstWord(words);
  if (name == "alarm-command" || name == "alarm-mail")
    return TakeList(name, value, config);
  for (const Setting& setting : kSettings) {
    if (name != setting.name)
      continue;
    // A value that cli::WholeNumber cannot read gets the same message as one out of range.
    const std::optional<long long> number = cli::WholeNumber(value);
    if (!number || *number < setting.low || *number > setting.high)
      return "monitor " + std::string(name) + " needs a whole number from " +
             std::to_string(setting.low) + " to " + std::to_string(setting.high);
    // A set optional marks the setting as seen, so a repeat is refused even with the same value.
    if (config.*setting.field)
      return "monitor " + std::string(name) + " is set twice";
    config.*setting.field = static_cast<int>(*number);
    return {};
  }
  return "unknown monitor setting '" + std::string(name) +
         "' (sync-minutes, syncs-at-once, not-answering-seconds, clock-off-seconds, "
         "repeat-minutes, alarm-command or alarm-mail)";
}

// The returned config holds the error alone; fields already read are dropped.
MonitorConfig Failed(int line, const std::string& problem) {
  MonitorConfig failed;
  failed.error = "line " + std::to_string(line) + ": " + problem;
  return failed;
}

} // namespace

MonitorConfig ParseMonitorConfig(std::string_view text, RuleLines rules) {
  MonitorConfig config;
  // The logger lines go to the logger list's own reader, the others left blank, so that its
  // messages name the same line numbers.
  std::string loggerLines;
  // Line numbers count from 1 and include blank and comment lines.
  int number = 0;
  // A last line without a newline is still read; a trailing newline adds no empty line.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t newline = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, newline - start);
    start = newline + 1;
    ++number;
    const auto [word, rest] = FirstWord(line);
    if (word == "rule") {
      // Kept with its comment cut and outer blanks trimmed: "rule cold-room temperature high 8  #
      // x" becomes "rule cold-room temperature high 8".
      config.rules.push_back({number, rest.empty() ? "rule" : "rule " + std::string(rest)});
      if (rules == RuleLines::Read) {
        // The whole line, comment included, goes to the rule reader.
        AlarmRuleReading reading = ParseAlarmRuleLine(line);
        if (!reading.rule)
          return Failed(number, reading.error);
        config.alarmRules.push_back(std::move(*reading.rule));
      }
    } else if (word == "monitor") {
      if (const std::string problem = TakeSetting(rest, config); !problem.empty())
        return Failed(number, problem);
    } else {
      loggerLines += line;
    }
    // Every line adds one newline, blanked or not, so the logger list counts the same line numbers
    // as this loop.
    loggerLines += '\n';
  }
  cli::LoggerListResult list = cli::ParseLoggerList(loggerLines);
  // The list's message already names its line and is returned as it stands.
  if (!list.error.empty()) {
    MonitorConfig failed;
    failed.error = list.error;
    return failed;
  }
  config.loggers = std::move(list.loggers);
  // alarmRules[i] and rules[i] come from the same line because both were pushed together; with
  // RuleLines::Kept no rule is read, so nothing is checked.
  for (std::size_t i = 0; i < config.alarmRules.size(); ++i) {
    const std::string& name = config.alarmRules[i].logger;
    const bool listed =
        name == kEveryLogger ||
        std::any_of(config.loggers.begin(), config.loggers.end(),
                    [&name](const cli::ListedLogger& logger) { return logger.name == name; });
    if (!listed)
      return Failed(config.rules[i].line,
                    "the rule names the logger " + name + ", which the file does not list");
  }
  return config;
}

} // namespace quillon::monitor
