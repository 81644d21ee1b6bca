#pragma once
// One change of an alarm as it is delivered to people and systems outside the program: raised,
// or resolved when `ended` is set. Plain values, so that the alarm engine and every way of
// delivering share it.

#include <cstdint>
#include <optional>
#include <string>

namespace quillon::alerting {

struct AlarmNotice {
  std::int64_t alarm_id = 0;         // the archive's id, 0 when not stored
  std::string alertname;             // e.g. "TemperatureHigh", "LoggerNotAnswering"
  std::string logger;                // MAC "00:1A:2B:3C:4D:5E"
  std::string location;
  std::string series;                // "temperature", "humidity", "dew_point", "light" or ""
  std::string severity;              // "warning" or "critical"
  std::string summary;               // one line for people
  std::int64_t started = 0;          // Unix seconds, UTC
  std::optional<std::int64_t> ended; // set when resolved
  bool retrospective = false;        // found in records read back after an outage
  std::optional<double> extreme;     // the extreme value so far
};

} // namespace quillon::alerting
