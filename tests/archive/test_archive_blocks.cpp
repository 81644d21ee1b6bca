// One stored block as a unit: its hash is its saved file's, its records are read as its own
// model wrote them, a saved file of it is recognised on import, and it can be taken out again
// without losing what another block also holds.
#include "archive_fixture.h"

#include "logs/log_files.h"

#include <cmath>

namespace quillon::archive::test {
namespace {

using BlockTest = ArchiveTest;

// Stores the blocks under Identity(mac) in one call; an ASSERT inside this helper ends only the
// helper, so the calling test carries on after a failure.
void MustStore(Archive& archive, const std::vector<DownloadedBlock>& blocks,
               const char* mac = kMac) {
  Result<StoreCounts> counts = archive.Store(Identity(mac), blocks);
  ASSERT_TRUE(counts.ok()) << counts.error();
}

// The hash of the block's saved-file form, which is how the archive names a block and what
// RemoveBlock takes.
Sha256Digest FileHash(const DownloadedBlock& block) {
  return Sha256(RawLogFileBytes(block.bytes, block.deviceType));
}

TEST_P(BlockTest, TheHashShownIsTheSavedFilesAndItsImportIsNoSecondBlock) {
  Archive archive = OpenArchive();
  const DownloadedBlock block =
      MakeBlock({.segment = 3, .block = 7, .start = At(2024, 6, 1), .count = 80, .deviceType = 10});
  MustStore(archive, {block});
  const std::vector<std::uint8_t> saved = RawLogFileBytes(block.bytes, block.deviceType);
  ASSERT_NE(Sha256(saved), Sha256(block.bytes)); // bytes 254 and 255 differ
  // Both listings report the saved file's hash, not the hash of the bytes as read from the logger.
  EXPECT_EQ(archive.Blocks(kMac)->at(0).sha256, Sha256(saved));
  EXPECT_EQ(archive.SourceBlocks(kMac, {})->at(0).sha256, Sha256(saved));

  // The saved file read back carries another download time and offset 0, yet it is counted as
  // already archived, so those fields do not make it a new block.
  const Result<DownloadedBlock> imported = BlockFromRawFile(saved, 1'800'000'000, 0);
  ASSERT_TRUE(imported.ok()) << imported.error();
  const Result<StoreCounts> counts = archive.Store(Identity(), std::vector{*imported});
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(counts->blocksStored, 0U);
  EXPECT_EQ(counts->blocksAlreadyArchived, 1U);
  EXPECT_EQ(archive.Blocks(kMac)->size(), 1U);
}

TEST_P(BlockTest, EachBlockIsReadAsTheModelThatWroteIt) {
  Archive archive = OpenArchive();
  // Model 10 records light and model 1 does not; each block holds 50 records, each on its own day.
  const DownloadedBlock withLight =
      MakeBlock({.block = 0, .start = At(2024, 6, 1), .count = 50, .deviceType = 10});
  const DownloadedBlock without =
      MakeBlock({.block = 1, .start = At(2024, 6, 2), .count = 50, .deviceType = 1});
  MustStore(archive, {withLight});
  MustStore(archive, {without}); // the logger's latest model is now the one without light

  const TimeRange first{.to = At(2024, 6, 1, 23, 59, 59)};
  // The first day's CSV equals what BuildCsvDocument makes of that block read as model 10.
  EXPECT_EQ(archive.ExportCsv(kMac, first, CsvForm::Plain).value(),
            BuildCsvDocument(withLight.bytes, 10, false).text);
  const RecordSeries lit = archive.Records(kMac, first).value();
  EXPECT_TRUE(lit.hasIlluminance);
  RecordSeries expected;
  AppendBlockRecords(withLight.bytes, expected);
  EXPECT_EQ(lit.illuminance, expected.illuminance);

  // Over both: Lux where it was measured, empty (not a number) where it was not.
  const auto rows = [](const std::string& csv) { return csv.substr(csv.find("\r\n") + 2); };
  const std::string withoutCsv = BuildCsvDocument(without.bytes, 1, false).text;
  std::string expectedAll = BuildCsvDocument(withLight.bytes, 10, false).text;
  const std::string withoutRows = rows(withoutCsv);
  // The model-1 rows follow model 10's header, and each gets an empty Lux field before its CRLF.
  for (std::size_t at = 0; at < withoutRows.size();) {
    const std::size_t end = withoutRows.find("\r\n", at);
    expectedAll += withoutRows.substr(at, end - at) + ",\r\n";
    at = end + 2;
  }
  EXPECT_EQ(archive.ExportCsv(kMac, {}, CsvForm::Plain).value(), expectedAll);
  const RecordSeries both = archive.Records(kMac, {}).value();
  // There are 50 records from each block; index 99 is the last model-1 record, so its illuminance
  // is NaN.
  ASSERT_EQ(both.size(), 100U);
  EXPECT_TRUE(both.hasIlluminance);
  EXPECT_EQ(both.illuminance[0], expected.illuminance[0]);
  EXPECT_TRUE(std::isnan(both.illuminance[99]));

  // A range of the model without light has no Lux column at all.
  const TimeRange second{.from = At(2024, 6, 2)};
  EXPECT_EQ(archive.ExportCsv(kMac, second, CsvForm::Plain).value(), withoutCsv);
  EXPECT_FALSE(archive.Records(kMac, second)->hasIlluminance);
}

// A: records 0..99 from 00:00; B: 50..149 (the same values where they meet); G: other values
// for A's first ten minutes and ten records of its own two hours later.
struct ThreeBlocks {
  DownloadedBlock a = MakeBlock({.segment = 0, .block = 0, .start = At(2024, 1, 1), .count = 100});
  DownloadedBlock b =
      MakeBlock({.segment = 0, .block = 1, .start = At(2024, 1, 1, 0, 50), .count = 100});
  // G starts as 20 records from 00:00, each temperature 50 tenths above A's; its records 10 to 19
  // are then rewritten at 05:10 to 05:19, so only 0 to 9 clash with A.
  DownloadedBlock g = [] {
    DownloadedBlock block =
        MakeBlock({.segment = 1, .block = 0, .start = At(2024, 1, 1), .count = 20,
                   .temperatureShift = 50});
    for (std::size_t n = 10; n < 20; ++n)
      WriteRecord(block.bytes.data() + RecordOffset(n),
                  At(2024, 1, 1, 5, static_cast<int>(n)), 100, 500, 0);
    return block;
  }();
};

TEST_P(BlockTest, RemovingABlockKeepsWhatAnotherBlockHolds) {
  Archive archive = OpenArchive();
  const ThreeBlocks blocks;
  MustStore(archive, {blocks.a, blocks.b, blocks.g});
  // A covers 00:00 to 01:39, B adds 01:40 to 02:29 and G adds 05:10 to 05:19, giving 100 + 50 + 10
  // = 160 times; G's values at 00:00 to 00:09 are the 10 conflicts.
  ASSERT_EQ(archive.Logger(kMac)->recordCount, 160U);
  ASSERT_EQ(archive.Logger(kMac)->conflictCount, 10U);

  const Result<BlockRemoval> removal = archive.RemoveBlock(kMac, FileHash(blocks.a));
  ASSERT_TRUE(removal.ok()) << removal.error();
  EXPECT_EQ(removal->recordsKept, 50U);     // B holds 50..99
  EXPECT_EQ(removal->recordsReplaced, 10U); // G's values for 0..9
  EXPECT_EQ(removal->recordsRemoved, 40U);  // 10..49 were A's alone
  EXPECT_EQ(removal->conflictsRemoved, 0U);
  // The text names the block by its hex hash, logger, segment, two-digit block number and stamp,
  // then gives the four counts.
  EXPECT_EQ(RemovalText(*removal),
            "removed block " + DigestHex(FileHash(blocks.a)) +
                " of 00:1A:2B:3C:4D:5E (segment 0 block 00 2024/01/01-00:00:00): 40 records "
                "removed, 50 kept (another block holds them), 10 replaced by another block's "
                "value, 0 conflicting values removed");

  const LoggerSummary logger = archive.Logger(kMac).value();
  // 160 - 40 = 120 records; the 10 conflicting values became G's records, so no conflicts are
  // left.
  EXPECT_EQ(logger.recordCount, 120U);
  EXPECT_EQ(logger.conflictCount, 0U);
  // What is left is what B and G alone store (for another logger here).
  const std::string left = archive.ExportCsv(kMac, {}, CsvForm::Plain).value();
  std::vector<std::string> blockHashes;
  const std::vector<ArchivedBlock> stored = archive.Blocks(kMac).value();
  for (const ArchivedBlock& block : stored)
    blockHashes.push_back(DigestHex(block.sha256));
  // B and G are the blocks left, and the source blocks list the same hashes.
  EXPECT_EQ(blockHashes,
            (std::vector<std::string>{DigestHex(FileHash(blocks.b)), DigestHex(FileHash(blocks.g))}));
  std::vector<std::string> sources;
  const std::vector<SourceBlock> sourceBlocks = archive.SourceBlocks(kMac, {}).value();
  for (const SourceBlock& block : sourceBlocks)
    sources.push_back(DigestHex(block.sha256));
  EXPECT_EQ(sources, blockHashes);

  // Storing B and G alone for a logger with no records gives the same CSV, so nothing of A
  // survives the removal.
  MustStore(archive, {blocks.b, blocks.g}, kOtherMac);
  EXPECT_EQ(archive.ExportCsv(kOtherMac, {}, CsvForm::Plain).value(), left);
}

TEST_P(BlockTest, RemovingTheBlockOfOtherValuesTakesOnlyWhatItAloneHeld) {
  Archive archive = OpenArchive();
  const ThreeBlocks blocks;
  MustStore(archive, {blocks.a, blocks.b});
  // The CSV before G is stored, while A's values hold 00:00 to 00:09 unopposed.
  const std::string before = archive.ExportCsv(kMac, {}, CsvForm::Plain).value();
  MustStore(archive, {blocks.g});

  const Result<BlockRemoval> removal = archive.RemoveBlock(kMac, FileHash(blocks.g));
  ASSERT_TRUE(removal.ok()) << removal.error();
  // G alone held 05:10 to 05:19, and its ten differing values existed only as conflicts, so A's
  // records stay.
  EXPECT_EQ(removal->recordsRemoved, 10U);
  EXPECT_EQ(removal->conflictsRemoved, 10U);
  EXPECT_EQ(archive.ExportCsv(kMac, {}, CsvForm::Plain).value(), before);
  EXPECT_EQ(archive.Logger(kMac)->conflictCount, 0U);

  // Again: there is no such block any more, and nothing changes.
  const Result<BlockRemoval> again = archive.RemoveBlock(kMac, FileHash(blocks.g));
  ASSERT_FALSE(again.ok());
  // The message names the logger and the hash and says nothing changed; the CSV below confirms
  // that.
  EXPECT_EQ(again.error(), "logger 00:1A:2B:3C:4D:5E has no stored block with SHA-256 " +
                               DigestHex(FileHash(blocks.g)) + "; nothing was removed");
  EXPECT_EQ(archive.ExportCsv(kMac, {}, CsvForm::Plain).value(), before);
  // A logger with nothing stored has no such block either.
  EXPECT_FALSE(archive.RemoveBlock(kOtherMac, FileHash(blocks.a)).ok());
}

// An archive as the previous version of this program wrote it: blocks hashed as read from the
// logger, imported files as their file.
std::vector<std::string> VersionOneArchive(Engine engine, const DownloadedBlock& downloaded,
                                           const std::vector<std::uint8_t>& importedFile) {
  // The first schema, written out per engine: PostgreSQL gets identity keys and BYTEA, SQLite gets
  // integer keys, BLOB and WITHOUT ROWID record tables.
  const bool pg = engine == Engine::Postgres;
  const std::string id = pg ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                            : "INTEGER PRIMARY KEY";
  const std::string bytes = pg ? "BYTEA" : "BLOB";
  const std::string noRowId = pg ? "" : " WITHOUT ROWID";
  // Writes bytes as a hex literal: '\x...'::bytea on PostgreSQL and x'...' on SQLite.
  const auto literal = [&](ByteSpan data) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : data) {
      hex += kHex[byte >> 4];
      hex += kHex[byte & 0x0F];
    }
    return pg ? "'\\x" + hex + "'::bytea" : "x'" + hex + "'";
  };
  // One block row for logger 1: block -1 when the segment is negative, otherwise 2, never
  // complete, downloaded at 1700000000 with offset 3600.
  const auto blockRow = [&](int segment, const std::string& stamp, ByteSpan raw,
                            const Sha256Digest& sha, int type) {
    return "INSERT INTO blocks (logger_id, segment, block, stamp, sha256, raw, complete, "
           "downloaded_utc, utc_offset, device_type) VALUES (1, " +
           std::to_string(segment) + ", " + std::to_string(segment < 0 ? -1 : 2) + ", '" + stamp +
           "', " + literal(sha) + ", " + literal(raw) + ", 0, 1700000000, 3600, " +
           std::to_string(type) + ")";
  };
  // The logger row is inserted into an empty table before any block, so it gets id 1, the id each
  // block row refers to.
  return {
      "CREATE TABLE schema_version (version INTEGER NOT NULL)",
      "INSERT INTO schema_version VALUES (1)",
      "CREATE TABLE loggers (id " + id +
          ", mac TEXT NOT NULL UNIQUE, model TEXT NOT NULL DEFAULT '', firmware TEXT NOT NULL "
          "DEFAULT '', location TEXT NOT NULL DEFAULT '', interval_seconds BIGINT, device_type "
          "INTEGER NOT NULL DEFAULT 1)",
      "CREATE TABLE blocks (id " + id +
          ", logger_id BIGINT NOT NULL REFERENCES loggers (id), segment INTEGER NOT NULL, block "
          "INTEGER NOT NULL, stamp TEXT NOT NULL, sha256 " +
          bytes + " NOT NULL, raw " + bytes +
          " NOT NULL, complete INTEGER NOT NULL, downloaded_utc BIGINT NOT NULL, utc_offset "
          "INTEGER NOT NULL, device_type INTEGER NOT NULL, UNIQUE (logger_id, segment, block, "
          "stamp, sha256))",
      "CREATE TABLE records (logger_id BIGINT NOT NULL, logger_time BIGINT NOT NULL, raw " +
          bytes + " NOT NULL, block_id BIGINT NOT NULL, PRIMARY KEY (logger_id, logger_time))" +
          noRowId,
      "CREATE TABLE conflicts (logger_id BIGINT NOT NULL, logger_time BIGINT NOT NULL, raw " +
          bytes +
          " NOT NULL, block_id BIGINT NOT NULL, PRIMARY KEY (logger_id, logger_time, raw))" +
          noRowId,
      "INSERT INTO loggers (mac, device_type) VALUES ('" + std::string(kMac) + "', 10)",
      blockRow(2, downloaded.stamp, downloaded.bytes, Sha256(downloaded.bytes), 10),
      blockRow(-1, "2024/09/01-00:00:00", importedFile, Sha256(importedFile), 1),
  };
}

TEST_P(BlockTest, AnOlderArchiveGetsTheHashesOfTheSavedFiles) {
  const DownloadedBlock downloaded =
      MakeBlock({.segment = 2, .start = At(2024, 8, 1), .count = 30, .deviceType = 10});
  // A saved file of a model-1 block, which the old archive holds hashed as the file itself.
  std::vector<std::uint8_t> importedFile =
      RawLogFileBytes(MakeBlock({.start = At(2024, 9, 1), .count = 30}).bytes, 1);
  for (const std::string& sql : VersionOneArchive(GetParam(), downloaded, importedFile))
    RunOnArchive(location_, GetParam(), database_, sql);

  // Reading alone changes nothing and says how to bring it up to date.
  const Result<Archive> reader = Archive::Open(location_, Access::Read);
  ASSERT_FALSE(reader.ok());
  EXPECT_NE(reader.error().find("the archive has schema version 1, older than this program's"),
            std::string::npos)
      << reader.error();

  // Opening as OpenArchive does brings the archive up to date and rehashes the downloaded block
  // from its saved-file form.
  Archive archive = OpenArchive();
  const std::vector<ArchivedBlock> blocks = archive.Blocks(kMac).value();
  ASSERT_EQ(blocks.size(), 2U);
  // The imported block, segment -1, keeps its hash, which was already its file's.
  EXPECT_EQ(blocks[0].segment, -1);
  EXPECT_EQ(blocks[0].sha256, Sha256(importedFile));
  EXPECT_EQ(blocks[1].sha256, Sha256(RawLogFileBytes(downloaded.bytes, 10)));
  // The saved file of the downloaded block is now recognised.
  const Result<StoreCounts> again = archive.Store(
      Identity(), std::vector{*BlockFromRawFile(RawLogFileBytes(downloaded.bytes, 10), 0, 0)});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->blocksAlreadyArchived, 1U);
  // After the upgrade, read access opens the archive.
  EXPECT_TRUE(Archive::Open(location_, Access::Read).ok());
}

QUILLON_ARCHIVE_ENGINES(BlockTest);

TEST(RawBlockFile, WhatIsNotASavedBlockIsRefusedWithItsReason) {
  std::vector<std::uint8_t> good =
      RawLogFileBytes(MakeBlock({.start = At(2024, 3, 9), .count = 40}).bytes, 1);
  // Pseudo-random bytes from a fixed seed, the same on every run.
  std::vector<std::uint8_t> random(kRawBlockFileSize);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : random) {
    state = state * 1103515245U + 12345U;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  std::vector<std::uint8_t> randomMarked = random;
  // Only the marker byte is set right, so the check goes on to the records and refuses there.
  randomMarked[254] = 1;
  // RecordOffset(5) is the sixth record, which the message counts as record 6.
  std::vector<std::uint8_t> month13 = good;
  month13[RecordOffset(5) + 0] = static_cast<std::uint8_t>(24 << 1 | 1); // month 8 + ...
  month13[RecordOffset(5) + 1] = static_cast<std::uint8_t>(5 << 5 | 9);  // ... 5 = 13
  std::vector<std::uint8_t> unmarked = good;
  unmarked[254] = 0xFF;
  // An all-erased block of the light model saved as a file: it is accepted as a file but holds no
  // records.
  const std::vector<std::uint8_t> empty = RawLogFileBytes(
      std::vector<std::uint8_t>(kRawBlockFileSize, kErasedByte), kDeviceTypeWithLight);

  const struct {
    const char* name;
    const std::vector<std::uint8_t>* bytes;
    const char* reason; // nullptr: accepted
  } cases[] = {
      {"saved block", &good, nullptr},
      {"random bytes", &random, "not a raw block file: its byte 254 is "},
      {"random bytes with the marker", &randomMarked, "not a raw block file: its record "},
      {"a record in month 13", &month13,
       "not a raw block file: its record 6 has no real date and time"},
      {"no marker", &unmarked, "not a raw block file: its byte 254 is 255, a saved block has 1 there"},
      {"no records", &empty, "the raw block file holds no records"},
  };
  for (const auto& c : cases) {
    const Result<DownloadedBlock> block = BlockFromRawFile(*c.bytes, 0, 0);
    if (c.reason == nullptr) {
      EXPECT_TRUE(block.ok()) << c.name << ": " << block.error();
      continue;
    }
    ASSERT_FALSE(block.ok()) << c.name;
    // rfind at position 0 only checks that the error begins with the reason, so the varying tail
    // of the random cases does not matter.
    EXPECT_EQ(block.error().rfind(c.reason, 0), 0U) << c.name << ": " << block.error();
  }
}

} // namespace
} // namespace quillon::archive::test
