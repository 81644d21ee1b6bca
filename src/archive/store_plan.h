#pragma once
// The part of a store that needs no database: the records of a block with their keys, and the
// comparison of new records against the archived ones.

#include "backend.h"

#include "core/bytes.h"
#include "core/instants.h"

#include <cstddef>
#include <span>
#include <vector>

namespace quillon::archive {

// Appends the written records of a block that have a time (erased records are skipped, as the
// CSV does); returns how many written records had none. With zone rules, each record gets its
// instant and fold, resolved over the block's own order (intervalSeconds 0: not known).
std::size_t AppendKeyedRecords(ByteSpan block, std::int64_t blockId, std::vector<KeyedRecord>& out,
                               const ZoneRules* rules = nullptr, std::uint32_t intervalSeconds = 0);

// Orders keyed records as the archive keys them: by logger time, then fold.
bool KeyOrder(const KeyedRecord& a, const KeyedRecord& b);

struct StorePlan {
  std::vector<KeyedRecord> inserts;
  std::vector<KeyedRecord> conflicts; // distinct (time, bytes), none equal to the original
  std::size_t alreadyArchived = 0;
};

// Compares candidates (in the order they were downloaded) with the archived records of their
// span (sorted by KeyOrder). The first value seen for a key is the original; an equal value again is
// already archived; another value is a conflict, each distinct one once.
StorePlan PlanStore(std::vector<KeyedRecord> candidates, std::span<const KeyedRecord> archived);

} // namespace quillon::archive
