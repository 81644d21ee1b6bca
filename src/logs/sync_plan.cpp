/*
 * Plans a logger sync from the logger's record table. TableBlocks lists the blocks whose stamps
 * are in use, and BlockBeingWritten picks the one with the newest stamp. PlanSync compares each
 * block with the archive's copies to split them into blocks to read and blocks to skip. After
 * download, NotThatBlock and BlockComplete decide whether the bytes read belong to the block and
 * whether they are final.
 */
#include "logs/sync_plan.h"

#include <algorithm>

namespace quillon {

// FormatBlockStamp reads a whole table, so the stamp is copied into an otherwise zeroed table and
// formatted as the entry at offset 0.
std::string TableBlock::StampText() const {
  LogRecordTable one{};
  std::copy(stamp.begin(), stamp.end(), one.begin());
  return FormatBlockStamp(one, 0);
}

// The block number is zero-padded to two digits: segment 3, block 7 gives "segment 3 block 07".
std::string TableBlock::Name() const {
  return "segment " + std::to_string(segment) + " block " + (block < 10 ? "0" : "") +
         std::to_string(block);
}

std::vector<TableBlock> TableBlocks(const LogRecordTable& table) {
  std::vector<TableBlock> blocks;
  for (int segment = 0; segment < kLogSegmentCount; ++segment) {
    for (int block = 0; block < kBlocksPerSegment; ++block) {
      // Each segment's stamps form a row of kSegmentRowSize bytes with kBlockStampSize bytes per
      // block, so segment 1, block 2 starts at kSegmentRowSize + 2 * kBlockStampSize.
      const std::size_t at = std::size_t(segment) * kSegmentRowSize + block * kBlockStampSize;
      if (table[at] == 0)
        continue; // year 0: not in use
      TableBlock used{segment, block, {}};
      std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(at), used.stamp.size(),
                  used.stamp.begin());
      blocks.push_back(used);
    }
  }
  return blocks;
}

// Because the comparison is >=, the later of two equal stamps in the list wins. An empty span
// gives nullopt.
std::optional<TableBlock> BlockBeingWritten(std::span<const TableBlock> blocks) {
  std::optional<TableBlock> newest;
  for (const TableBlock& used : blocks) {
    if (!newest || used.stamp >= newest->stamp)
      newest = used;
  }
  return newest;
}

// Only the block being written can be partial. It counts as complete once it has a full block of
// bytes and the last record slot of its last page is no longer erased.
bool BlockComplete(ByteSpan block, bool beingWritten) {
  if (!beingWritten)
    return true;
  const std::size_t lastRecord =
      kLogBlockSize - kLogPageSize + (kRecordsPerPage - 1) * kLogRecordSize;
  return block.size() >= kLogBlockSize && block[lastRecord] != kErasedByte;
}

std::string NotThatBlock(const TableBlock& where, ByteSpan bytes) {
  if (bytes.size() != kLogBlockSize)
    return "it came with " + std::to_string(bytes.size()) + " bytes, not " +
           std::to_string(kLogBlockSize);
  const LogRecordBytes first = bytes.first<kLogRecordSize>();
  // The six stamp bytes, with 2000 added to the first, give the time the table says the block
  // began.
  const LoggerSeconds stamp = ToLoggerSeconds({2000 + where.stamp[0], where.stamp[1],
                                               where.stamp[2], where.stamp[3], where.stamp[4],
                                               where.stamp[5]});
  if (IsErasedRecord(first))
    return "its first record is empty, though the logger's table says the block began at " +
           where.StampText();
  // The logger stamps a block as it writes its first record; a few seconds either way are
  // allowed, while the bytes of a neighbouring block are thousands of records away.
  constexpr LoggerSeconds kStampSlack = 60;
  const std::optional<LoggerSeconds> time = RecordTime(first);
  // Both bounds are exclusive: with a stamp of 12:00:00, a first record at 12:00:59 passes and one
  // at 12:01:00 is rejected.
  if (!time || *time <= stamp - kStampSlack || *time >= stamp + kStampSlack) {
    const std::string when =
        time ? archive::FormatLoggerTime(*time) : std::string("a time that cannot be");
    return "its first record is of " + when + ", but the logger's table says the block began at " +
           where.StampText();
  }
  return {};
}

// A block is skipped only when the archive holds a complete copy with the same segment, block and
// stamp text and the block is not the one being written. Every other block is read.
SyncPlan PlanSync(std::span<const TableBlock> blocks,
                  std::span<const archive::ArchivedBlock> archived) {
  const std::optional<TableBlock> writing = BlockBeingWritten(blocks);
  SyncPlan plan;
  for (const TableBlock& used : blocks) {
    const std::string stamp = used.StampText();
    bool held = false;
    bool known = false;
    for (const archive::ArchivedBlock& a : archived) {
      if (a.segment == used.segment && a.block == used.block && a.stamp == stamp) {
        known = true;
        held = held || a.complete;
      }
    }
    // The block being written is read again even when the archive has a complete copy, since it
    // may have grown.
    if (held && used != *writing) {
      plan.skipped.push_back(used);
      continue;
    }
    plan.read.push_back(used);
    // stopNeeded is set when a block other than the one being written has no archived copy at all.
    plan.stopNeeded = plan.stopNeeded || (!known && used != *writing);
  }
  // The sort is stable, so blocks with equal stamps keep their table order, oldest first.
  std::stable_sort(plan.read.begin(), plan.read.end(),
                   [](const TableBlock& x, const TableBlock& y) { return x.stamp < y.stamp; });
  return plan;
}

} // namespace quillon
