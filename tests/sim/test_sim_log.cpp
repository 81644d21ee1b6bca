// The stand-in logger's log memory: record table, block stream, and logging as time passes.

#include "sim_test_support.h"

using namespace quillon::sim;
using namespace quillon::sim::testing;
using namespace std::chrono;

namespace {

constexpr std::uint32_t kBlock = 0x10000;
constexpr std::uint32_t kSegment = 0x100000;

// Offset of record k inside a block: 21 records per 256-byte page.
std::uint32_t RecordOffset(std::uint32_t k) {
  return k / 21 * 256 + k % 21 * 12;
}

struct DecodedTime {
  int year, month, day, hour, minute, second;
  bool operator==(const DecodedTime&) const = default;
};

DecodedTime RecordTime(std::span<const std::uint8_t> record) {
  const int date = record[0] << 8 | record[1];
  return {2000 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, record[2], record[3], record[4]};
}

DecodedTime StampTime(std::span<const std::uint8_t> stamp) {
  return {2000 + stamp[0], stamp[1], stamp[2], stamp[3], stamp[4], stamp[5]};
}

// Index of the first erased record of a block (5376 when full).
std::uint32_t WrittenRecords(std::span<const std::uint8_t> block) {
  std::uint32_t k = 0;
  while (k < 5376 && block[RecordOffset(k)] != 0xFF) {
    ++k;
  }
  return k;
}

TEST_F(LoggerTest, RecordTableListsThePrefilledSessionsAndMatchesTheRecords) {
  const Bytes reply = Ask(Frame(0x60));
  ASSERT_EQ(reply.size(), 1030u);
  EXPECT_EQ(At(reply, 0, 6), "5A 35 77 A5 60 06");
  const auto table = logger_.LogRecordTable();
  ASSERT_TRUE(std::equal(table.begin(), table.end(), reply.begin() + 6));

  // Three sessions, one per segment, the rest of the memory unused.
  for (std::uint32_t segment = 0; segment < 8; ++segment) {
    EXPECT_EQ(table[segment * 128] != 0, segment < 3) << "segment " << segment;
  }
  // Every block in use starts with a record stamped as the table says, pages keep their erased
  // tails, and written records come before erased ones.
  int partlyWritten = 0;
  for (std::uint32_t entry = 0; entry < 128; ++entry) {
    const std::span<const std::uint8_t> stamp(table.data() + entry * 8, 8);
    if (stamp[0] == 0) {
      continue;
    }
    const std::uint32_t start = entry / 16 * kSegment + entry % 16 * kBlock;
    const Bytes block = logger_.ReadLogMemory(start, kBlock);
    EXPECT_EQ(RecordTime(std::span(block).first(12)), StampTime(stamp)) << "block at " << start;
    const std::uint32_t written = WrittenRecords(block);
    partlyWritten += written < 5376 ? 1 : 0;
    for (std::uint32_t page = 0; page < 256; ++page) {
      ASSERT_EQ(At(block, page * 256 + 252, 4), "FF FF FF FF") << "page " << page;
    }
    for (std::uint32_t k = written; k < 5376; ++k) {
      ASSERT_EQ(block[RecordOffset(k)], 0xFF) << "record " << k << " after the erased one";
    }
  }
  EXPECT_EQ(partlyWritten, 3);
}

TEST_F(LoggerTest, ReadSpiBufferStreamsExactlyTheBlockOnTheNextConnection) {
  const Bytes reply = Ask(ReadBlockRequest(kSegment, kBlock)); // segment 1, block 0
  EXPECT_EQ(Hex(reply), "5A 35 77 A5 58 06");
  const Received stream = ReadStream(Port());
  EXPECT_TRUE(stream.closed);
  ASSERT_EQ(stream.bytes.size(), kBlock);
  EXPECT_EQ(stream.bytes, logger_.ReadLogMemory(kSegment, kBlock));
  const auto table = logger_.LogRecordTable();
  EXPECT_EQ(RecordTime(std::span(stream.bytes).first(12)),
            StampTime(std::span(table).subspan(128, 8)));

  // The stream goes once: the connection after it is an ordinary one again.
  EXPECT_EQ(Ask(Frame(0xD8)).size(), 92u);
}

TEST_F(LoggerTest, RunningLogAppendsSamplesAndANewSessionStartsANewSegment) {
  logger_.Update([](DeviceState& s) {
    s.temperatureC = -125; // stored as two's complement
    s.humidity = 456;
    s.illuminance = 0x012345;
  });
  const std::uint32_t segment2 = 2 * kSegment;
  const std::uint32_t before = WrittenRecords(logger_.ReadLogMemory(segment2 + kBlock, kBlock));
  ASSERT_GT(before, 0u);
  ASSERT_LT(before + 10, 5376u);

  logger_.AdvanceTime(10min); // a sample a minute
  const Bytes block = logger_.ReadLogMemory(segment2 + kBlock, kBlock);
  ASSERT_EQ(WrittenRecords(block), before + 10);
  const std::span<const std::uint8_t> last(block.data() + RecordOffset(before + 9), 12);
  EXPECT_EQ(At(Bytes(last.begin(), last.end()), 5, 7), "FF 83 01 C8 01 23 45");
  const DecodedTime previous = RecordTime(std::span(block).subspan(RecordOffset(before + 8), 12));
  const DecodedTime newest = RecordTime(last);
  EXPECT_EQ((newest.minute - previous.minute + 60) % 60, 1);

  // Logging off, then on again: the new session opens segment 3, stamped with its first sample.
  const Bytes off =
      Frame(0xD7, {0, 0, 1, 0x22, 0x01, 0x01, 0, 0, 0, 0x22, 0x01, 0x02, 0, 0, 0, 0, 0, 60});
  Bytes on = off;
  on[5] = 1;
  EXPECT_EQ(Ask(off)[5], 0x06);
  EXPECT_EQ(At(Ask(Frame(0xD8)), 64, 2), "00 00");
  logger_.AdvanceTime(5min);
  EXPECT_EQ(WrittenRecords(logger_.ReadLogMemory(segment2 + kBlock, kBlock)), before + 10);
  EXPECT_EQ(Ask(on)[5], 0x06);
  EXPECT_EQ(At(Ask(Frame(0xD8)), 64, 2), "01 01");
  logger_.AdvanceTime(3min);
  const auto table = logger_.LogRecordTable();
  ASSERT_NE(table[3 * 128], 0);
  const Bytes segment3 = logger_.ReadLogMemory(3 * kSegment, kBlock);
  EXPECT_EQ(WrittenRecords(segment3), 4u); // at once, then each minute
  EXPECT_EQ(RecordTime(std::span(segment3).first(12)),
            StampTime(std::span(table).subspan(3 * 128, 8)));
}

TEST_F(LoggerTest, ChipEraseSentWithoutWaitingErasesTheLog) {
  SendOnly(Port(), Frame(0x70, {0x14, 0, 0, 0, 0}));
  const auto table = logger_.LogRecordTable();
  EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](std::uint8_t b) { return b == 0; }));
  const Bytes start = logger_.ReadLogMemory(0, 4096);
  EXPECT_TRUE(std::all_of(start.begin(), start.end(), [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(Hex(Ask(Frame(0x70, {0x13, 0, 0, 1, 0}))), "5A 35 77 A5 70 06 13");
}

} // namespace

namespace {

// For archive tests: a full log in overwrite mode goes on at block 0, one block at a time.
TEST_F(LoggerTest, AFullLogOverwritesItsOldestBlockFirst) {
  logger_.FillLog();
  ASSERT_EQ(logger_.LogWriteOffset(), 8u * 1024 * 1024);
  const auto full = logger_.LogRecordTable();
  for (std::uint32_t entry = 0; entry < 128; ++entry) {
    ASSERT_NE(full[entry * 8], 0) << "block " << entry << " in use";
  }
  const Bytes oldBlock1 = logger_.ReadLogMemory(kBlock, kBlock);
  const Bytes oldLast = logger_.ReadLogMemory(8 * kSegment - 256, 256);
  ASSERT_EQ(WrittenRecords(logger_.ReadLogMemory(7 * kSegment + 15 * kBlock, kBlock)), 5376u);

  logger_.AdvanceTime(1min);
  const auto table = logger_.LogRecordTable();
  const Bytes block0 = logger_.ReadLogMemory(0, kBlock);
  EXPECT_EQ(WrittenRecords(block0), 1u);
  EXPECT_EQ(RecordTime(std::span(block0).first(12)), StampTime(std::span(table).first(8)));
  const DecodedTime newest = RecordTime(std::span(block0).first(12));
  const DecodedTime before = RecordTime(std::span(oldLast).subspan(RecordOffset(20), 12));
  EXPECT_EQ((newest.minute - before.minute + 60) % 60, 1) << "the next sample after the last";
  // Only block 0 was taken: block 1 keeps its records and its stamp.
  EXPECT_EQ(logger_.ReadLogMemory(kBlock, kBlock), oldBlock1);
  EXPECT_TRUE(std::equal(table.begin() + 8, table.end(), full.begin() + 8));
  EXPECT_EQ(logger_.LogWriteOffset(), 12u);
  EXPECT_EQ(logger_.State().logConfig.running, 1);
}

TEST_F(LoggerTest, AFullLogInStopModeEndsLogging) {
  logger_.Update([](DeviceState& s) { s.logConfig.fullAction = 0; });
  logger_.FillLog();
  const auto full = logger_.LogRecordTable();
  const Bytes block0 = logger_.ReadLogMemory(0, kBlock);
  logger_.AdvanceTime(5min);
  EXPECT_EQ(logger_.LogRecordTable(), full);
  EXPECT_EQ(logger_.ReadLogMemory(0, kBlock), block0);
  EXPECT_EQ(logger_.State().logConfig.running, 0);
}

// For archive tests: a block's content changes under the same stamp, and the wire shows it.
TEST_F(LoggerTest, ABlockCanBeRewrittenUnderItsStamp) {
  const auto table = logger_.LogRecordTable();
  const std::uint32_t offset = logger_.LogWriteOffset();
  Bytes expected = logger_.ReadLogMemory(kBlock, kBlock);
  expected[RecordOffset(3) + 6] ^= 0x01;
  ASSERT_TRUE(logger_.RewriteBlock(1, [](std::span<std::uint8_t> block) {
    ASSERT_EQ(block.size(), kBlock);
    block[RecordOffset(3) + 6] ^= 0x01; // record 3's temperature, low byte
  }));
  EXPECT_FALSE(logger_.RewriteBlock(128, [](std::span<std::uint8_t>) { FAIL(); }));
  EXPECT_EQ(logger_.LogRecordTable(), table);
  EXPECT_EQ(logger_.LogWriteOffset(), offset);
  ASSERT_EQ(Hex(Ask(ReadBlockRequest(kBlock, kBlock))), "5A 35 77 A5 58 06");
  const Received stream = ReadStream(Port());
  EXPECT_EQ(stream.bytes, expected);
}

} // namespace
