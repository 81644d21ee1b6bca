// Storing: idempotent, overlapping downloads add only what is new, changed values go beside the
// originals, and a store that fails leaves the archive as it was.
#include "archive_fixture.h"

#include <array>
#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace quillon::archive::test {
namespace {

using StoreTest = ArchiveTest;

constexpr std::size_t kHundred = 100;

StoreCounts MustStore(Archive& archive, std::vector<DownloadedBlock> blocks,
                      const LoggerIdentity& identity = Identity()) {
  Result<StoreCounts> counts = archive.Store(identity, blocks);
  EXPECT_TRUE(counts.ok()) << counts.error();
  return counts.ok() ? *counts : StoreCounts{};
}

void ExpectCounts(const StoreCounts& c, std::size_t stored, std::size_t blocksAlready,
                  std::size_t inserted, std::size_t already, std::size_t conflicting) {
  EXPECT_EQ(c.blocksStored, stored);
  EXPECT_EQ(c.blocksAlreadyArchived, blocksAlready);
  EXPECT_EQ(c.recordsInserted, inserted);
  EXPECT_EQ(c.recordsAlreadyArchived, already);
  EXPECT_EQ(c.recordsConflicting, conflicting);
}

// Everything a reader can see of a logger, to compare before and after.
struct Snapshot {
  std::vector<std::string> blocks;
  std::string csv;
  std::size_t records = 0;
  std::size_t conflicts = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(Archive& archive) {
  Snapshot snapshot;
  Result<std::vector<ArchivedBlock>> blocks = archive.Blocks(kMac);
  EXPECT_TRUE(blocks.ok()) << blocks.error();
  for (const ArchivedBlock& b : *blocks)
    snapshot.blocks.push_back(std::to_string(b.segment) + "/" + std::to_string(b.block) + " " +
                              b.stamp + " " + DigestHex(b.sha256));
  if (Result<LoggerSummary> logger = archive.Logger(kMac); logger.ok()) {
    snapshot.records = logger->recordCount;
    snapshot.conflicts = logger->conflictCount;
    snapshot.csv = archive.ExportCsv(kMac, {}, CsvForm::Plain).value();
  }
  return snapshot;
}

TEST_P(StoreTest, StoringTheSameBlocksAgainAddsNothing) {
  Archive archive = OpenArchive();
  const std::vector<DownloadedBlock> blocks = {
      MakeBlock({.segment = 0, .block = 0, .start = At(2024, 3, 9), .count = kRecordsPerBlock}),
      MakeBlock({.segment = 0, .block = 1, .start = At(2024, 3, 15), .count = kHundred})};
  ExpectCounts(MustStore(archive, blocks), 2, 0, kRecordsPerBlock + kHundred, 0, 0);
  const Snapshot first = Take(archive);

  ExpectCounts(MustStore(archive, blocks), 0, 2, 0, kRecordsPerBlock + kHundred, 0);
  // The same block twice in one call is stored once.
  ExpectCounts(MustStore(archive, {blocks[1], blocks[1]}), 0, 2, 0, 2 * kHundred, 0);
  EXPECT_EQ(Take(archive), first);
  EXPECT_EQ(first.records, kRecordsPerBlock + kHundred);
  const std::vector<ArchivedBlock> stored = archive.Blocks(kMac).value();
  ASSERT_EQ(stored.size(), 2U);
  EXPECT_TRUE(stored[0].complete);
  EXPECT_FALSE(stored[1].complete);
}

TEST_P(StoreTest, ABlockThatGrewAddsOnlyItsNewRecords) {
  Archive archive = OpenArchive();
  const BlockPlan writing = {.segment = 2, .block = 5, .start = At(2024, 3, 9, 12), .count = 40};
  ExpectCounts(MustStore(archive, {MakeBlock(writing)}), 1, 0, 40, 0, 0);

  BlockPlan grown = writing;
  grown.count = 90;
  ExpectCounts(MustStore(archive, {MakeBlock(grown)}), 1, 0, 50, 40, 0);

  // Both versions are kept, the newer one with the same stamp.
  const std::vector<ArchivedBlock> blocks = archive.Blocks(kMac).value();
  ASSERT_EQ(blocks.size(), 2U);
  EXPECT_EQ(blocks[0].stamp, "2024/03/09-12:00:00");
  EXPECT_EQ(blocks[1].stamp, blocks[0].stamp);
  EXPECT_EQ(blocks[1].sha256, BlockFileSha256(MakeBlock(grown).bytes, 1));
  EXPECT_FALSE(blocks[1].complete);
  EXPECT_TRUE(archive.Blocks("00:1A:2B:3C:4D:5F")->empty());
  EXPECT_FALSE(archive.Blocks("not a mac").ok());
  EXPECT_EQ(archive.Logger(kMac)->recordCount, 90U);
}

TEST_P(StoreTest, OverlappingBlocksOfOneCallCountEachRecordOnce) {
  Archive archive = OpenArchive();
  // Two downloads of a wrapped memory: the second block restarts 30 records into the first.
  const DownloadedBlock early = MakeBlock({.block = 0, .start = At(2024, 1, 1), .count = kHundred});
  const DownloadedBlock late =
      MakeBlock({.block = 1, .start = At(2024, 1, 1, 0, 30), .count = kHundred});
  ExpectCounts(MustStore(archive, {early, late}), 2, 0, 130, 70, 0);
  const RecordSeries series = archive.Records(kMac, {}).value();
  ASSERT_EQ(series.size(), 130U);
  EXPECT_TRUE(std::is_sorted(series.time.begin(), series.time.end()));
}

TEST_P(StoreTest, OtherValuesUnderAnArchivedKeyAreKeptBesideTheOriginal) {
  Archive archive = OpenArchive();
  const BlockPlan original = {.block = 3, .start = At(2024, 6, 1), .count = kHundred};
  MustStore(archive, {MakeBlock(original)});
  const std::string before = archive.ExportCsv(kMac, {}, CsvForm::Plain).value();

  // The clock was set back: the same stamp and times, other readings, and 20 new records.
  BlockPlan changed = original;
  changed.temperatureShift = 7;
  changed.count = 120;
  ExpectCounts(MustStore(archive, {MakeBlock(changed)}), 1, 0, 20, 0, kHundred);
  EXPECT_EQ(archive.Logger(kMac)->conflictCount, kHundred);
  // The originals are untouched.
  const std::string after =
      archive.ExportCsv(kMac, {.to = At(2024, 6, 1, 1, 39)}, CsvForm::Plain).value();
  EXPECT_EQ(after, before);

  // Recorded conflicts are not recorded twice.
  ExpectCounts(MustStore(archive, {MakeBlock(changed)}), 0, 1, 0, 120, 0);
  changed.block = 4; // the same changed records from another block
  ExpectCounts(MustStore(archive, {MakeBlock(changed)}), 1, 0, 0, 120, 0);
  EXPECT_EQ(archive.Logger(kMac)->conflictCount, kHundred);
}

TEST_P(StoreTest, RecordsWithoutARealTimeStayInTheRawBlockOnly) {
  Archive archive = OpenArchive();
  DownloadedBlock block = MakeBlock({.start = At(2024, 2, 1), .count = 3});
  block.bytes[RecordOffset(1) + 1] =
      static_cast<std::uint8_t>((block.bytes[RecordOffset(1) + 1] & 0x1F) | 0xA0);
  block.bytes[RecordOffset(1)] |= 0x01; // month 13
  const StoreCounts counts = MustStore(archive, {block});
  EXPECT_EQ(counts.recordsInserted, 2U);
  EXPECT_EQ(counts.recordsWithoutTime, 1U);
}

TEST_P(StoreTest, ABlockOfTheWrongSizeIsRefusedBeforeAnythingIsWritten) {
  Archive archive = OpenArchive();
  DownloadedBlock good = MakeBlock({.start = At(2024, 2, 1), .count = 3});
  DownloadedBlock cut = good;
  cut.bytes.resize(1000);
  const Result<StoreCounts> counts = archive.Store(Identity(), std::vector{good, cut});
  ASSERT_FALSE(counts.ok());
  EXPECT_NE(counts.error().find("1000 bytes"), std::string::npos) << counts.error();
  EXPECT_TRUE(archive.Loggers()->empty());
}

TEST_P(StoreTest, TheLoggerKeepsWhatWasLastSeenOfIt) {
  Archive archive = OpenArchive();
  MustStore(archive, {MakeBlock({.start = At(2024, 2, 1), .count = 3, .deviceType = 10})});
  LoggerIdentity onlyMac;
  onlyMac.mac = "00-1a-2b-3c-4d-5e"; // another spelling of the same MAC
  onlyMac.location = "Hall";
  MustStore(archive, {}, onlyMac);
  const std::vector<LoggerSummary> loggers = archive.Loggers().value();
  ASSERT_EQ(loggers.size(), 1U);
  EXPECT_EQ(loggers[0].mac, kMac);
  EXPECT_EQ(loggers[0].model, (LoggerModel{0xD1, 1}));
  EXPECT_EQ(loggers[0].firmware, (FirmwareVersion{1, 5}));
  EXPECT_EQ(loggers[0].location, "Hall");
  EXPECT_EQ(loggers[0].intervalSeconds, 60U);
  EXPECT_EQ(loggers[0].deviceType, 10);
}

// The last sync is the latest download of any block of the logger; a logger stored without
// blocks has none.
TEST_P(StoreTest, TheLoggerListNamesTheLatestDownload) {
  Archive archive = OpenArchive();
  DownloadedBlock first = MakeBlock({.start = At(2024, 2, 1), .count = 3});
  DownloadedBlock later = MakeBlock({.block = 1, .start = At(2024, 2, 2), .count = 3});
  later.downloadedAtUtc = first.downloadedAtUtc + 900;
  MustStore(archive, {later, first});
  LoggerIdentity bare;
  bare.mac = kOtherMac;
  MustStore(archive, {}, bare);
  const std::vector<LoggerSummary> loggers = archive.Loggers().value();
  ASSERT_EQ(loggers.size(), 2U);
  EXPECT_EQ(loggers[0].lastDownloadUtc, later.downloadedAtUtc);
  EXPECT_EQ(loggers[1].lastDownloadUtc, std::nullopt);
  EXPECT_EQ(archive.Logger(kMac)->lastDownloadUtc, later.downloadedAtUtc);
}

// Two programs storing overlapping downloads of one logger at once: one waits for the other, and
// every record is counted once between them.
TEST_P(StoreTest, StoresOfOneLoggerAtOnceTakeTurns) {
  OpenArchive(); // the schema, before the two start
  const std::vector<DownloadedBlock> first = {
      MakeBlock({.block = 0, .start = At(2024, 1, 1), .count = kRecordsPerBlock}),
      MakeBlock({.block = 1, .start = At(2024, 1, 5), .count = kRecordsPerBlock})};
  const std::vector<DownloadedBlock> second = {
      MakeBlock({.block = 1, .start = At(2024, 1, 5), .count = kRecordsPerBlock}),
      MakeBlock({.block = 2, .start = At(2024, 1, 9), .count = kRecordsPerBlock})};
  std::array<Result<StoreCounts>, 2> results = {Failure{"not run"}, Failure{"not run"}};
  {
    const auto store = [&](std::size_t which, const std::vector<DownloadedBlock>& blocks) {
      Result<Archive> archive = Archive::Open(location_);
      results[which] = archive ? archive->Store(Identity(), blocks) : Failure{archive.error()};
    };
    std::jthread a(store, 0, std::cref(first));
    std::jthread b(store, 1, std::cref(second));
  }
  ASSERT_TRUE(results[0].ok()) << results[0].error();
  ASSERT_TRUE(results[1].ok()) << results[1].error();
  EXPECT_EQ(results[0]->blocksStored + results[1]->blocksStored, 3U);
  EXPECT_EQ(results[0]->recordsInserted + results[1]->recordsInserted, 3 * kRecordsPerBlock);
  EXPECT_EQ(results[0]->recordsAlreadyArchived + results[1]->recordsAlreadyArchived,
            kRecordsPerBlock);
  Archive archive = OpenArchive();
  EXPECT_EQ(archive.Logger(kMac)->recordCount, 3 * kRecordsPerBlock);
  EXPECT_EQ(archive.Logger(kMac)->conflictCount, 0U);
}

// A store that fails part way leaves nothing of itself; the same store succeeds afterwards.
TEST_P(StoreTest, AFailureMidStoreLeavesTheArchiveAsItWas) {
  Archive archive = OpenArchive();
  MustStore(archive, {MakeBlock({.block = 0, .start = At(2024, 1, 1), .count = kHundred})});
  const Snapshot before = Take(archive);
  std::vector<DownloadedBlock> more;
  for (int b = 1; b <= 12; ++b)
    more.push_back(MakeBlock({.block = b,
                              .start = At(2024, 1, 1) + static_cast<LoggerSeconds>(b) * 86400 * 4,
                              .count = kRecordsPerBlock}));

  if (GetParam() == Engine::Sqlite) {
    // A full disk: the files may not grow by more than a quarter of what the store needs.
    std::uintmax_t largest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      largest = std::max(largest, entry.file_size());
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit limited = original;
    limited.rlim_cur = largest + 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const sighandler_t previous = std::signal(SIGXFSZ, SIG_IGN);
    const Result<StoreCounts> failed = archive.Store(Identity(), more);
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previous);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("archive "), std::string::npos) << failed.error();
  } else {
    // The server stops while the records are being written, before the commit.
    auto& server = SharedPostgresServer();
    ASSERT_TRUE(server.Execute(database_, R"(
      CREATE FUNCTION stop_server() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN
        EXECUTE format('COPY (SELECT 1) TO PROGRAM %L',
                       'kill -INT ' || split_part(pg_read_file('postmaster.pid'), E'\n', 1));
        PERFORM pg_sleep(30); -- ended by the shutdown
        RETURN NULL;
      END $$;
      CREATE TRIGGER stop_server AFTER INSERT ON records
        FOR EACH STATEMENT EXECUTE FUNCTION stop_server();)"))
        << server.problem();
    const Result<StoreCounts> failed = archive.Store(Identity(), more);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("archive postgresql://"), std::string::npos) << failed.error();
    ASSERT_TRUE(server.Restart()) << server.problem();
    ASSERT_TRUE(server.Execute(database_, "DROP TRIGGER stop_server ON records"))
        << server.problem();
  }

  Archive reopened = OpenArchive();
  EXPECT_EQ(Take(reopened), before);
  ExpectCounts(MustStore(reopened, more), 12, 0, 12 * kRecordsPerBlock, 0, 0);
}

QUILLON_ARCHIVE_ENGINES(StoreTest);

} // namespace
} // namespace quillon::archive::test
