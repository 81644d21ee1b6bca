#pragma once
// A small site in a SQLite archive: five loggers whose latest records and open alarms put each in
// another state at a fixed "now".

#include "archive/archive_test_data.h"
#include "core/instants.h"
#include "site_window/site_model.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace quillon::site_test {

using archive::test::At;

// Unix seconds; the records' logger times are on the PC's clock in UTC.
inline const std::int64_t kNow = At(2024, 3, 1, 12, 0) + kLoggerEpochUnix;
inline constexpr const char* kAlarmMac = "00:1A:2B:00:00:01";
inline constexpr const char* kWarningMac = "00:1A:2B:00:00:02";
inline constexpr const char* kSilentMac = "00:1A:2B:00:00:03";
inline constexpr const char* kStaleMac = "00:1A:2B:00:00:04";
inline constexpr const char* kNormalMac = "00:1A:2B:00:00:05";

inline archive::StoredAlarm OpenAlarm(const char* mac, AlarmLevel level,
                                      std::optional<SystemAlarmKind> system = std::nullopt) {
  archive::StoredAlarm alarm;
  alarm.loggerMac = mac;
  alarm.level = level;
  alarm.system = system;
  alarm.rule = system ? "not answering for 120 s" : "rule temperature_c high 8 level alarm";
  if (!system)
    alarm.series = SeriesId::TemperatureC;
  alarm.startedUtc = kNow - 600;
  return alarm;
}

// Stores the loggers (records a minute apart, the PC on UTC so record instants are the logger's
// times) and raises their alarms; gives the numbers of the alarms raised, in order.
inline std::vector<std::int64_t> FillSite(const std::string& location) {
  auto opened = archive::Archive::Open(location);
  EXPECT_TRUE(opened) << opened.error();
  archive::Archive& a = *opened;
  const auto store = [&a](const char* mac, std::int64_t last, std::uint8_t deviceType = 1) {
    archive::test::BlockPlan plan;
    plan.start = last - kLoggerEpochUnix - 99 * 60;
    plan.count = 100;
    plan.utcOffset = 0;
    plan.deviceType = deviceType;
    archive::DownloadedBlock block = archive::test::MakeBlock(plan);
    block.downloadedAtUtc = last + 30;
    archive::LoggerIdentity identity = archive::test::Identity(mac);
    identity.location = std::string("Room ") + mac[16];
    EXPECT_TRUE(a.Store(identity, std::span(&block, 1)));
  };
  store(kAlarmMac, kNow - 120);
  store(kWarningMac, kNow - 120);
  store(kSilentMac, kNow - 3600); // silent an hour, yet "not answering" rather than stale
  store(kStaleMac, kNow - 3 * 60 - 15 * 60 - 1); // one second past the stale limit
  store(kNormalMac, kNow - 3 * 60 - 15 * 60, 10); // exactly at it, with the light sensor
  std::vector<std::int64_t> ids;
  const auto raise = [&](const archive::StoredAlarm& alarm) {
    auto id = a.RaiseAlarm(alarm);
    EXPECT_TRUE(id) << id.error();
    ids.push_back(id ? *id : 0);
  };
  raise(OpenAlarm(kAlarmMac, AlarmLevel::Warning));
  raise(OpenAlarm(kAlarmMac, AlarmLevel::Alarm));
  raise(OpenAlarm(kWarningMac, AlarmLevel::Warning));
  raise(OpenAlarm(kSilentMac, AlarmLevel::Alarm));
  raise(OpenAlarm(kSilentMac, AlarmLevel::Warning, SystemAlarmKind::NotAnswering));
  archive::StoredAlarm ended = OpenAlarm(kNormalMac, AlarmLevel::Alarm);
  ended.endedUtc = kNow - 300;
  raise(ended);
  return ids;
}

} // namespace quillon::site_test
