/*
 * Turns system alarm kinds into their setting names and alert names through one table, names the
 * value alarm of each measured series, and decides from times, shares and settings whether each
 * condition holds. Each test uses a strict greater-than except the memory share, which alarms at
 * equality, and only a not-answering logger holds back value alarms.
 */
#include "core/system_alarms.h"

#include <algorithm>
#include <cstdlib>

namespace quillon {

namespace {

struct SystemAlarmWords {
  SystemAlarmKind kind;
  std::string_view name;
  std::string_view alertName;
};

constexpr SystemAlarmWords kSystemAlarmWords[] = {
    {SystemAlarmKind::NotAnswering, "not-answering", "LoggerNotAnswering"},
    {SystemAlarmKind::NoNewRecords, "no-new-records", "LoggerNoNewRecords"},
    {SystemAlarmKind::RecordGap, "record-gap", "LoggerRecordGap"},
    {SystemAlarmKind::ClockOff, "clock-off", "LoggerClockOff"},
    {SystemAlarmKind::MemoryAboutToOverwrite, "memory-overwrite", "LoggerMemoryAboutToOverwrite"},
};

// The table is indexed by the kind's numeric value, so its rows must stay in the order of
// SystemAlarmKind's values.
const SystemAlarmWords& WordsOf(SystemAlarmKind kind) {
  return kSystemAlarmWords[static_cast<std::size_t>(kind)];
}

} // namespace

std::string_view SystemAlarmKindName(SystemAlarmKind kind) {
  return WordsOf(kind).name;
}

// A linear search; a name that matches no row gives nullopt.
std::optional<SystemAlarmKind> SystemAlarmKindOfName(std::string_view name) {
  for (const SystemAlarmWords& words : kSystemAlarmWords)
    if (words.name == name)
      return words.kind;
  return std::nullopt;
}

std::string_view SystemAlarmName(SystemAlarmKind kind) {
  return WordsOf(kind).alertName;
}

// Both temperature series share one alert name; a series value outside these cases falls through
// to the generic name.
std::string_view ValueAlarmName(SeriesId series) {
  switch (series) {
  case SeriesId::TemperatureC:
  case SeriesId::TemperatureF:
    return "TemperatureOutOfLimits";
  case SeriesId::Humidity:
    return "HumidityOutOfLimits";
  case SeriesId::DewPoint:
    return "DewPointOutOfLimits";
  case SeriesId::Illuminance:
    return "LightOutOfLimits";
  }
  return "ValueOutOfLimits";
}

AlarmLevel SystemAlarmLevel(SystemAlarmKind kind) {
  return kind == SystemAlarmKind::NotAnswering || kind == SystemAlarmKind::MemoryAboutToOverwrite
             ? AlarmLevel::Alarm
             : AlarmLevel::Warning;
}

bool HoldsBackValueAlarms(SystemAlarmKind kind) {
  return kind == SystemAlarmKind::NotAnswering;
}

bool ValueAlarmsHeldBack(std::span<const SystemAlarmKind> activeSystemAlarms) {
  return std::any_of(activeSystemAlarms.begin(), activeSystemAlarms.end(), HoldsBackValueAlarms);
}

bool IsNotAnswering(std::int64_t lastAnswerUtc, std::int64_t nowUtc,
                    const SystemAlarmSettings& settings) {
  return nowUtc - lastAnswerUtc > settings.notAnsweringSeconds;
}

bool HasNoNewRecords(bool logging, std::int64_t lastRecordUtc, std::int64_t intervalSeconds,
                     std::int64_t nowUtc, const SystemAlarmSettings& settings) {
  // A zero or negative interval never alarms; with a 60 s interval and noNewRecordsIntervals of 3,
  // the alarm holds once more than 180 s have passed since the last record.
  return logging && intervalSeconds > 0 &&
         nowUtc - lastRecordUtc > settings.noNewRecordsIntervals * intervalSeconds;
}

bool IsClockOff(std::int64_t loggerMinusPcSeconds, const SystemAlarmSettings& settings) {
  // The difference counts in either direction, so with clockOffSeconds at 30 a logger 40 s behind
  // alarms as one 40 s ahead does.
  return std::llabs(loggerMinusPcSeconds) > settings.clockOffSeconds;
}

bool IsAboutToOverwrite(double unarchivedShareOfMemory, const SystemAlarmSettings& settings) {
  return unarchivedShareOfMemory >= settings.memoryUnarchivedRatio;
}

} // namespace quillon
