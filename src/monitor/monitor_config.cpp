#include "monitor/monitor_config.h"

namespace quillon::monitor {

namespace {

// The first word of a line and what follows it, comment cut off.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view line) {
  line = line.substr(0, line.find('#'));
  const std::size_t start = line.find_first_not_of(" \t\r");
  if (start == std::string_view::npos)
    return {};
  line.remove_prefix(start);
  const std::size_t end = std::min(line.find_first_of(" \t\r"), line.size());
  std::string_view rest = line.substr(end);
  const std::size_t restStart = rest.find_first_not_of(" \t\r");
  rest = restStart == std::string_view::npos ? std::string_view() : rest.substr(restStart);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
    rest.remove_suffix(1);
  return {line.substr(0, end), rest};
}

struct Setting {
  std::string_view name;
  std::optional<int> MonitorConfig::*field;
  int low;
  int high;
};
constexpr Setting kSettings[] = {
    {"sync-minutes", &MonitorConfig::syncMinutes, 1, 1440},
    {"syncs-at-once", &MonitorConfig::syncsAtOnce, 1, 256},
};

// "sync-minutes 15": empty when taken, else why not.
std::string TakeSetting(std::string_view words, MonitorConfig& config) {
  const auto [name, value] = FirstWord(words);
  for (const Setting& setting : kSettings) {
    if (name != setting.name)
      continue;
    const std::optional<long long> number = cli::WholeNumber(value);
    if (!number || *number < setting.low || *number > setting.high)
      return "monitor " + std::string(name) + " needs a whole number from " +
             std::to_string(setting.low) + " to " + std::to_string(setting.high);
    if (config.*setting.field)
      return "monitor " + std::string(name) + " is set twice";
    config.*setting.field = static_cast<int>(*number);
    return {};
  }
  return "unknown monitor setting '" + std::string(name) +
         "' (sync-minutes or syncs-at-once)";
}

} // namespace

MonitorConfig ParseMonitorConfig(std::string_view text) {
  MonitorConfig config;
  // The logger lines go to the logger list's own reader, the others left blank, so that its
  // messages name the same line numbers.
  std::string loggerLines;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t newline = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, newline - start);
    start = newline + 1;
    ++number;
    const auto [word, rest] = FirstWord(line);
    if (word == "rule") {
      config.rules.push_back({number, rest.empty() ? "rule" : "rule " + std::string(rest)});
    } else if (word == "monitor") {
      if (const std::string problem = TakeSetting(rest, config); !problem.empty()) {
        MonitorConfig failed;
        failed.error = "line " + std::to_string(number) + ": " + problem;
        return failed;
      }
    } else {
      loggerLines += line;
    }
    loggerLines += '\n';
  }
  cli::LoggerListResult list = cli::ParseLoggerList(loggerLines);
  if (!list.error.empty()) {
    MonitorConfig failed;
    failed.error = list.error;
    return failed;
  }
  config.loggers = std::move(list.loggers);
  return config;
}

} // namespace quillon::monitor
