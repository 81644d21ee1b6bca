#pragma once
// Which log blocks a sync reads: the record table against what the archive already holds. A pure
// function, so every case of a table and an archive can be checked without a logger.

#include "archive/archive.h"
#include "core/log_memory.h"
#include "core/record_series.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillon {

// A block's start stamp as the record table holds it: year in the century, month, day, hour,
// minute, second. Compared as bytes, it orders stamps in time (years 2000 to 2099).
using BlockStampBytes = std::array<std::uint8_t, 6>;

struct TableBlock {
  int segment = 0;
  int block = 0;
  BlockStampBytes stamp{};

  bool operator==(const TableBlock&) const = default;
  // "2024/03/09-14:05:00", as the archive keeps it.
  std::string StampText() const;
  // "segment 0 block 04", for messages.
  std::string Name() const;
};

// The used blocks of a record table, in address order.
std::vector<TableBlock> TableBlocks(const LogRecordTable& table);

// The block the logger writes to: the newest stamp (the later address of two equal stamps).
// Nothing for an empty table.
std::optional<TableBlock> BlockBeingWritten(std::span<const TableBlock> blocks);

// Whether a downloaded block is complete: its last record slot is written, or the logger has
// begun a newer block since.
bool BlockComplete(ByteSpan block, bool beingWritten);

// Why downloaded bytes are not the block the table lists at that place (another reader on the
// logger's data channel got in between, say); empty when they are: exactly one block long, and
// its first record written at the block's start stamp (within a minute).
std::string NotThatBlock(const TableBlock& where, ByteSpan bytes);

struct SyncPlan {
  std::vector<TableBlock> read;    // oldest stamp first, so what is overwritten next comes first
  std::vector<TableBlock> skipped; // archived, complete, under the same stamp
  // A recording logger need be stopped for this plan: a block other than the one being written
  // is to be read, and the archive holds no version of it at all (it began and was completed
  // since the last sync). Every other block is read while the logger records: a completed block
  // no longer changes, and the block being written is read again next time.
  bool stopNeeded = false;
};

// A used block is read unless the archive holds it complete under the same stamp at the same
// place; the block being written is always read, since it may have grown.
SyncPlan PlanSync(std::span<const TableBlock> blocks,
                  std::span<const archive::ArchivedBlock> archived);

} // namespace quillon
