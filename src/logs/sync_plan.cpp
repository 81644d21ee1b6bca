#include "logs/sync_plan.h"

#include <algorithm>

namespace quillon {

std::string TableBlock::StampText() const {
  LogRecordTable one{};
  std::copy(stamp.begin(), stamp.end(), one.begin());
  return FormatBlockStamp(one, 0);
}

std::string TableBlock::Name() const {
  return "segment " + std::to_string(segment) + " block " + (block < 10 ? "0" : "") +
         std::to_string(block);
}

std::vector<TableBlock> TableBlocks(const LogRecordTable& table) {
  std::vector<TableBlock> blocks;
  for (int segment = 0; segment < kLogSegmentCount; ++segment) {
    for (int block = 0; block < kBlocksPerSegment; ++block) {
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

std::optional<TableBlock> BlockBeingWritten(std::span<const TableBlock> blocks) {
  std::optional<TableBlock> newest;
  for (const TableBlock& used : blocks) {
    if (!newest || used.stamp >= newest->stamp)
      newest = used;
  }
  return newest;
}

bool BlockComplete(ByteSpan block, bool beingWritten) {
  if (!beingWritten)
    return true;
  const std::size_t lastRecord =
      kLogBlockSize - kLogPageSize + (kRecordsPerPage - 1) * kLogRecordSize;
  return block.size() >= kLogBlockSize && block[lastRecord] != kErasedByte;
}

SyncPlan PlanSync(std::span<const TableBlock> blocks,
                  std::span<const archive::ArchivedBlock> archived) {
  const std::optional<TableBlock> writing = BlockBeingWritten(blocks);
  SyncPlan plan;
  for (const TableBlock& used : blocks) {
    const std::string stamp = used.StampText();
    const bool held =
        std::any_of(archived.begin(), archived.end(), [&](const archive::ArchivedBlock& a) {
          return a.complete && a.segment == used.segment && a.block == used.block &&
                 a.stamp == stamp;
        });
    if (held && used != *writing)
      plan.skipped.push_back(used);
    else
      plan.read.push_back(used);
  }
  std::stable_sort(plan.read.begin(), plan.read.end(),
                   [](const TableBlock& x, const TableBlock& y) { return x.stamp < y.stamp; });
  return plan;
}

} // namespace quillon
