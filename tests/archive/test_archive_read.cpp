// Reading back: ranges as columns, byte-exact CSV exports, gaps, the blocks behind a range,
// imported raw files, and archives of an older or newer schema.
#include "archive_fixture.h"
#include "zone_fixture.h"

#include "core/instants.h"
#include "logs/log_files.h"

#include <fstream>

namespace quillon::archive::test {
namespace {

using ReadTest = ArchiveTest;

void Store(Archive& archive, const std::vector<DownloadedBlock>& blocks,
           const LoggerIdentity& identity = Identity()) {
  Result<StoreCounts> counts = archive.Store(identity, blocks);
  ASSERT_TRUE(counts.ok()) << counts.error();
}

TEST_P(ReadTest, ARangeComesBackAsTheColumnsOfTheBlock) {
  Archive archive = OpenArchive();
  const DownloadedBlock block =
      MakeBlock({.start = At(2024, 5, 9, 14, 5), .count = kRecordsPerBlock, .deviceType = 10});
  Store(archive, {block});
  RecordSeries expected;
  AppendBlockRecords(block.bytes, expected);

  const RecordSeries all = archive.Records(kMac, {}).value();
  EXPECT_TRUE(all.hasIlluminance);
  EXPECT_EQ(all.time, expected.time);
  EXPECT_EQ(all.temperatureC, expected.temperatureC);
  EXPECT_EQ(all.humidity, expected.humidity);
  EXPECT_EQ(all.illuminance, expected.illuminance);

  // Bounds are inclusive.
  const RecordSeries part =
      archive.Records(kMac, {.from = expected.time[10], .to = expected.time[20]}).value();
  ASSERT_EQ(part.size(), 11U);
  EXPECT_EQ(part.time.front(), expected.time[10]);
  EXPECT_EQ(part.temperatureF.back(), expected.temperatureF[20]);

  const Result<RecordSeries> unknown = archive.Records(kOtherMac, {});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), std::string("logger ") + kOtherMac + " is not in the archive");
}

// The export of a block's range is the CSV that a download of that block writes.
TEST_P(ReadTest, ExportIsByteForByteTheCsvOfTheDownload) {
  Archive archive = OpenArchive();
  for (const std::uint8_t deviceType : {std::uint8_t{1}, std::uint8_t{10}}) {
    const char* mac = deviceType == 1 ? kMac : kOtherMac;
    DownloadedBlock block =
        MakeBlock({.start = At(2024, 5, 9), .count = 300, .deviceType = deviceType});
    // Humidity 0 ("Err") and a temperature below zero.
    WriteRecord(block.bytes.data() + RecordOffset(7), At(2024, 5, 9, 0, 7), -53, 0, 0);
    Store(archive, {block}, Identity(mac));
    const std::string expected = BuildCsvDocument(block.bytes, deviceType, false).text;
    EXPECT_EQ(archive.ExportCsv(mac, {}, CsvForm::Plain).value(), expected);
  }
}

TEST_P(ReadTest, IsoExportCarriesTheOffsetInForceAtEachRecordAndNamesTheZone) {
  Archive archive = OpenArchive();
  // Downloaded in summer: the winter record was still written under winter time.
  DownloadedBlock block = MakeBlock({.start = At(2024, 1, 15, 12), .count = 0, .utcOffset = 7200});
  WriteRecord(block.bytes.data() + RecordOffset(0), At(2024, 1, 15, 12), 100, 0, 0);
  WriteRecord(block.bytes.data() + RecordOffset(1), At(2024, 5, 9, 14, 5), 253, 525, 0);
  {
    ScopedZone zone("Europe/Berlin");
    Store(archive, {block});
  }
  EXPECT_EQ(archive.ExportCsv(kMac, {}, CsvForm::Iso).value(),
            "Date Time (Europe/Berlin),Temp C,Temp F,Humidity,Dew Point\r\n"
            "2024-01-15T12:00:00+01:00,10.0,50.0,0.0,Err\r\n"
            "2024-05-09T14:05:00+02:00,25.3,77.5,52.5,14.9\r\n");
}

// A block written through the autumn change by a logger that follows the wall clock: 02:00 to
// 02:50 twice, with other readings the second time.
DownloadedBlock AutumnBlock() {
  DownloadedBlock block = MakeBlock({.start = At(2026, 10, 25, 1), .count = 0});
  std::size_t n = 0;
  const auto write = [&](LoggerSeconds from, int count, int temperature) {
    for (int i = 0; i < count; ++i)
      WriteRecord(block.bytes.data() + RecordOffset(n++), from + i * 600, temperature + i, 500, 0);
  };
  write(At(2026, 10, 25, 1), 12, 40);  // 01:00 to 02:50, first pass
  write(At(2026, 10, 25, 2), 12, 80);  // 02:00 to 03:50, second pass
  return block;
}

TEST_P(ReadTest, BothPassesOfTheRepeatedHourAreKeptInTheirOrderWithTheirInstants) {
  Archive archive = OpenArchive();
  ScopedZone zone("Europe/Berlin");
  const DownloadedBlock block = AutumnBlock();
  const std::vector<DownloadedBlock> blocks = {block};
  StoreCounts counts = archive.Store(Identity(), blocks).value();
  EXPECT_EQ(counts.recordsInserted, 24U);
  EXPECT_EQ(counts.recordsConflicting, 0U);
  counts = archive.Store(Identity(), blocks).value();
  EXPECT_EQ(counts.blocksAlreadyArchived, 1U);
  EXPECT_EQ(archive.Logger(kMac)->recordCount, 24U);

  const RawRecords raw = archive.Raw(kMac, {}).value();
  ASSERT_EQ(raw.size(), 24U);
  for (std::size_t i = 1; i < raw.size(); ++i)
    EXPECT_EQ(raw.utc[i] - raw.utc[i - 1], 600) << i;
  EXPECT_EQ(raw.utcGuessed, 0U);
  const RecordSeries series = archive.Records(kMac, {}).value();
  EXPECT_FLOAT_EQ(series.temperatureC[8], 4.8F);  // 02:20, first pass
  EXPECT_FLOAT_EQ(series.temperatureC[14], 8.2F); // 02:20, second pass

  const std::string csv = archive.ExportCsv(kMac, {}, CsvForm::Iso).value();
  const std::size_t first = csv.find("2026-10-25T02:30:00+02:00,4.9,");
  const std::size_t second = csv.find("2026-10-25T02:30:00+01:00,8.3,");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // Without --iso the rows stay as the logger wrote them, in the order they happened.
  const std::string plain = archive.ExportCsv(kMac, {}, CsvForm::Plain).value();
  EXPECT_LT(plain.find("2026/10/25,02:50:00,5.1,"), plain.find("2026/10/25,02:00:00,8.0,"));
}

// An hourly log through a whole summer, written by a logger that follows the wall clock: each
// zone's changes (both, none, or the southern ones) give back the instants the records were
// written at, an hour apart, and the ISO export writes each with the offset then in force.
TEST_P(ReadTest, AnHourlyLogThroughTheYearsChangesComesBackAsItsInstants) {
  struct ZoneSpan {
    const char* zone;
    std::int64_t firstUtc; // the first record's instant
    std::size_t count;
  };
  const ZoneSpan spans[] = {
      {"Europe/Berlin", 1'774'652'400, 5050},    // 2026-03-27 23:00Z, through both changes
      {"Asia/Tokyo", 1'774'652'400, 300},        // no changes
      {"Australia/Sydney", 1'775'347'200, 4400}, // 2026-04-05 00:00Z, through both changes
  };
  for (const ZoneSpan& span : spans) {
    SCOPED_TRACE(span.zone);
    ScopedZone zone(span.zone);
    std::vector<std::int64_t> utc;
    std::vector<std::string> iso;
    DownloadedBlock block = MakeBlock({.start = 0, .count = 0});
    for (std::size_t n = 0; n < span.count; ++n) {
      const std::int64_t instant = span.firstUtc + static_cast<std::int64_t>(n) * 3600;
      const std::time_t t = instant;
      std::tm local{};
      ASSERT_TRUE(localtime_r(&t, &local));
      const LoggerSeconds wall = At(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour, local.tm_min, local.tm_sec);
      if (n == 0)
        block.stamp = StampText(wall);
      WriteRecord(block.bytes.data() + RecordOffset(n), wall, 200 + static_cast<int>(n % 50), 500,
                  0);
      utc.push_back(instant);
      iso.push_back(IsoTimeText(instant, static_cast<std::int32_t>(local.tm_gmtoff)));
    }
    LoggerIdentity identity;
    identity.mac = "00:1A:2B:3C:4D:" + std::to_string(10 + (&span - spans));
    identity.intervalSeconds = 3600;
    Archive archive = OpenArchive();
    Store(archive, {block}, identity);
    EXPECT_EQ(archive.Logger(identity.mac)->recordCount, span.count);

    const RawRecords raw = archive.Raw(identity.mac, {}).value();
    EXPECT_EQ(raw.utc, utc);
    EXPECT_EQ(raw.utcGuessed, 0U);
    const std::string csv = archive.ExportCsv(identity.mac, {}, CsvForm::Iso).value();
    std::vector<std::string> times;
    for (std::size_t line = csv.find("\r\n"); line + 2 < csv.size();
         line = csv.find("\r\n", line + 2))
      times.push_back(csv.substr(line + 2, csv.find(',', line) - line - 2));
    EXPECT_EQ(times, iso);
    EXPECT_EQ(csv.substr(0, csv.find(',')), std::string("Date Time (") + span.zone + ")");
  }
}

TEST_P(ReadTest, GapsLongerThanThreeIntervalsAreListed) {
  Archive archive = OpenArchive();
  // Two hours of records every minute, a pause of four minutes (a gap), one of three minutes
  // (none), then a day.
  Store(archive, {MakeBlock({.block = 0, .start = At(2024, 1, 1), .count = 120}),
                  MakeBlock({.block = 1, .start = At(2024, 1, 1, 2, 3), .count = 10}),
                  MakeBlock({.block = 2, .start = At(2024, 1, 1, 2, 15), .count = 10}),
                  MakeBlock({.block = 3, .start = At(2024, 1, 2, 2, 15), .count = 10})});
  const std::vector<Gap> gaps = archive.Gaps(kMac, {}).value();
  ASSERT_EQ(gaps.size(), 2U);
  EXPECT_EQ(gaps[0].start, At(2024, 1, 1, 1, 59));
  EXPECT_EQ(gaps[0].end, At(2024, 1, 1, 2, 3));
  EXPECT_EQ(gaps[1].start, At(2024, 1, 1, 2, 24));
  EXPECT_EQ(gaps[1].end, At(2024, 1, 2, 2, 15));
  // A range inside the first two hours has none.
  EXPECT_TRUE(archive.Gaps(kMac, {.to = At(2024, 1, 1, 1)})->empty());
}

TEST_P(ReadTest, TheBlocksBehindARangeAreNamedByTheirDigest) {
  Archive archive = OpenArchive();
  const DownloadedBlock first =
      MakeBlock({.segment = 1, .block = 0, .start = At(2024, 1, 1), .count = 50});
  const DownloadedBlock second =
      MakeBlock({.segment = 1, .block = 1, .start = At(2024, 1, 2), .count = 50});
  Store(archive, {first, second});
  const std::vector<SourceBlock> both = archive.SourceBlocks(kMac, {}).value();
  ASSERT_EQ(both.size(), 2U);
  EXPECT_EQ(both[0].sha256, BlockFileSha256(first.bytes, first.deviceType));
  EXPECT_EQ(both[1].sha256, BlockFileSha256(second.bytes, second.deviceType));
  EXPECT_EQ(both[1].stamp, "2024/01/02-00:00:00");
  const std::vector<SourceBlock> one = archive.SourceBlocks(kMac, {.from = At(2024, 1, 2)}).value();
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(one[0].block, 1);
}

TEST_P(ReadTest, ARawBlockFileIsStoredLikeADownload) {
  Archive archive = OpenArchive();
  const DownloadedBlock block = MakeBlock({.start = At(2024, 4, 1, 6), .count = 200});
  const std::vector<std::uint8_t> file = RawLogFileBytes(block.bytes, kDeviceTypeWithLight);
  const Result<DownloadedBlock> imported = BlockFromRawFile(file, 1'712'000'000, 3600);
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(imported->segment, -1);
  EXPECT_EQ(imported->stamp, "2024/04/01-06:00:00");
  EXPECT_EQ(imported->deviceType, kDeviceTypeWithLight);
  EXPECT_FALSE(imported->complete);
  LoggerIdentity identity;
  identity.mac = kMac;
  Store(archive, {*imported}, identity);
  EXPECT_EQ(archive.ExportCsv(kMac, {}, CsvForm::Plain).value(),
            BuildCsvDocument(file, kDeviceTypeWithLight, false).text);
  // Importing it again adds nothing.
  EXPECT_EQ(archive.Store(identity, std::vector{*imported})->blocksAlreadyArchived, 1U);

  const Result<DownloadedBlock> shortFile = BlockFromRawFile(ByteSpan(file).first(65000), 0, 0);
  ASSERT_FALSE(shortFile.ok());
  EXPECT_NE(shortFile.error().find("65000"), std::string::npos);
}

TEST_P(ReadTest, AnOlderArchiveIsMigratedAndANewerOneRefused) {
  // Version 0: the version table of an archive that holds nothing yet.
  RunOnArchive(location_, GetParam(), database_,
               "CREATE TABLE schema_version (version INTEGER NOT NULL);"
               "INSERT INTO schema_version VALUES (0)");
  {
    Archive archive = OpenArchive();
    Store(archive, {MakeBlock({.start = At(2024, 1, 1), .count = 5})});
    EXPECT_EQ(archive.Logger(kMac)->recordCount, 5U);
  }
  const std::string next = std::to_string(kSchemaVersion + 1);
  RunOnArchive(location_, GetParam(), database_, "UPDATE schema_version SET version = " + next);
  const Result<Archive> newer = Archive::Open(location_);
  ASSERT_FALSE(newer.ok());
  EXPECT_NE(newer.error().find("the archive has schema version " + next +
                               "; this program knows up to " + std::to_string(kSchemaVersion)),
            std::string::npos)
      << newer.error();
}

// An archive written before the sync noted its stops takes the note once opened, and
// keeps what it held.
TEST_P(ReadTest, AnArchiveBeforeTheSyncStopNotesGainsThem) {
  {
    Archive archive = OpenArchive();
    Store(archive, {MakeBlock({.start = At(2024, 1, 1), .count = 5})});
  }
  // Back to the version before the notes: what later versions added goes too.
  RunOnArchive(location_, GetParam(), database_,
               WithoutTypedIdentitySql() + "DROP TABLE audit_events;" +
                   (GetParam() == Engine::Postgres ? "DROP FUNCTION audit_events_refuse_change();"
                                                   : "") +
                   "DROP TABLE sync_stops;" + WithoutInstantsSql(GetParam()) +
                   "UPDATE schema_version SET version = 2");
  Archive archive = OpenArchive();
  EXPECT_EQ(archive.Logger(kMac)->recordCount, 5U);
  EXPECT_EQ(archive.SyncStop(kMac).value(), std::nullopt);
  ASSERT_TRUE(archive.NoteSyncStop("00-1a-2b-3c-4d-5e", 1'765'000'000).ok());
  EXPECT_EQ(archive.SyncStop(kMac).value(), 1'765'000'000);
  EXPECT_EQ(archive.SyncStop(kOtherMac).value(), std::nullopt);
  ASSERT_TRUE(archive.NoteSyncStop(kMac, 1'765'000'900).ok());
  EXPECT_EQ(archive.SyncStop(kMac).value(), 1'765'000'900);
  ASSERT_TRUE(archive.ForgetSyncStop(kMac).ok());
  EXPECT_EQ(archive.SyncStop(kMac).value(), std::nullopt);
}

// An archive of the version before instants keeps its records (their instants guessed from the
// zone when read), then keeps both passes of a repeated hour, and its audit trail still checks.
TEST_P(ReadTest, AnArchiveBeforeInstantsKeepsItsRecordsAndGainsThem) {
  ScopedZone zone("Europe/Berlin");
  std::vector<float> temperatures;
  {
    Archive archive = OpenArchive();
    Store(archive, {MakeBlock({.start = At(2024, 1, 1), .count = 5})});
    ASSERT_TRUE(archive
                    .RecordEvent({"ana", "lab-pc", "quillon-cli", "1.0.0"},
                                 {kMac, "log sync", std::nullopt, "{}", std::nullopt})
                    .ok());
    temperatures = archive.Records(kMac, {}).value().temperatureC;
  }
  RunOnArchive(location_, GetParam(), database_,
               WithoutAlarmsSql() + WithoutInstantsSql(GetParam()) +
                   "UPDATE schema_version SET version = 5");

  Archive archive = OpenArchive();
  EXPECT_EQ(archive.Records(kMac, {}).value().temperatureC, temperatures);
  const RawRecords raw = archive.Raw(kMac, {}).value();
  EXPECT_EQ(raw.utcGuessed, 5U);
  ASSERT_EQ(raw.utc.size(), 5U);
  EXPECT_EQ(raw.utc[0], At(2024, 1, 1) + kLoggerEpochUnix - 3600);
  EXPECT_EQ(archive.Blocks(kMac).value().at(0).zoneName, std::nullopt);

  const std::vector<DownloadedBlock> autumn = {AutumnBlock()};
  const StoreCounts counts = archive.Store(Identity(), autumn).value();
  EXPECT_EQ(counts.recordsInserted, 24U);
  EXPECT_EQ(counts.recordsConflicting, 0U);
  EXPECT_EQ(archive.Logger(kMac)->recordCount, 29U);
  const AuditCheck check = archive.VerifyAudit().value();
  EXPECT_TRUE(check.intact) << check.problem;
  EXPECT_EQ(check.blocks, 2U);
}

// A block stored while it was being written, stored again with the same bytes once the logger
// went on to the next block, is complete from then on.
TEST_P(ReadTest, TheSameBytesStoredAsCompleteMarkTheBlockComplete) {
  Archive archive = OpenArchive();
  DownloadedBlock block = MakeBlock({.start = At(2024, 1, 1), .count = 5});
  block.complete = false;
  Store(archive, {block});
  EXPECT_FALSE(archive.Blocks(kMac)->front().complete);
  block.complete = true;
  const Result<StoreCounts> again = archive.Store(Identity(), std::vector{block});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->blocksAlreadyArchived, 1U);
  ASSERT_EQ(archive.Blocks(kMac)->size(), 1U);
  EXPECT_TRUE(archive.Blocks(kMac)->front().complete);
}

// On a server that several PCs share, one logger's sync lock is held by one connection at a
// time; SQLite leaves it to the lock file.
TEST_P(ReadTest, TheSyncLockOfALoggerIsOneConnectionsAtATime) {
  Archive first = OpenArchive();
  Archive second = OpenArchive();
  ASSERT_TRUE(first.TryLockLoggerSync(kMac).value());
  const bool shared = GetParam() == Engine::Postgres;
  EXPECT_EQ(second.TryLockLoggerSync(kMac).value(), !shared);
  EXPECT_TRUE(second.TryLockLoggerSync(kOtherMac).value());
  first.UnlockLoggerSync(kMac);
  EXPECT_TRUE(second.TryLockLoggerSync(kMac).value());
  EXPECT_FALSE(first.TryLockLoggerSync("not a mac").ok());
}

QUILLON_ARCHIVE_ENGINES(ReadTest);

TEST(ArchiveOpen, WhatIsNoArchiveIsRefusedWithoutShowingAPassword) {
  const std::filesystem::path notes =
      std::filesystem::temp_directory_path() / ("quillon-notes-" + std::to_string(::getpid()));
  std::ofstream(notes) << std::string(4096, 'x');
  const Result<Archive> text = Archive::Open(notes.string());
  std::filesystem::remove(notes);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "archive " + notes.string() + ": file is not a database");

  // Nothing listens on port 1; libpq's own words about a badly encoded password repeat it.
  for (const char* location : {"postgresql://site:s3cret@127.0.0.1:1/quillon",
                               "postgresql://site:BAD%zzpw3@127.0.0.1:1/quillon",
                               "postgresql://site:s3/cret@127.0.0.1:1/quillon",
                               "postgresql://127.0.0.1:1/quillon?user=site&password=BAD%zzpw3"}) {
    for (const Access access : {Access::Store, Access::Read}) {
      const Result<Archive> server = Archive::Open(location, access);
      ASSERT_FALSE(server.ok());
      EXPECT_EQ(server.error().rfind("archive " + LocationForMessages(location) + ": ", 0), 0U)
          << server.error();
      for (const char* secret : {"s3cret", "zzpw3", "cret"})
        EXPECT_EQ(server.error().find(secret), std::string::npos) << server.error();
    }
  }
}

} // namespace
} // namespace quillon::archive::test
