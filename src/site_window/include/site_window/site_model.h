#pragma once
// The site window's work without widgets: every logger in the archive with its latest reading,
// last sync, open alarms, a day of temperatures and one state in words, read in one pass so that
// a refresh can run away from the window's thread; which open alarms are new since the last
// read; and the acknowledgement of an alarm. Times are Unix seconds (UTC).

#include "archive/archive.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Worst first: a logger shows the first of these that holds.
enum class LoggerState : std::uint8_t { NotAnswering, Alarm, Warning, Stale, Normal };

// "not answering", "alarm", "warning", "stale", "normal".
std::string_view StateWords(LoggerState state);
// The colour the state is drawn in, as 0xRRGGBB.
std::uint32_t StateColour(LoggerState state);

// The monitor syncs every 15 minutes: a logger whose latest stored record is older than three of
// its logging intervals plus that period has stopped reaching the archive.
inline constexpr std::int64_t kSyncPeriodSeconds = 15 * 60;
inline constexpr int kStaleIntervals = 3;
// The sparkline's span, back from the latest stored record.
inline constexpr std::int64_t kSparklineSeconds = 24 * 60 * 60;

// One point of the sparkline.
struct SparkPoint {
  std::int64_t utc = 0;
  float temperatureC = 0;
};

struct LatestReading {
  std::int64_t utc = 0;
  LoggerSeconds loggerTime = 0;
  float temperatureC = 0;
  float humidity = 0;
  std::optional<float> illuminance; // the model with the light sensor only
};

struct SiteLogger {
  archive::LoggerSummary summary;
  std::optional<LatestReading> latest;
  std::optional<std::int64_t> lastSyncUtc; // the latest block download
  std::vector<archive::StoredAlarm> activeAlarms; // by start
  std::vector<SparkPoint> sparkline;              // by time
  LoggerState state = LoggerState::Normal;
};

// How long after its latest record a logger is stale: kStaleIntervals of its logging interval
// (the spacing of its last two records when the interval is not known) plus kSyncPeriodSeconds.
std::int64_t StaleAfterSeconds(const SiteLogger& logger);

// The logger's state at nowUtc from its open alarms and its latest record: an open not-answering
// alarm, else an open alarm of level alarm, else of level warning, else stale (no record, or the
// latest older than StaleAfterSeconds), else normal.
LoggerState StateOf(const SiteLogger& logger, std::int64_t nowUtc);

struct SiteSnapshot {
  std::vector<SiteLogger> loggers;           // by MAC, as the archive lists them
  std::vector<archive::StoredAlarm> active;  // every open alarm, by start
  std::int64_t readAtUtc = 0;
};

// Everything the window shows, read from an open archive at nowUtc.
archive::Result<SiteSnapshot> ReadSite(archive::Archive& archive, std::int64_t nowUtc);

// Which open alarms were not seen by earlier reads. The first read only learns what is open
// already, so that starting the program does not announce alarms that were raised before it.
class NewAlarmWatch {
public:
  std::vector<archive::StoredAlarm> NewlyRaised(const std::vector<archive::StoredAlarm>& active);

private:
  bool primed_ = false;
  std::set<std::int64_t> seen_;
};

// Acknowledges an alarm in the archive at location as actor. A comment that is empty or only
// blanks is refused before the archive is opened. Nothing when done, else the message to show.
std::optional<std::string> AcknowledgeAlarmAt(const std::string& location, std::int64_t alarmId,
                                              const archive::AuditActor& actor,
                                              std::string_view comment);

} // namespace quillon
