/*
 * Turns raw log blocks into keyed records and decides, against the records already archived, which
 * ones to insert, which ones are repeats and which ones conflict. AppendKeyedRecords walks the CSV
 * records of one block and keeps those that have a time. When zone rules are given, it also
 * resolves fold and UTC over that block's own sequence of times. PlanStore then sorts the
 * candidates stably by KeyOrder and merges them with the archived span in one forward pass, so
 * that span must already be sorted by KeyOrder.
 */
#include "store_plan.h"

#include "core/log_memory.h"
#include "core/record_series.h"

#include <algorithm>
#include <cstring>

namespace quillon::archive {

// Records equal in both time and fold are neither less nor greater, which is what lets PlanStore
// group them under one key.
bool KeyOrder(const KeyedRecord& a, const KeyedRecord& b) {
  return a.time != b.time ? a.time < b.time : a.fold < b.fold;
}

std::size_t AppendKeyedRecords(ByteSpan block, std::int64_t blockId, std::vector<KeyedRecord>& out,
                               const ZoneRules* rules, std::uint32_t intervalSeconds) {
  // first marks where this block's records start in out, so the zone step below touches only them
  // and leaves the fold and utc of earlier blocks as they were.
  const std::size_t first = out.size();
  std::size_t withoutTime = 0;
  WalkCsvRecords(LogBytesToWalk(block, block.size()), [&](LogRecordBytes record) {
    const std::optional<LoggerSeconds> time = RecordTime(record);
    if (!time) {
      ++withoutTime;
      return;
    }
    KeyedRecord& keyed = out.emplace_back();
    keyed.time = *time;
    std::memcpy(keyed.bytes.data(), record.data(), record.size());
    keyed.blockId = blockId;
  });
  // Skipped without rules, and also when the block gave no timed record. instants is parallel to
  // times, so entry i - first belongs to out[i].
  if (rules != nullptr && out.size() > first) {
    std::vector<LoggerSeconds> times;
    times.reserve(out.size() - first);
    for (std::size_t i = first; i < out.size(); ++i)
      times.push_back(out[i].time);
    const std::vector<RecordInstant> instants = ResolveInstants(times, intervalSeconds, *rules);
    for (std::size_t i = first; i < out.size(); ++i) {
      out[i].fold = instants[i - first].fold;
      out[i].utc = instants[i - first].utc;
    }
  }
  return withoutTime;
}

StorePlan PlanStore(std::vector<KeyedRecord> candidates, std::span<const KeyedRecord> archived) {
  // A stable sort keeps download order among equal keys, so the first downloaded value of a key
  // becomes the original when nothing is archived for it.
  std::stable_sort(candidates.begin(), candidates.end(), KeyOrder);
  StorePlan plan;
  plan.inserts.reserve(candidates.size());
  // next only moves forward: both sequences are sorted by KeyOrder, so each archived record is
  // passed at most once over all groups.
  auto next = archived.begin();
  std::size_t groupStart = 0;
  while (groupStart < candidates.size()) {
    const KeyedRecord& key = candidates[groupStart];
    const auto sameKey = [&](const KeyedRecord& r) { return r.time == key.time && r.fold == key.fold; };
    std::size_t groupEnd = groupStart;
    while (groupEnd < candidates.size() && sameKey(candidates[groupEnd]))
      ++groupEnd;
    while (next != archived.end() && KeyOrder(*next, key))
      ++next;

    // Repeats are searched only among this group's own conflicts, so an equal value filed under
    // another key does not count.
    const std::size_t conflictsBefore = plan.conflicts.size();
    const RecordBytes* original = nullptr;
    std::size_t first = groupStart;
    // If a record with this key is archived, nothing is inserted and every candidate is compared
    // with it. Otherwise the group's first candidate is inserted and becomes the original. Example
    // with nothing archived and bytes A, B, B: A is inserted, the first B is a conflict, and the
    // second B matches it, so alreadyArchived becomes 1.
    if (next != archived.end() && sameKey(*next)) {
      original = &next->bytes;
    } else {
      plan.inserts.push_back(candidates[groupStart]);
      original = &candidates[groupStart].bytes;
      first = groupStart + 1;
    }
    for (std::size_t i = first; i < groupEnd; ++i) {
      const KeyedRecord& candidate = candidates[i];
      const bool seen =
          candidate.bytes == *original ||
          std::any_of(plan.conflicts.begin() + static_cast<std::ptrdiff_t>(conflictsBefore),
                      plan.conflicts.end(),
                      [&](const KeyedRecord& c) { return c.bytes == candidate.bytes; });
      if (seen)
        ++plan.alreadyArchived;
      else
        plan.conflicts.push_back(candidate);
    }
    groupStart = groupEnd;
  }
  return plan;
}

} // namespace quillon::archive
