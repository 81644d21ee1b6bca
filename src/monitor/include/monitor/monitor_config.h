#pragma once
// The file the monitor starts from: the loggers as `sync --config` lists them, and two more
// kinds of line:
//
//   # name      address        port   logging
//   cold-room   192.168.77.1   13577  stop-resume
//   monitor sync-minutes 15       # how often the log is synced into the archive (1 to 1440)
//   monitor syncs-at-once 16      # how many loggers sync at once (1 to 256)
//   monitor not-answering-seconds 120   # a logger silent this long raises an alarm
//   monitor clock-off-seconds 120       # a logger's clock this far off the PC's: a warning
//   monitor repeat-minutes 60     # notices of an alarm not acknowledged again (0: never)
//   monitor alarm-command /usr/local/bin/page-on-call --team cold   # each notice as JSON
//   monitor alarm-mail qa@example.com night@example.com             # each notice by sendmail
//   rule cold-room temperature high 8 delay 10m   # an alarm rule (core/alarm_rules.h)
//
// Parsed strictly: the first line that does not fit stops it, with its line number. A rule
// must name a logger of the file (or * for all).

#include "cli/logger_list.h"
#include "core/alarm_rules.h"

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
  std::vector<AlarmRule> alarmRules; // the rule lines read, in the same order
  std::optional<int> syncMinutes;
  std::optional<int> syncsAtOnce;
  std::optional<int> notAnsweringSeconds;
  std::optional<int> clockOffSeconds;
  std::optional<int> repeatMinutes;
  // The program and its arguments, split at blanks (no shell reads them); an absolute path.
  std::vector<std::string> alarmCommand;
  std::vector<std::string> alarmMail; // recipients
  std::string error;                  // "line 4: ..."; nothing else is set then
};

// Whether the rule lines are read (the monitor) or only kept as written (`sync --config`, which
// shares the file: a mistyped rule must not stop the records from being synced).
enum class RuleLines { Read, Kept };

MonitorConfig ParseMonitorConfig(std::string_view text, RuleLines rules = RuleLines::Read);

} // namespace quillon::monitor
