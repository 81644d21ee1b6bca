// The site's alarms as the monitor feeds them: raised from live readings and from the records a
// sync stored (with their true start, one alarm when both saw it), a logger silent too long or
// with its clock off, every change kept in a real archive and handed to the delivery, and
// repeated while nobody acknowledged it.

#include "monitor/alarm_watch.h"

#include "archive/alarms.h"
#include "archive/archive.h"
#include "archive/archive_test_data.h"
#include "core/log_memory.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

namespace quillon::monitor {
namespace {

using archive::DownloadedBlock;
using archive::test::At;
using archive::test::kMac;

constexpr std::int64_t kUnixAtLoggerEpoch = 946'684'800;

struct Notices : alerting::NoticeSink {
  void Send(const alerting::AlarmNotice& notice) override { sent.push_back(notice); }
  void Tick() override { ++ticks; }
  std::vector<alerting::AlarmNotice> sent;
  int ticks = 0;
};

AlarmRule Rule(const char* line) {
  AlarmRuleReading reading = ParseAlarmRuleLine(line);
  EXPECT_TRUE(reading.rule) << reading.error;
  return reading.rule.value_or(AlarmRule{});
}

// A block of one record a minute from `start` with the given temperatures (tenths of a degree),
// downloaded in UTC (no offset), so that a record's instant is its logger time; the records from
// `pausedAt` on come `pause` seconds later (the logger stopped in between).
DownloadedBlock BlockOf(LoggerSeconds start, const std::vector<int>& tenths,
                        std::size_t pausedAt = SIZE_MAX, LoggerSeconds pause = 0) {
  DownloadedBlock block = archive::test::MakeBlock({.start = start, .count = 0, .utcOffset = 0});
  for (std::size_t n = 0; n < tenths.size(); ++n)
    archive::test::WriteRecord(block.bytes.data() + archive::test::RecordOffset(n),
                               start + static_cast<LoggerSeconds>(n) * 60 +
                                   (n >= pausedAt ? pause : 0),
                               tenths[n], 500, 0);
  return block;
}

std::int64_t Utc(LoggerSeconds time) {
  return time + kUnixAtLoggerEpoch;
}

class AlarmWatchTest : public ::testing::Test {
protected:
  void Start(std::vector<AlarmRule> rules, std::chrono::seconds repeat = std::chrono::hours(1)) {
    auto opened = archive::Archive::Open(folder.filePath("archive.sqlite").toStdString());
    ASSERT_TRUE(opened) << opened.error();
    archive.emplace(std::move(*opened));
    AlarmWatchSettings settings;
    settings.rules = std::move(rules);
    settings.repeatEvery = repeat;
    watch = std::make_unique<AlarmWatch>(
        settings, *archive, notices, [this](const std::string& line) { lines.push_back(line); });
  }

  void Store(const DownloadedBlock& block) {
    const DownloadedBlock blocks[] = {block};
    ASSERT_TRUE(archive->Store(archive::test::Identity(), blocks));
  }

  std::vector<archive::StoredAlarm> Kept() {
    auto alarms = archive->Alarms({});
    EXPECT_TRUE(alarms) << alarms.error();
    return alarms ? *alarms : std::vector<archive::StoredAlarm>{};
  }

  QTemporaryDir folder;
  std::optional<archive::Archive> archive;
  Notices notices;
  std::vector<std::string> lines;
  std::unique_ptr<AlarmWatch> watch;
};

TEST_F(AlarmWatchTest, LiveReadingsRaiseAndEndOneAlarmWithItsTrueStart) {
  Start({Rule("rule cold-room temperature high 8 delay 2r hysteresis 0.5 level warning")});
  watch->OnIdentified("cold-room", kMac, "Cold room 2");
  const std::int64_t t0 = 1'800'000'000;
  const double values[] = {7.0, 8.4, 9.5, 8.2, 7.8, 7.4};
  for (std::size_t i = 0; i < std::size(values); ++i)
    watch->OnReading(kMac, "temperature_c", t0 + static_cast<std::int64_t>(i) * 10, values[i]);
  watch->OnReading(kMac, "humidity", t0 + 60, 99.0); // another series: not this rule's

  const auto kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].startedUtc, t0 + 10); // the first reading out, not the one that met the delay
  EXPECT_EQ(kept[0].endedUtc, t0 + 50);   // 7.8 is still within the hysteresis; 7.4 ends it
  EXPECT_EQ(kept[0].extreme, 9.5);
  EXPECT_EQ(kept[0].level, AlarmLevel::Warning);
  EXPECT_FALSE(kept[0].retrospective);
  ASSERT_EQ(notices.sent.size(), 2u);
  EXPECT_EQ(notices.sent[0].alertname, "TemperatureOutOfLimits");
  EXPECT_EQ(notices.sent[0].severity, "warning");
  EXPECT_EQ(notices.sent[0].location, "Cold room 2");
  EXPECT_EQ(notices.sent[0].alarm_id, kept[0].id);
  EXPECT_FALSE(notices.sent[0].ended);
  EXPECT_EQ(notices.sent[1].ended, t0 + 50);
  EXPECT_EQ(watch->ActiveAlarms(AlarmLevel::Warning), 0u);
}

TEST_F(AlarmWatchTest, TheLoggersOwnOutputRulesWatchItWhenNoRuleDoes) {
  OutputRules rules{};
  rules[0] = {.source = 1, .mode = 0, .lower = 2.0F, .upper = 8.0F};  // temperature, degC
  rules[1] = {.source = 5, .mode = 0, .lower = 0.0F, .upper = 10.0F}; // light: no sensor here
  const std::int64_t t0 = 1'800'000'000;
  for (const bool configured : {false, true}) {
    SCOPED_TRACE(configured);
    Start(configured ? std::vector<AlarmRule>{Rule("rule cold-room humidity high 90")}
                     : std::vector<AlarmRule>{});
    watch->OnIdentified("cold-room", kMac, "");
    watch->OnOutputRules(kMac, rules, false);
    watch->OnReading(kMac, "temperature_c", t0, 8.5);
    watch->OnReading(kMac, "lux", t0, 50.0);
    const auto kept = Kept();
    ASSERT_EQ(kept.size(), configured ? 0u : 1u);
    if (!configured) {
      EXPECT_EQ(kept[0].series, SeriesId::TemperatureC);
      EXPECT_EQ(kept[0].startedUtc, t0);
    }
    // Told again unchanged at the next Get-device: the counting goes on, nothing is doubled.
    watch->OnOutputRules(kMac, rules, false);
    watch->OnReading(kMac, "temperature_c", t0 + 10, 9.0);
    EXPECT_EQ(Kept().size(), kept.size());
    folder.remove();
    ASSERT_TRUE(QDir().mkpath(folder.path()));
  }
}

TEST_F(AlarmWatchTest, AnExcursionInRecordsReadBackIsRaisedRetrospectivelyOnce) {
  Start({Rule("rule * temperature high 8 delay 3m")});
  watch->OnIdentified("freezer", kMac, "");
  // While nobody read it: 8.5 to 9.1 for five minutes, back at 7.9.
  const LoggerSeconds start = At(2026, 12, 1, 3, 0);
  Store(BlockOf(start, {70, 75, 85, 90, 91, 88, 86, 79, 70}));
  watch->OnSynced(kMac, Utc(start) + 3600, 9, std::nullopt);
  auto kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].retrospective);
  EXPECT_EQ(kept[0].startedUtc, Utc(start + 120));
  EXPECT_EQ(kept[0].endedUtc, Utc(start + 420));
  EXPECT_EQ(kept[0].extreme, 9.1);
  EXPECT_EQ(kept[0].extremeUtc, Utc(start + 240));
  ASSERT_EQ(notices.sent.size(), 1u);
  EXPECT_TRUE(notices.sent[0].retrospective);
  EXPECT_EQ(notices.sent[0].ended, Utc(start + 420));
  EXPECT_EQ(notices.sent[0].summary.find("freezer: "), 0u); // no location: the listed name

  // The next sync reads the same records again and more: nothing doubled, nothing told again.
  Store(BlockOf(start, {70, 75, 85, 90, 91, 88, 86, 79, 70, 71, 72}));
  watch->OnSynced(kMac, Utc(start) + 7200, 2, std::nullopt);
  EXPECT_EQ(Kept().size(), 1u);
  EXPECT_EQ(notices.sent.size(), 1u);
}

TEST_F(AlarmWatchTest, AGapInTheStoredRecordIsAWarningFoundOnce) {
  Start({});
  watch->OnIdentified("cold-room", kMac, "");
  const LoggerSeconds start = At(2026, 12, 4, 8, 0);
  // Four records, then nothing for 20 minutes (three intervals are 3 minutes), then four more,
  // then one more: the gap is told once. A gap in the history before the first pass is not news.
  Store(BlockOf(start - 7200, {50, 50}));
  Store(BlockOf(start, {50, 50, 50, 50}));
  watch->OnSynced(kMac, Utc(start) + 300, 4, std::nullopt);
  Store(BlockOf(start, {50, 50, 50, 50, 50, 50, 50, 50}, 4, 1200));
  watch->OnSynced(kMac, Utc(start) + 3600, 4, std::nullopt);
  Store(BlockOf(start, {50, 50, 50, 50, 50, 50, 50, 50, 50}, 4, 1200));
  watch->OnSynced(kMac, Utc(start) + 4500, 1, std::nullopt);
  const auto kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].system, SystemAlarmKind::RecordGap);
  EXPECT_EQ(kept[0].level, AlarmLevel::Warning);
  EXPECT_TRUE(kept[0].retrospective);
  EXPECT_EQ(kept[0].startedUtc, Utc(start + 180));
  EXPECT_EQ(kept[0].endedUtc, Utc(start + 240 + 1200));
  ASSERT_EQ(notices.sent.size(), 1u);
  EXPECT_EQ(notices.sent[0].alertname, "LoggerRecordGap");
}

TEST_F(AlarmWatchTest, ALiveAlarmIsMatchedWithItsStoredRecordsRatherThanDoubled) {
  Start({Rule("rule * temperature high 8")});
  watch->OnIdentified("cold-room", kMac, "Cold room 2");
  const LoggerSeconds start = At(2026, 12, 2, 10, 0);
  // The monitor heard the excursion only from 10:04 on (it was polling another way before).
  watch->OnReading(kMac, "temperature_c", Utc(start + 240), 9.0);
  ASSERT_EQ(Kept().size(), 1u);
  // The records show it began at 10:02, and it is still going on at the last one.
  Store(BlockOf(start, {70, 75, 82, 86, 90, 93}));
  watch->OnSynced(kMac, Utc(start) + 600, 6, std::nullopt);
  auto kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_FALSE(kept[0].retrospective);
  EXPECT_EQ(kept[0].startedUtc, Utc(start + 120));
  EXPECT_EQ(kept[0].extreme, 9.3);
  EXPECT_FALSE(kept[0].endedUtc); // live readings still hold it
  // The live reading back within limits ends it; a later sync does not reopen or double it.
  watch->OnReading(kMac, "temperature_c", Utc(start + 420), 7.5);
  Store(BlockOf(start, {70, 75, 82, 86, 90, 93, 88, 75}));
  watch->OnSynced(kMac, Utc(start) + 1200, 2, std::nullopt);
  kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].endedUtc, Utc(start + 420));
}

TEST_F(AlarmWatchTest, AnAlarmLeftOpenByAnEarlierRunEndsWhereTheRecordsShow) {
  Start({Rule("rule * temperature high 8")});
  watch->OnIdentified("cold-room", kMac, "");
  const LoggerSeconds start = At(2026, 12, 3, 22, 0);
  watch->OnReading(kMac, "temperature_c", Utc(start + 60), 9.0);
  // The monitor stops; the room cools while it is down; a new monitor syncs the records.
  Start({Rule("rule * temperature high 8")});
  watch->OnIdentified("cold-room", kMac, "");
  EXPECT_EQ(watch->ActiveAlarms(AlarmLevel::Alarm), 1u);
  Store(BlockOf(start, {75, 90, 92, 85, 78, 76}));
  watch->OnSynced(kMac, Utc(start) + 900, 6, std::nullopt);
  const auto kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].endedUtc, Utc(start + 240));
  EXPECT_EQ(kept[0].extreme, 9.2);
  EXPECT_EQ(watch->ActiveAlarms(AlarmLevel::Alarm), 0u);
}

TEST_F(AlarmWatchTest, ASilentLoggerAndAClockOffRaiseAlarmsOfTheLoggerItself) {
  Start({Rule("rule * temperature high 8")});
  watch->OnIdentified("cold-room", kMac, "Cold room 2");
  const std::int64_t t0 = 1'800'000'000;
  watch->OnAnswering(kMac, false, t0);
  watch->OnCycle(t0 + 119, 0, 1);
  EXPECT_TRUE(Kept().empty()); // not yet for the set time (120 s)
  watch->OnCycle(t0 + 125, 0, 1);
  watch->OnCycle(t0 + 135, 0, 1);
  auto kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].system, SystemAlarmKind::NotAnswering);
  EXPECT_EQ(kept[0].startedUtc, t0);
  EXPECT_EQ(kept[0].level, AlarmLevel::Alarm);
  EXPECT_EQ(notices.sent.back().alertname, "LoggerNotAnswering");
  EXPECT_EQ(notices.sent.back().severity, "critical");
  watch->OnAnswering(kMac, true, t0 + 300);
  EXPECT_EQ(Kept()[0].endedUtc, t0 + 300);
  EXPECT_EQ(notices.sent.back().ended, t0 + 300);

  watch->OnSynced(kMac, t0 + 400, 0, 30.0); // within 120 s: nothing
  watch->OnSynced(kMac, t0 + 1300, 0, -400.0);
  watch->OnSynced(kMac, t0 + 2200, 0, -401.0); // still off: the same alarm
  watch->OnSynced(kMac, t0 + 3100, 0, 2.0);
  kept = Kept();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].system, SystemAlarmKind::ClockOff);
  EXPECT_EQ(kept[1].level, AlarmLevel::Warning);
  EXPECT_EQ(kept[1].startedUtc, t0 + 1300);
  EXPECT_EQ(kept[1].extreme, -400.0);
  EXPECT_EQ(kept[1].endedUtc, t0 + 3100);
  EXPECT_EQ(notices.ticks, 3); // the delivery is ticked at every round
}

TEST_F(AlarmWatchTest, ARecordingLoggerWhoseSyncsBringNothingNewRaisesAWarning) {
  Start({});
  watch->OnIdentified("cold-room", kMac, "");
  const std::int64_t t0 = 1'800'000'000;
  watch->OnLogging(kMac, true, 60);
  watch->OnSynced(kMac, t0, 12, std::nullopt);
  watch->OnSynced(kMac, t0 + 120, 0, std::nullopt); // within three intervals: nothing yet
  EXPECT_TRUE(Kept().empty());
  watch->OnSynced(kMac, t0 + 900, 0, std::nullopt);
  watch->OnSynced(kMac, t0 + 1800, 0, std::nullopt);
  auto kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].system, SystemAlarmKind::NoNewRecords);
  EXPECT_EQ(kept[0].level, AlarmLevel::Warning);
  EXPECT_EQ(kept[0].startedUtc, t0);
  watch->OnSynced(kMac, t0 + 2700, 3, std::nullopt);
  EXPECT_EQ(Kept()[0].endedUtc, t0 + 2700);
  // Stopped on purpose: no records is no fault.
  watch->OnLogging(kMac, false, 60);
  watch->OnSynced(kMac, t0 + 9000, 0, std::nullopt);
  EXPECT_EQ(Kept().size(), 1u);
  EXPECT_EQ(notices.sent.back().alertname, "LoggerNoNewRecords");
}

TEST_F(AlarmWatchTest, SyncsFailingTooLongForTheMemoryRaiseAnAlarmBeforeRecordsAreLost) {
  Start({});
  watch->OnIdentified("cold-room", kMac, "");
  const std::int64_t t0 = 1'800'000'000;
  watch->OnLogging(kMac, true, 1); // a record a second: the memory holds about eight days
  watch->OnSynced(kMac, t0, 5, std::nullopt);
  const auto fill = static_cast<std::int64_t>(kRecordsPerMemory);
  watch->OnCycle(t0 + fill * 89 / 100, 1, 1);
  EXPECT_TRUE(Kept().empty());
  watch->OnCycle(t0 + fill * 91 / 100, 1, 1);
  auto kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].system, SystemAlarmKind::MemoryAboutToOverwrite);
  EXPECT_EQ(kept[0].level, AlarmLevel::Alarm);
  EXPECT_EQ(notices.sent.back().alertname, "LoggerMemoryAboutToOverwrite");
  watch->OnSynced(kMac, t0 + fill, 600'000, std::nullopt);
  EXPECT_EQ(Kept()[0].endedUtc, t0 + fill);
}

TEST_F(AlarmWatchTest, AnOpenAlarmIsToldAgainUntilSomeoneAcknowledgesIt) {
  Start({Rule("rule * temperature high 8")}, std::chrono::minutes(30));
  watch->OnIdentified("cold-room", kMac, "");
  const std::int64_t t0 = 1'800'000'000;
  watch->OnReading(kMac, "temperature_c", t0, 9.0);
  ASSERT_EQ(notices.sent.size(), 1u);
  watch->OnCycle(t0 + 1799, 1, 1);
  EXPECT_EQ(notices.sent.size(), 1u);
  watch->OnCycle(t0 + 1800, 1, 1);
  ASSERT_EQ(notices.sent.size(), 2u);
  EXPECT_EQ(notices.sent[1].alarm_id, notices.sent[0].alarm_id);
  ASSERT_TRUE(archive->AcknowledgeAlarm(notices.sent[0].alarm_id, {"ana", "pc", "test", "1"},
                                        "door left open, closed"));
  watch->OnCycle(t0 + 3600, 1, 1);
  watch->OnCycle(t0 + 5400, 1, 1);
  EXPECT_EQ(notices.sent.size(), 2u);
}

} // namespace
} // namespace quillon::monitor
