#pragma once
// Alarms as the archive keeps them: each excursion of a rule, or each fault of a logger itself,
// from its start to its end, whether it was seen live or found later in the stored records, and
// who acknowledged it, when and with what comment. The monitor raises and updates them; people
// list and acknowledge them (quillon-cli alarm, the windows). Times are Unix seconds (UTC).

#include "core/alarm_rules.h"
#include "core/system_alarms.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillon::archive {

struct StoredAlarm {
  std::int64_t id = 0;   // the archive's number, given when it is raised
  std::string loggerMac; // any spelling NormalizeMac takes; kept as "AA:BB:CC:DD:EE:FF"
  // What set it off, as a line: a value alarm's AlarmRuleText; for a system alarm the monitor's
  // words for its setting ("not answering for 120 s"). Alarms of the same rule have equal texts.
  std::string rule;
  std::optional<SystemAlarmKind> system; // absent: a value alarm
  std::optional<SeriesId> series;        // a value alarm's series
  AlarmLevel level = AlarmLevel::Alarm;
  std::int64_t startedUtc = 0; // the first sample out of limits (or the fault's first sight)
  std::optional<std::int64_t> endedUtc; // absent while it lasts
  std::optional<double> extreme;        // the value furthest beyond its limit, and when
  std::optional<std::int64_t> extremeUtc;
  bool retrospective = false; // found in stored records rather than seen live
  // Set by AcknowledgeAlarm only.
  std::optional<std::string> acknowledgedBy; // the OS user
  std::optional<std::int64_t> acknowledgedUtc;
  std::optional<std::string> comment;
};

// A change of a kept alarm. Absent fields keep what is kept; a start only moves earlier (the
// stored records may show an excursion began before live readings did).
struct AlarmProgress {
  std::optional<std::int64_t> startedUtc = std::nullopt;
  std::optional<double> extreme = std::nullopt;
  std::optional<std::int64_t> extremeUtc = std::nullopt;
  std::optional<std::int64_t> endedUtc = std::nullopt;
};

struct AlarmFilter {
  bool activeOnly = false;                             // not ended
  std::optional<std::string> loggerMac = std::nullopt; // any spelling NormalizeMac takes
};

// The kind as the archive keeps it: "value", or the system kind's name ("not-answering").
std::string_view AlarmKindName(const StoredAlarm& alarm);

// The audit trail's actions for alarms: an acknowledgement (its comment is the event's reason)
// and a change of the rules that watch a logger (before and after are the rule lines).
inline constexpr const char* kAlarmAcknowledgeAction = "alarm acknowledge";
inline constexpr const char* kAlarmRulesAction = "alarm rules";

} // namespace quillon::archive
