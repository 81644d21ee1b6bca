#pragma once
// The options quillon and quillon-cli both take to say which logger to reach and how: --device,
// --port, --loopback, --demo and --trace. They are read here only, as rows of the command
// grammar, so the two programs cannot come to read them differently.

#include "command_grammar/command_grammar.h"

#include <array>
#include <cstdint>
#include <optional>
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

// Sets the shared option `name` ("--port") from its value (nothing for a flag or a missing
// value); the usage problem when the value does not do.
std::optional<std::string> TakeLoggerOption(LoggerOptions& options, std::string_view name,
                                            std::optional<std::string_view> value);

// The shared options as rows of a program's option table; Target is the program's own options,
// a LoggerOptions.
template <typename Target>
std::optional<std::string> TakeLoggerOptionOf(Target& target, std::string_view name,
                                              std::optional<std::string_view> value) {
  return TakeLoggerOption(target, name, value);
}

template <typename Target> constexpr std::array<grammar::Option<Target>, 5> LoggerOptionRows() {
  using grammar::Takes;
  return {{
      {"--device", {}, Takes::Value, TakeLoggerOptionOf<Target>},
      {"--port", {}, Takes::Value, TakeLoggerOptionOf<Target>},
      {"--loopback", {}, Takes::Nothing, TakeLoggerOptionOf<Target>},
      {"--demo", {}, Takes::Nothing, TakeLoggerOptionOf<Target>},
      {"--trace", {}, Takes::Nothing, TakeLoggerOptionOf<Target>},
  }};
}

} // namespace quillon
