// The site read from a real archive: each logger's state and words, its latest reading, last sync
// and day of temperatures; which alarms are new; the acknowledgement with and without comment.

#include "site_fixture.h"

#include "archive/archive.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using namespace site_test;

// Each test gets its own temporary folder and a newly filled archive, so a test that writes, such
// as an acknowledgement, leaves nothing behind for the next one; ids holds what FillSite returns,
// and ids[1] is used as the id of an alarm that is still open.
class SiteModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so no test runs without a folder to hold the
    // archive.
    ASSERT_TRUE(dir.isValid());
    location = dir.filePath("archive.sqlite").toStdString();
    ids = FillSite(location);
  }
  // Opens the archive read-only and builds the snapshot as of kNow, so the age rules always see
  // the same instant. On any failure it records a non-fatal expectation and returns an empty
  // snapshot, so the callers' size assertions fail cleanly rather than dereferencing an error.
  SiteSnapshot Read() {
    auto opened = archive::Archive::Open(location, archive::Access::Read);
    EXPECT_TRUE(opened) << opened.error();
    auto site = ReadSite(*opened, kNow);
    EXPECT_TRUE(site) << site.error();
    return site ? *site : SiteSnapshot{};
  }
  QTemporaryDir dir;
  std::string location;
  std::vector<std::int64_t> ids;
};

TEST_F(SiteModelTest, EachLoggerShowsItsStateInWordsAndItsLatestReading) {
  const SiteSnapshot site = Read();
  ASSERT_EQ(site.loggers.size(), 5U);
  // The order in which the snapshot lists the five loggers, with each logger's words and its
  // number of open alarms.
  const struct {
    const char* mac;
    const char* words;
    std::size_t open;
  } expected[] = {{kAlarmMac, "alarm", 2},         {kWarningMac, "warning", 1},
                  {kSilentMac, "not answering", 2}, {kStaleMac, "stale", 0},
                  {kNormalMac, "normal", 0}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const SiteLogger& l = site.loggers[i];
    SCOPED_TRACE(l.summary.mac);
    EXPECT_EQ(l.summary.mac, expected[i].mac);
    EXPECT_EQ(StateWords(l.state), expected[i].words);
    EXPECT_EQ(l.activeAlarms.size(), expected[i].open);
    ASSERT_TRUE(l.latest);
    // Each logger's last sync is expected exactly 30 seconds after its latest reading.
    EXPECT_EQ(l.lastSyncUtc, l.latest->utc + 30);
    EXPECT_FALSE(l.sparkline.empty());
    EXPECT_LE(l.sparkline.size(), 144U); // two points a slice at most
  }
  // The readings as the block holds them: 20.0 °C plus the minute's remainder, lux on the
  // light-sensor model only.
  const SiteLogger& normal = site.loggers[4];
  EXPECT_EQ(normal.latest->utc, kNow - 18 * 60);
  // loggerTime counts seconds from kLoggerEpochUnix, so it equals the UTC time minus that offset.
  EXPECT_EQ(normal.latest->loggerTime, normal.latest->utc - kLoggerEpochUnix);
  // Worked example: a loggerTime of 6000 s gives minute 100, so the temperature is (200 + 0) / 10
  // = 20.0 and the humidity is (500 + 100 % 7) / 10 = 50.2.
  const auto minute = static_cast<int>(normal.latest->loggerTime / 60);
  EXPECT_FLOAT_EQ(normal.latest->temperatureC, (200 + minute % 100) / 10.0F);
  EXPECT_FLOAT_EQ(normal.latest->humidity, (500 + minute % 7) / 10.0F);
  EXPECT_TRUE(normal.latest->illuminance);
  EXPECT_FALSE(site.loggers[0].latest->illuminance);
  // Adding the open counts in the table, 2 + 1 + 2 + 0 + 0, gives the 5 open alarms.
  EXPECT_EQ(site.active.size(), 5U); // the ended alarm is not open
}

// The stale rule at its edge and without a known interval, and which alarm wins.
TEST(SiteStateTest, TheWorstOfAlarmsAndAgeDecides) {
  SiteLogger logger;
  logger.latest = LatestReading{};
  logger.latest->utc = 1'000'000;
  logger.summary.intervalSeconds = 300;
  // With a 300 s interval the limit is 3 × 300 + 900 = 1800 s: a reading exactly 1800 s old is
  // still normal, and one second more makes the logger stale.
  const std::int64_t limit = 3 * 300 + 15 * 60;
  EXPECT_EQ(StateOf(logger, 1'000'000 + limit), LoggerState::Normal);
  EXPECT_EQ(StateOf(logger, 1'000'000 + limit + 1), LoggerState::Stale);
  // Without a known interval only the 15-minute part is expected to remain, so 901 s is already
  // stale.
  logger.summary.intervalSeconds.reset();
  EXPECT_EQ(StateOf(logger, 1'000'000 + 15 * 60 + 1), LoggerState::Stale);
  logger.latest.reset();
  EXPECT_EQ(StateOf(logger, 0), LoggerState::Stale); // nothing stored yet

  archive::StoredAlarm ended = OpenAlarm(kAlarmMac, AlarmLevel::Alarm);
  ended.endedUtc = 5;
  logger.activeAlarms = {ended};
  // An alarm whose endedUtc is set does not count, so the state stays stale.
  EXPECT_EQ(StateOf(logger, 0), LoggerState::Stale);
  logger.activeAlarms.push_back(OpenAlarm(kAlarmMac, AlarmLevel::Warning));
  // From here each open alarm added is expected to outrank what came before: a warning over stale,
  // then an alarm over the warning.
  EXPECT_EQ(StateOf(logger, 0), LoggerState::Warning);
  logger.activeAlarms.push_back(OpenAlarm(kAlarmMac, AlarmLevel::Alarm));
  EXPECT_EQ(StateOf(logger, 0), LoggerState::Alarm);
  logger.activeAlarms.push_back(
      OpenAlarm(kAlarmMac, AlarmLevel::Warning, SystemAlarmKind::NotAnswering));
  // A NotAnswering system alarm outranks an ordinary alarm even though its level is only Warning.
  EXPECT_EQ(StateOf(logger, 0), LoggerState::NotAnswering);
}

// The first call only records what is already open and reports nothing. Later calls report ids not
// seen before that are still open, so id 3, which has already ended, is never reported.
TEST(NewAlarmWatchTest, OnlyOpenAlarmsRaisedAfterTheFirstReadAreNew) {
  NewAlarmWatch watch;
  archive::StoredAlarm first = OpenAlarm(kAlarmMac, AlarmLevel::Alarm);
  first.id = 1;
  EXPECT_TRUE(watch.NewlyRaised({first}).empty()); // open before the program started
  archive::StoredAlarm second = first;
  second.id = 2;
  archive::StoredAlarm endedAtOnce = first;
  endedAtOnce.id = 3;
  endedAtOnce.endedUtc = kNow;
  const auto raised = watch.NewlyRaised({first, second, endedAtOnce});
  ASSERT_EQ(raised.size(), 1U);
  EXPECT_EQ(raised[0].id, 2);
  EXPECT_TRUE(watch.NewlyRaised({first, second}).empty()); // told once
}

TEST_F(SiteModelTest, AnAcknowledgementNeedsACommentAndIsKeptWithTheUser) {
  const archive::AuditActor me = archive::ThisProcessActor("quillon", "1.0.0");
  // The empty string and whitespace-only comments are all refused; AcknowledgeAlarmAt returns a
  // reason on refusal and nullopt on success.
  for (const char* blank : {"", "   ", "\t\n"}) {
    const auto refused = AcknowledgeAlarmAt(location, ids[1], me, blank);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("needs a comment"), std::string::npos) << *refused;
  }
  auto opened = archive::Archive::Open(location, archive::Access::Read);
  ASSERT_TRUE(opened);
  // After the refusals the alarm has no acknowledger and the audit log is empty, so a refused
  // acknowledgement writes nothing.
  EXPECT_FALSE(opened->Alarm(ids[1])->acknowledgedBy);
  EXPECT_TRUE(opened->AuditEvents({})->empty());

  // The read-only archive opened above is then expected to show this write.
  EXPECT_EQ(AcknowledgeAlarmAt(location, ids[1], me, "Door closed, goods checked"), std::nullopt);
  const archive::StoredAlarm done = *opened->Alarm(ids[1]);
  EXPECT_EQ(done.acknowledgedBy, me.user);
  EXPECT_EQ(done.comment, "Door closed, goods checked");
  // Exactly one audit event is expected for the one acknowledgement.
  ASSERT_EQ(opened->AuditEvents({})->size(), 1U);
  // A second acknowledgement is refused with the archive's reason.
  const auto again = AcknowledgeAlarmAt(location, ids[1], me, "again");
  ASSERT_TRUE(again);
  EXPECT_NE(again->find("already acknowledged"), std::string::npos) << *again;
}

} // namespace
} // namespace quillon
