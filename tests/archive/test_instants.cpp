// Logger times to UTC instants under the system's zone rules, across both changes of the year.

#include "archive/local_zone.h"
#include "archive_test_data.h"
#include "zone_fixture.h"

#include "core/instants.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon::archive::test {
namespace {

constexpr std::int32_t kHour = 3600;

// One zone's two changes of the year as wall times in logger seconds, with its offsets in seconds
// east of UTC; summer is the offset of the daylight-saving part of the year.
struct ZoneCase {
  const char* zone;
  LoggerSeconds repeatedHour; // wall time where the autumn change's repeated hour begins
  LoggerSeconds skippedHour;  // wall time where the spring change's skipped hour begins
  std::int32_t summer;        // offsets
  std::int32_t winter;
};

const ZoneCase kZones[] = {
    {"Europe/Berlin", At(2026, 10, 25, 2), At(2026, 3, 29, 2), 2 * kHour, kHour},
    {"America/New_York", At(2026, 11, 1, 1), At(2026, 3, 8, 2), -4 * kHour, -5 * kHour},
    // Southern hemisphere: summer is around the turn of the year.
    {"Australia/Sydney", At(2026, 4, 5, 2), At(2026, 10, 4, 2), 11 * kHour, 10 * kHour},
};

// A 10-minute log as a logger that follows the wall clock writes it.
std::vector<LoggerSeconds> Every10Minutes(LoggerSeconds from, int count) {
  std::vector<LoggerSeconds> times;
  for (int i = 0; i < count; ++i)
    times.push_back(from + i * 600);
  return times;
}

std::vector<LoggerSeconds> Joined(std::vector<LoggerSeconds> a, const std::vector<LoggerSeconds>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each record must follow the one before by step seconds of real UTC time, even where the wall
// times jump back or forward; a vector of fewer than two records passes trivially.
void ExpectEvenlySpaced(const std::vector<RecordInstant>& instants, std::int64_t step) {
  for (std::size_t i = 1; i < instants.size(); ++i)
    EXPECT_EQ(instants[i].utc - instants[i - 1].utc, step) << "record " << i;
}

TEST(WallTimeOffsets, RepeatedSkippedAndPlainTimesPerZone) {
  for (const ZoneCase& z : kZones) {
    SCOPED_TRACE(z.zone);
    ScopedZone zone(z.zone);
    const LocalZone rules;
    // Logger seconds count from the logger's own epoch, so adding kLoggerEpochUnix gives the
    // Unix-based wall time that OffsetsOfWallTime takes.
    const auto wall = [](LoggerSeconds t) { return t + kLoggerEpochUnix; };
    // Half an hour into the repeated hour the wall time happens twice: both offsets come back, the
    // earlier (summer) pass first.
    EXPECT_EQ(OffsetsOfWallTime(rules, wall(z.repeatedHour + 1800)),
              (std::vector<std::int32_t>{z.summer, z.winter}));
    // Half an hour into the skipped hour the wall time never happens, so no offset fits it.
    EXPECT_TRUE(OffsetsOfWallTime(rules, wall(z.skippedHour + 1800)).empty());
    EXPECT_EQ(OffsetsOfWallTime(rules, wall(z.repeatedHour - 1800)),
              std::vector<std::int32_t>{z.summer});
    EXPECT_EQ(OffsetsOfWallTime(rules, wall(z.skippedHour + kHour)),
              std::vector<std::int32_t>{z.summer});
  }
}

TEST(ResolveInstants, AutumnBlockKeepsBothPassesOfTheRepeatedHourInOrder) {
  for (const ZoneCase& z : kZones) {
    SCOPED_TRACE(z.zone);
    ScopedZone zone(z.zone);
    // An hour before, the hour twice, an hour after: 24 records, 10 minutes apart in real time.
    const std::vector<LoggerSeconds> hour = Every10Minutes(z.repeatedHour, 6);
    // Indices 0-5 are the hour before, 6-11 the first pass, 12-17 the second pass from the same
    // wall times, and 18-23 the hour after.
    const std::vector<LoggerSeconds> times = Joined(
        Joined(Joined(Every10Minutes(z.repeatedHour - kHour, 6), hour), hour),
        Every10Minutes(z.repeatedHour + kHour, 6));
    // An interval of 0 is expected to give the same instants as the stated 600 s.
    for (const std::uint32_t interval : {600U, 0U}) {
      const std::vector<RecordInstant> instants = ResolveInstants(times, interval, LocalZone{});
      ASSERT_EQ(instants.size(), times.size());
      ExpectEvenlySpaced(instants, 600);
      EXPECT_EQ(instants[6].offset, z.summer);
      EXPECT_EQ(instants[6].fold, 0);
      // The second pass starts where the wall time drops from 02:50 back to 02:00, so it takes the
      // winter offset and fold 1.
      EXPECT_EQ(instants[12].offset, z.winter);
      EXPECT_EQ(instants[12].fold, 1);
      EXPECT_EQ(instants.back().offset, z.winter);
    }
  }
}

TEST(ResolveInstants, BlockBeginningInsideTheRepeatedHourUsesTheIntervalBackFromItsFirstSureTime) {
  ScopedZone zone("Europe/Berlin");
  const LoggerSeconds repeated = At(2026, 10, 25, 2);
  // Begins at 02:30 of the second pass: nothing in the block goes back to tell.
  const std::vector<LoggerSeconds> second =
      Joined(Every10Minutes(repeated + 1800, 3), Every10Minutes(repeated + kHour, 3));
  // No time in the block goes back, so 02:30 to 02:50 cannot be placed by themselves; 03:00 is
  // sure at +01:00, and 3 × 600 s back from it gives 02:30 +01:00.
  std::vector<RecordInstant> instants = ResolveInstants(second, 600, LocalZone{});
  ExpectEvenlySpaced(instants, 600);
  EXPECT_EQ(instants[0].fold, 1);
  EXPECT_EQ(IsoTimeText(instants[0].utc, instants[0].offset), "2026-10-25T02:30:00+01:00");

  // Begins at 02:30 of the first pass and goes back to 02:00 of the second.
  const std::vector<LoggerSeconds> first =
      Joined(Every10Minutes(repeated + 1800, 3), Every10Minutes(repeated, 7));
  // Here the wall time drops from 02:50 to 02:00 after index 2, which puts indices 0-2 in the
  // first pass at +02:00.
  instants = ResolveInstants(first, 600, LocalZone{});
  ExpectEvenlySpaced(instants, 600);
  EXPECT_EQ(IsoTimeText(instants[0].utc, instants[0].offset), "2026-10-25T02:30:00+02:00");
  // Index 6 is 02:00 + 3 × 10 min of the second pass: 00:30 UTC at index 0 plus 6 × 600 s gives
  // 01:30 UTC, that is 02:30 +01:00.
  EXPECT_EQ(IsoTimeText(instants[6].utc, instants[6].offset), "2026-10-25T02:30:00+01:00");
}

// The wall times jump from 50 minutes past the hour before to the hour after the skipped one, yet
// only 10 real minutes pass between them.
TEST(ResolveInstants, SpringBlockHasNoGapWhereTheHourIsSkipped) {
  for (const ZoneCase& z : kZones) {
    SCOPED_TRACE(z.zone);
    ScopedZone zone(z.zone);
    const std::vector<LoggerSeconds> times = Joined(Every10Minutes(z.skippedHour - kHour, 6),
                                                    Every10Minutes(z.skippedHour + kHour, 6));
    const std::vector<RecordInstant> instants = ResolveInstants(times, 600, LocalZone{});
    ExpectEvenlySpaced(instants, 600);
    EXPECT_EQ(instants[5].offset, z.winter);
    EXPECT_EQ(instants[6].offset, z.summer);
    for (const RecordInstant& instant : instants)
      EXPECT_FALSE(instant.skippedTime);
  }
}

// Records at 01:40 to 02:30 in Berlin: 02:00 and later fall in the hour that does not exist that
// day.
TEST(ResolveInstants, TimeInTheSkippedHourKeepsTheOffsetBeforeTheChangeAndIsMarked) {
  ScopedZone zone("Europe/Berlin");
  const std::vector<LoggerSeconds> times = Every10Minutes(At(2026, 3, 29, 1, 40), 6);
  const std::vector<RecordInstant> instants = ResolveInstants(times, 600, LocalZone{});
  ExpectEvenlySpaced(instants, 600);
  EXPECT_FALSE(instants[1].skippedTime);
  EXPECT_TRUE(instants[2].skippedTime);
  // 02:00 at +01:00 is 01:00 UTC, 10 minutes after 01:50 at +01:00, so the spacing stays even.
  EXPECT_EQ(IsoTimeText(instants[2].utc, instants[2].offset), "2026-03-29T02:00:00+01:00");
}

TEST(ResolveInstants, ZoneWithoutChangesMapsEveryTimeByItsOneOffset) {
  ScopedZone zone("Asia/Tokyo");
  const std::vector<LoggerSeconds> times = Every10Minutes(At(2026, 10, 25, 1), 24);
  const std::vector<RecordInstant> instants = ResolveInstants(times, 600, LocalZone{});
  ExpectEvenlySpaced(instants, 600);
  // Index 9 is 01:00 plus 90 minutes; the one +09:00 offset applies on the date other zones
  // change.
  EXPECT_EQ(IsoTimeText(instants[9].utc, instants[9].offset), "2026-10-25T02:30:00+09:00");
  EXPECT_EQ(LocalZoneName(), "Asia/Tokyo");
}

// IsoTimeText writes utc shifted by the offset, followed by the signed offset as HH:MM.
TEST(IsoTimeText, WritesOffsetsWestAndEastOfUtc) {
  EXPECT_EQ(IsoTimeText(0, 0), "1970-01-01T00:00:00+00:00");
  // A negative offset of 3:30 moves the Unix epoch back into the previous day.
  EXPECT_EQ(IsoTimeText(0, -(3 * kHour + 1800)), "1969-12-31T20:30:00-03:30");
  // 1'792'800'000 is exactly 20750 days, midnight UTC; the +05:45 offset alone makes it 05:45.
  EXPECT_EQ(IsoTimeText(1'792'800'000, 5 * kHour + 2700), "2026-10-24T05:45:00+05:45");
}

} // namespace
} // namespace quillon::archive::test
