// Which blocks a sync reads: the record table against the archive, case by case.
#include "logs/sync_plan.h"

#include "archive/archive_test_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

constexpr BlockStampBytes kMarch1{24, 3, 1, 8, 0, 0};
// The archive keeps stamps as text.
archive::ArchivedBlock Held(int segment, int block, const BlockStampBytes& stamp, bool complete) {
  archive::ArchivedBlock held;
  held.segment = segment;
  held.block = block;
  held.stamp = TableBlock{segment, block, stamp}.StampText();
  held.complete = complete;
  return held;
}
constexpr BlockStampBytes kMarch5{24, 3, 5, 9, 30, 0};
constexpr BlockStampBytes kMarch9{24, 3, 9, 14, 5, 0};
constexpr BlockStampBytes kApril2{24, 4, 2, 7, 0, 0};

LogRecordTable TableOf(const std::vector<TableBlock>& blocks) {
  LogRecordTable table{};
  for (const TableBlock& b : blocks)
    std::copy(b.stamp.begin(), b.stamp.end(),
              table.begin() + b.segment * kSegmentRowSize + b.block * kBlockStampSize);
  return table;
}

std::vector<std::pair<int, int>> Places(const std::vector<TableBlock>& blocks) {
  std::vector<std::pair<int, int>> places;
  for (const TableBlock& b : blocks)
    places.emplace_back(b.segment, b.block);
  return places;
}

TEST(SyncPlan, ReadsWhatTheArchiveLacksAndTheBlockBeingWritten) {
  // Segment 0 blocks 0 and 1 full, segment 1 block 0 being written.
  const std::vector<TableBlock> table{{0, 0, kMarch1}, {0, 1, kMarch5}, {1, 0, kMarch9}};
  struct Case {
    const char* name;
    std::vector<archive::ArchivedBlock> archived;
    std::vector<std::pair<int, int>> read;
    std::vector<std::pair<int, int>> skipped;
    // A recording logger is stopped only for a completed block the archive has no version of.
    bool stopNeeded;
  };
  const Case cases[] = {
      {"empty archive: everything, oldest first", {}, {{0, 0}, {0, 1}, {1, 0}}, {}, true},
      {"nothing new: only the block being written",
       {Held(0, 0, kMarch1, true), Held(0, 1, kMarch5, true), Held(1, 0, kMarch9, false)},
       {{1, 0}},
       {{0, 0}, {0, 1}},
       false},
      {"being written is read even when archived complete",
       {Held(0, 0, kMarch1, true), Held(0, 1, kMarch5, true), Held(1, 0, kMarch9, true)},
       {{1, 0}},
       {{0, 0}, {0, 1}},
       false},
      {"archived while still being written: read again, without a stop",
       {Held(0, 0, kMarch1, true), Held(0, 1, kMarch5, false)},
       {{0, 1}, {1, 0}},
       {{0, 0}},
       false},
      {"same place, older stamp (overwritten since): read",
       {Held(0, 0, kApril2, true), Held(0, 1, kMarch5, true)},
       {{0, 0}, {1, 0}},
       {{0, 1}},
       true},
      {"same stamp at another place is another block",
       {Held(2, 0, kMarch1, true), Held(0, 1, kMarch5, true)},
       {{0, 0}, {1, 0}},
       {{0, 1}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SyncPlan plan = PlanSync(table, c.archived);
    EXPECT_EQ(Places(plan.read), c.read);
    EXPECT_EQ(Places(plan.skipped), c.skipped);
    EXPECT_EQ(plan.stopNeeded, c.stopNeeded);
  }
}

// After the memory wrapped, segment 0 holds the newest block: it is the one being written, and
// the old blocks that follow it in memory are read first.
TEST(SyncPlan, AWrappedMemoryIsReadInTimeOrder) {
  const std::vector<TableBlock> blocks =
      TableBlocks(TableOf({{0, 0, kApril2}, {6, 15, kMarch1}, {7, 0, kMarch5}, {7, 3, kMarch9}}));
  EXPECT_EQ(Places(blocks), (std::vector<std::pair<int, int>>{{0, 0}, {6, 15}, {7, 0}, {7, 3}}));
  ASSERT_TRUE(BlockBeingWritten(blocks));
  EXPECT_EQ(BlockBeingWritten(blocks)->segment, 0);

  const SyncPlan plan =
      PlanSync(blocks, std::vector<archive::ArchivedBlock>{Held(6, 15, kMarch1, true)});
  EXPECT_EQ(Places(plan.read), (std::vector<std::pair<int, int>>{{7, 0}, {7, 3}, {0, 0}}));
  EXPECT_EQ(Places(plan.skipped), (std::vector<std::pair<int, int>>{{6, 15}}));

  EXPECT_TRUE(PlanSync(TableBlocks(LogRecordTable{}), {}).read.empty());
  EXPECT_FALSE(BlockBeingWritten({}));
}

TEST(SyncPlan, ABlockIsCompleteOnceItsLastSlotIsWrittenOrANewerOneBegan) {
  std::vector<std::uint8_t> block(kLogBlockSize, kErasedByte);
  block[0] = 0x30; // one record
  EXPECT_FALSE(BlockComplete(block, true));
  EXPECT_TRUE(BlockComplete(block, false));
  block[kLogBlockSize - kLogPageSize + 20 * kLogRecordSize] = 0x30; // the last record slot
  EXPECT_TRUE(BlockComplete(block, true));
}

// Bytes stored under a block's label must be that block: another reader on the logger's data
// channel can make one request's answer arrive on another's connection.
TEST(SyncPlan, BytesAreThatBlockOnlyWhenTheFirstRecordIsOfItsStamp) {
  const TableBlock where{0, 1, kMarch5};
  const LoggerSeconds start = archive::test::At(2024, 3, 5, 9, 30);
  const auto blockFrom = [](LoggerSeconds first) {
    std::vector<std::uint8_t> block(kLogBlockSize, kErasedByte);
    for (std::size_t n = 0; n < 3; ++n)
      archive::test::WriteRecord(block.data() + archive::test::RecordOffset(n),
                                 first + static_cast<LoggerSeconds>(n) * 60, 215, 480, 0);
    return block;
  };
  EXPECT_EQ(NotThatBlock(where, blockFrom(start)), "");
  EXPECT_EQ(NotThatBlock(where, blockFrom(start + 2)), ""); // stamped as the record was begun

  const std::vector<std::uint8_t> next = blockFrom(start + 5376 * 60);
  EXPECT_EQ(NotThatBlock(where, next),
            "its first record is of 2024/03/09 03:06:00, but the logger's table says the block "
            "began at 2024/03/05-09:30:00");
  EXPECT_EQ(NotThatBlock(where, std::vector<std::uint8_t>(kLogBlockSize, kErasedByte)),
            "its first record is empty, though the logger's table says the block began at "
            "2024/03/05-09:30:00");
  std::vector<std::uint8_t> shortBlock = blockFrom(start);
  shortBlock.resize(kLogBlockSize - 1);
  EXPECT_EQ(NotThatBlock(where, shortBlock), "it came with 65535 bytes, not 65536");
}

} // namespace
} // namespace quillon
