#pragma once
// The file the monitor starts from: the loggers as `sync --config` lists them, and two more
// kinds of line:
//
//   # name      address        port   logging
//   cold-room   192.168.77.1   13577  stop-resume
//   monitor sync-minutes 15       # how often the log is synced into the archive (1 to 1440)
//   monitor syncs-at-once 16      # how many loggers sync at once (1 to 256)
//   rule cold-room temperature_c 2..8 ...   # alarm rules: kept as written, with their line
//
// Parsed strictly: the first line that does not fit stops it, with its line number.

#include "cli/logger_list.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::monitor {

// A rule line as written (without its comment), for the alarm rules to read.
struct RuleLine {
  int line = 0;
  std::string text; // "rule cold-room temperature_c 2..8"

  bool operator==(const RuleLine&) const = default;
};

struct MonitorConfig {
  std::vector<cli::ListedLogger> loggers;
  std::vector<RuleLine> rules;
  std::optional<int> syncMinutes;
  std::optional<int> syncsAtOnce;
  std::string error; // "line 4: ..."; nothing else is set then
};

MonitorConfig ParseMonitorConfig(std::string_view text);

} // namespace quillon::monitor
