#pragma once
// The options quillon and quillon-cli both take to say which logger to reach and how: --device,
// --port, --loopback, --demo and --trace. They are read here only, so the two programs cannot
// come to read them differently; each program keeps its own help and message texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillon {

struct LoggerOptions {
  std::optional<std::string> device; // logger address, as "Connect IP" would take it
  std::optional<std::uint16_t> port; // logger command port
  bool loopback = false;             // loopback counts as the logger network
  bool demo = false;                 // run the stand-in logger inside the process
  bool trace = false;                // copy the diagnostic trace to standard error
};

struct LoggerOption {
  std::string_view name; // without the leading "--"
  bool takesValue = false;
};

inline constexpr std::array<LoggerOption, 5> kLoggerOptions{{
    {"device", true},
    {"port", true},
    {"loopback", false},
    {"demo", false},
    {"trace", false},
}};

enum class LoggerOptionError {
  MissingValue, // the last word was an option that needs a value
  BadPort,      // not a whole number from 1 to 65535
};

// Sets the shared option `name` (one of kLoggerOptions) from its value; a flag ignores `value`.
std::optional<LoggerOptionError> SetLoggerOption(LoggerOptions& options, std::string_view name,
                                                 std::string_view value);

struct TakenLoggerOption {
  std::string_view name;
  std::optional<LoggerOptionError> error;
};

// For a program that walks its words itself: when arguments[index] is "--NAME" of a shared
// option, sets it from the word after it when it takes a value (and moves index onto that word).
// Nothing when arguments[index] is no shared option.
std::optional<TakenLoggerOption> TakeLoggerOption(std::span<const std::string> arguments,
                                                  std::size_t& index, LoggerOptions& options);

} // namespace quillon
