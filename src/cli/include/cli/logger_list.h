#pragma once
// The list of loggers that `quillon-cli sync --config` works through, one logger a line:
//
//   # name      address        port   logging
//   cold-room   192.168.77.1   13577  stop-resume
//
// Lines beginning with the word "rule" are alarm rules (core/alarm_rules.h) for the monitor and
// are passed over here. Parsed strictly: a line that does not fit is an error naming its line number, and nothing of a
// file with an error is used.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::cli {

// What a sync does with a logger that records.
enum class LoggingWhileSyncing {
  Refuse,     // "never": the sync of that logger fails while it records
  Stop,       // "stop": stop it and leave it stopped (said every time)
  StopResume, // "stop-resume": stop it, then start it again and check that it runs
};

struct ListedLogger {
  std::string name;
  std::string address; // IPv4, dotted
  std::uint16_t port = 0;
  LoggingWhileSyncing logging = LoggingWhileSyncing::Refuse;

  bool operator==(const ListedLogger&) const = default;
};

struct LoggerListResult {
  std::vector<ListedLogger> loggers; // empty when error is set
  std::string error;                 // "line 4: ..." for the first line that does not fit
};

LoggerListResult ParseLoggerList(std::string_view text);

// A decimal whole number and nothing else.
std::optional<long long> WholeNumber(std::string_view text);

} // namespace quillon::cli
