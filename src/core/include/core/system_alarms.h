#pragma once
// Alarms about a logger itself rather than its values, which the monitor raises from what it
// sees of the logger: that it does not answer, that its log stops growing, a gap in what was
// stored, its clock, its memory. Pure C++; times are Unix seconds (UTC).

#include "core/alarm_rules.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillon {

enum class SystemAlarmKind : std::uint8_t {
  NotAnswering,          // no reply for longer than the set time
  NoNewRecords,          // logging is on, yet no new record for longer than expected
  RecordGap,             // a gap in the stored record
  ClockOff,              // the logger's clock is off the PC's by more than the set amount
  MemoryAboutToOverwrite // the log memory will soon overwrite records not yet archived
};

inline constexpr SystemAlarmKind kSystemAlarmKinds[] = {
    SystemAlarmKind::NotAnswering, SystemAlarmKind::NoNewRecords, SystemAlarmKind::RecordGap,
    SystemAlarmKind::ClockOff, SystemAlarmKind::MemoryAboutToOverwrite};

// "not-answering", "no-new-records", "record-gap", "clock-off", "memory-overwrite": the kind as
// the archive keeps it.
std::string_view SystemAlarmKindName(SystemAlarmKind kind);
std::optional<SystemAlarmKind> SystemAlarmKindOfName(std::string_view name);

// The alert's name: "LoggerNotAnswering", "LoggerNoNewRecords", "LoggerRecordGap",
// "LoggerClockOff", "LoggerMemoryAboutToOverwrite".
std::string_view SystemAlarmName(SystemAlarmKind kind);
// The alert's name of a value alarm: "TemperatureOutOfLimits", "HumidityOutOfLimits",
// "DewPointOutOfLimits", "LightOutOfLimits".
std::string_view ValueAlarmName(SeriesId series);

// What each kind is by default: a logger that does not answer or is about to lose records is an
// alarm; the rest are warnings.
AlarmLevel SystemAlarmLevel(SystemAlarmKind kind);

// While a logger does not answer, its value alarms are held back: the one "not answering" alarm
// says what is wrong, rather than one alarm per series whose readings stopped.
bool HoldsBackValueAlarms(SystemAlarmKind kind);
bool ValueAlarmsHeldBack(std::span<const SystemAlarmKind> activeSystemAlarms);

// When each kind applies; every amount is a setting of the monitor.
struct SystemAlarmSettings {
  std::int64_t notAnsweringSeconds = 120;
  // No new record for this many logging intervals while logging is on.
  std::int64_t noNewRecordsIntervals = 3;
  std::int64_t clockOffSeconds = 120;
  // Records not archived yet, as a share of the log memory, from which a wrap is near.
  double memoryUnarchivedRatio = 0.9;
};

bool IsNotAnswering(std::int64_t lastAnswerUtc, std::int64_t nowUtc,
                    const SystemAlarmSettings& settings);
bool HasNoNewRecords(bool logging, std::int64_t lastRecordUtc, std::int64_t intervalSeconds,
                     std::int64_t nowUtc, const SystemAlarmSettings& settings);
bool IsClockOff(std::int64_t loggerMinusPcSeconds, const SystemAlarmSettings& settings);
bool IsAboutToOverwrite(double unarchivedShareOfMemory, const SystemAlarmSettings& settings);

} // namespace quillon
