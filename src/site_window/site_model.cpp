/*
 * Turns an open archive into the snapshot the site window draws. ReadSite lists the loggers and
 * the open alarms, reads each logger's last day of records through ReadLogger, attaches that
 * logger's open alarms and derives its state with StateOf. Any archive failure aborts the whole
 * snapshot rather than returning part of it. NewAlarmWatch compares the open alarms of successive
 * snapshots by id, and AcknowledgeAlarmAt opens an archive with store access for a single
 * acknowledgement.
 */
#include "site_window/site_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace quillon {

namespace {

// The sparkline keeps the lowest and highest temperature of each of this many slices of its day:
// a short excursion still shows, and a row never draws more than a few points per pixel.
constexpr std::size_t kSparkSlices = 72;

// An empty comment counts as blank, since all_of over an empty range is true; the unsigned char
// keeps isspace defined for bytes above 127.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isspace(c) != 0; });
}

std::vector<SparkPoint> SparklineOf(const RecordSeries& records, std::int64_t lastUtc) {
  std::vector<SparkPoint> points;
  const std::int64_t from = lastUtc - kSparklineSeconds;
  struct Slice {
    std::optional<SparkPoint> low;
    std::optional<SparkPoint> high;
  };
  std::vector<Slice> slices(kSparkSlices);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::int64_t utc = records.utc[i];
    const float value = records.temperatureC[i];
    // Records outside the day before lastUtc, and missing temperatures, add no point.
    if (utc < from || utc > lastUtc || std::isnan(value))
      continue;
    // The day is cut into kSparkSlices equal slices: a record 1200 s after from gives 1200 * 72 /
    // 86400 = 1, and a record at lastUtc gives 72, which is clamped into the last slice.
    const auto slice = std::min(kSparkSlices - 1, static_cast<std::size_t>(
                                                      (utc - from) * static_cast<std::int64_t>(
                                                                         kSparkSlices) /
                                                      kSparklineSeconds));
    Slice& s = slices[slice];
    if (!s.low || value < s.low->temperatureC)
      s.low = SparkPoint{utc, value};
    if (!s.high || value > s.high->temperatureC)
      s.high = SparkPoint{utc, value};
  }
  for (const Slice& s : slices) {
    if (!s.low)
      continue;
    // The first record reaching a slice sets both low and high, so a slice with a low always has a
    // high; the pair is pushed in time order, so the line runs forward.
    const bool lowFirst = s.low->utc <= s.high->utc;
    points.push_back(lowFirst ? *s.low : *s.high);
    // One record that is both low and high gives one point, so the line has at most two points per
    // slice.
    if (s.low->utc != s.high->utc)
      points.push_back(lowFirst ? *s.high : *s.low);
  }
  return points;
}

// The logger's latest day of records (by its own clock) with their instants.
archive::Result<SiteLogger> ReadLogger(archive::Archive& archive,
                                       const archive::LoggerSummary& summary) {
  SiteLogger logger;
  logger.summary = summary;
  logger.lastSyncUtc = summary.lastDownloadUtc;
  // No record at all leaves latest empty, which StateOf reads as stale.
  if (!summary.lastRecord)
    return logger;
  archive::TimeRange day;
  day.from = *summary.lastRecord - kSparklineSeconds;
  day.to = *summary.lastRecord;
  archive::Result<RecordSeries> records = archive.Records(summary.mac, day);
  if (!records)
    return archive::Failure{records.error()};
  const RecordSeries& r = *records;
  if (r.size() == 0)
    return logger;
  const std::size_t last = r.size() - 1;
  // Instants count only when there is one per record; otherwise latest.utc is derived from the
  // local offset and no sparkline is drawn.
  const bool haveInstants = r.utc.size() == r.size();
  LatestReading latest;
  latest.loggerTime = r.time[last];
  // Records without an instant (none from this program) are read on the PC's clock.
  latest.utc = haveInstants
                   ? r.utc[last]
                   : r.time[last] - archive::LocalUtcOffsetSeconds(r.time[last]);
  latest.temperatureC = r.temperatureC[last];
  latest.humidity = r.humidity[last];
  if (r.hasIlluminance && !std::isnan(r.illuminance[last]))
    latest.illuminance = r.illuminance[last];
  logger.latest = latest;
  if (haveInstants)
    logger.sparkline = SparklineOf(r, latest.utc);
  // The spacing of the last two records stands for an unknown logging interval.
  if (!logger.summary.intervalSeconds && r.size() >= 2 && r.time[last] > r.time[last - 1])
    logger.summary.intervalSeconds = static_cast<std::uint32_t>(r.time[last] - r.time[last - 1]);
  return logger;
}

} // namespace

std::string_view StateWords(LoggerState state) {
  switch (state) {
  case LoggerState::NotAnswering:
    return "not answering";
  case LoggerState::Alarm:
    return "alarm";
  case LoggerState::Warning:
    return "warning";
  case LoggerState::Stale:
    return "stale";
  case LoggerState::Normal:
    break;
  }
  return "normal";
}

std::uint32_t StateColour(LoggerState state) {
  switch (state) {
  case LoggerState::NotAnswering:
    return 0x800080; // purple: the logger itself, not the room
  case LoggerState::Alarm:
    return 0xD00000;
  case LoggerState::Warning:
    return 0xC86400;
  case LoggerState::Stale:
    return 0x6D6D6D;
  case LoggerState::Normal:
    break;
  }
  return 0x008000;
}

std::int64_t StaleAfterSeconds(const SiteLogger& logger) {
  const std::int64_t interval = logger.summary.intervalSeconds.value_or(0);
  // An interval of 300 s gives 3 * 300 + 900 = 1800 s; an unknown interval gives 900 s.
  return kStaleIntervals * interval + kSyncPeriodSeconds;
}

LoggerState StateOf(const SiteLogger& logger, std::int64_t nowUtc) {
  // Alarms carrying an end time are ignored; the checks below run in the enum's order, so the
  // worst open alarm decides.
  const auto open = [&logger](auto test) {
    return std::any_of(logger.activeAlarms.begin(), logger.activeAlarms.end(),
                       [&test](const archive::StoredAlarm& a) { return !a.endedUtc && test(a); });
  };
  if (open([](const archive::StoredAlarm& a) { return a.system == SystemAlarmKind::NotAnswering; }))
    return LoggerState::NotAnswering;
  if (open([](const archive::StoredAlarm& a) { return a.level == AlarmLevel::Alarm; }))
    return LoggerState::Alarm;
  if (open([](const archive::StoredAlarm& a) { return a.level == AlarmLevel::Warning; }))
    return LoggerState::Warning;
  // With a threshold of 1800 s, a record 1800 s old is still normal and one 1801 s old is stale.
  if (!logger.latest || nowUtc - logger.latest->utc > StaleAfterSeconds(logger))
    return LoggerState::Stale;
  return LoggerState::Normal;
}

archive::Result<SiteSnapshot> ReadSite(archive::Archive& archive, std::int64_t nowUtc) {
  archive::Result<std::vector<archive::LoggerSummary>> loggers = archive.Loggers();
  if (!loggers)
    return archive::Failure{loggers.error()};
  archive::Result<std::vector<archive::StoredAlarm>> active = archive.Alarms({.activeOnly = true});
  if (!active)
    return archive::Failure{active.error()};
  // Grouping by MAC first lets each logger find its alarms with one lookup; std::less<> allows
  // lookup without building a key.
  std::map<std::string, std::vector<archive::StoredAlarm>, std::less<>> alarmsOf;
  for (const archive::StoredAlarm& alarm : *active)
    alarmsOf[alarm.loggerMac].push_back(alarm);

  SiteSnapshot site;
  site.readAtUtc = nowUtc;
  // Moved only after the grouping above has copied each alarm.
  site.active = std::move(*active);
  site.loggers.reserve(loggers->size());
  for (const archive::LoggerSummary& summary : *loggers) {
    archive::Result<SiteLogger> logger = ReadLogger(archive, summary);
    if (!logger)
      return archive::Failure{logger.error()};
    // A logger with no open alarm keeps an empty list.
    if (const auto found = alarmsOf.find(summary.mac); found != alarmsOf.end())
      logger->activeAlarms = found->second;
    logger->state = StateOf(*logger, nowUtc);
    site.loggers.push_back(std::move(*logger));
  }
  return site;
}

std::vector<archive::StoredAlarm>
NewAlarmWatch::NewlyRaised(const std::vector<archive::StoredAlarm>& active) {
  std::vector<archive::StoredAlarm> raised;
  for (const archive::StoredAlarm& alarm : active)
    if (!alarm.endedUtc && seen_.insert(alarm.id).second && primed_)
      raised.push_back(alarm);
  primed_ = true;
  return raised;
}

std::optional<std::string> AcknowledgeAlarmAt(const std::string& location, std::int64_t alarmId,
                                              const archive::AuditActor& actor,
                                              std::string_view comment) {
  // A blank comment is refused before any archive is opened, so nothing is written.
  if (IsBlank(comment))
    return "An acknowledgement needs a comment: say what was done about the alarm.";
  archive::Result<archive::Archive> archive =
      archive::Archive::Open(location, archive::Access::Store);
  if (!archive)
    return archive.error();
  archive::Result<archive::StoredAlarm> acknowledged =
      archive->AcknowledgeAlarm(alarmId, actor, comment);
  if (!acknowledged)
    return acknowledged.error();
  return std::nullopt;
}

} // namespace quillon
