#pragma once
// The part of a store that needs no database: the records of a block with their keys, and the
// comparison of new records against the archived ones.

#include "backend.h"

#include "core/bytes.h"

#include <cstddef>
#include <span>
#include <vector>

namespace quillon::archive {

// Appends the written records of a block that have a time (erased records are skipped, as the
// CSV does); returns how many written records had none.
std::size_t AppendKeyedRecords(ByteSpan block, std::int64_t blockId, std::vector<KeyedRecord>& out);

struct StorePlan {
  std::vector<KeyedRecord> inserts;
  std::vector<KeyedRecord> conflicts; // distinct (time, bytes), none equal to the original
  std::size_t alreadyArchived = 0;
};

// Compares candidates (in the order they were downloaded) with the archived records of their
// span (sorted by time). The first value seen for a key is the original; an equal value again is
// already archived; another value is a conflict, each distinct one once.
StorePlan PlanStore(std::vector<KeyedRecord> candidates, std::span<const KeyedRecord> archived);

} // namespace quillon::archive
