#include "logger_options/logger_options.h"

#include <charconv>

namespace quillon {

namespace {

// Digits only: no sign, spaces or base prefix, so "+80" and " 80" are refused alike everywhere.
std::optional<std::uint16_t> PortNumber(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  unsigned long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 1 || value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

} // namespace

std::optional<LoggerOptionError> SetLoggerOption(LoggerOptions& options, std::string_view name,
                                                 std::string_view value) {
  if (name == "device") {
    options.device = std::string(value);
  } else if (name == "port") {
    const auto port = PortNumber(value);
    if (!port)
      return LoggerOptionError::BadPort;
    options.port = port;
  } else if (name == "loopback") {
    options.loopback = true;
  } else if (name == "demo") {
    options.demo = true;
  } else if (name == "trace") {
    options.trace = true;
  }
  return std::nullopt;
}

std::optional<TakenLoggerOption> TakeLoggerOption(std::span<const std::string> arguments,
                                                  std::size_t& index, LoggerOptions& options) {
  const std::string_view word = arguments[index];
  if (!word.starts_with("--"))
    return std::nullopt;
  for (const LoggerOption& option : kLoggerOptions) {
    if (word.substr(2) != option.name)
      continue;
    if (!option.takesValue)
      return TakenLoggerOption{option.name, SetLoggerOption(options, option.name, {})};
    if (index + 1 >= arguments.size())
      return TakenLoggerOption{option.name, LoggerOptionError::MissingValue};
    return TakenLoggerOption{option.name, SetLoggerOption(options, option.name, arguments[++index])};
  }
  return std::nullopt;
}

} // namespace quillon
