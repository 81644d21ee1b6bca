/*
 * Removes every stored block of a logger whose SHA-256 matches, together with the rows that name
 * it, while keeping values that other blocks still hold. RemoveStoredBlock first gathers the
 * removed blocks' records and conflicts. HeldElsewhere then re-decodes the other blocks to find
 * which (time, fold, bytes) they also hold. After deleting the rows, it re-inserts what survives,
 * credited to the lowest-id holding block, and promotes a remaining conflict wherever a record is
 * no longer held. The block rows are deleted last, and RemovalText turns the counts into one line.
 */
#include "block_removal.h"

#include "store_plan.h"

#include "archive/local_zone.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace quillon::archive {

namespace {

using HeldKey = std::tuple<LoggerSeconds, std::uint8_t, RecordBytes>;
using TimeAndFold = std::pair<LoggerSeconds, std::uint8_t>;

// For each (time, fold, bytes) of the removed rows, the first other stored block that holds it too.
Result<std::map<HeldKey, std::int64_t>> HeldElsewhere(Backend& backend,
                                                      std::span<const ArchivedBlock> others,
                                                      const std::set<LoggerSeconds>& times) {
  std::map<HeldKey, std::int64_t> held;
  // With no times to look for, no block bytes are read at all.
  if (times.empty())
    return held;
  std::vector<KeyedRecord> keyed;
  const LocalZone zone;
  for (const ArchivedBlock& other : others) {
    Result<std::vector<std::uint8_t>> bytes = backend.BlockBytes(other.id);
    if (!bytes)
      return Failure{bytes.error()};
    keyed.clear();
    // keyed is cleared and reused so that each block's decode starts empty; one zone object serves
    // every block.
    AppendKeyedRecords(*bytes, other.id, keyed, &zone);
    for (const KeyedRecord& record : keyed) {
      if (!times.contains(record.time))
        continue;
      auto [at, inserted] =
          held.try_emplace(HeldKey{record.time, record.fold, record.bytes}, other.id);
      // Keeping the smallest id makes the result independent of the order of others.
      if (!inserted)
        at->second = std::min(at->second, other.id);
    }
  }
  return held;
}

} // namespace

Result<BlockRemoval> RemoveStoredBlock(Backend& backend, std::int64_t loggerId,
                                       const std::string& mac, const Sha256Digest& sha256) {
  Result<std::vector<ArchivedBlock>> blocks = backend.Blocks(loggerId);
  if (!blocks)
    return Failure{blocks.error()};
  BlockRemoval removal;
  removal.mac = mac;
  std::vector<ArchivedBlock> others;
  for (const ArchivedBlock& block : *blocks)
    (block.sha256 == sha256 ? removal.blocks : others).push_back(block);
  // This fails before anything is read or deleted, so an unknown digest changes nothing.
  if (removal.blocks.empty())
    return Failure{"logger " + mac + " has no stored block with SHA-256 " + DigestHex(sha256) +
                   "; nothing was removed"};

  std::vector<KeyedRecord> records;
  std::vector<KeyedRecord> conflicts;
  for (const ArchivedBlock& block : removal.blocks) {
    for (const auto& [table, rows] :
         {std::pair{KeyedTable::Records, &records}, std::pair{KeyedTable::Conflicts, &conflicts}}) {
      Result<std::vector<KeyedRecord>> found = backend.RowsOfBlock(table, loggerId, block.id);
      if (!found)
        return Failure{found.error()};
      rows->insert(rows->end(), found->begin(), found->end());
    }
  }
  std::set<LoggerSeconds> times;
  for (const std::vector<KeyedRecord>* rows : {&records, &conflicts})
    for (const KeyedRecord& row : *rows)
      times.insert(row.time);
  // Only times of the removed rows are searched, which keeps the map small.
  Result<std::map<HeldKey, std::int64_t>> held = HeldElsewhere(backend, others, times);
  if (!held)
    return Failure{held.error()};
  for (const ArchivedBlock& block : removal.blocks)
    if (Result<Done> deleted = backend.DeleteRowsOfBlock(loggerId, block.id); !deleted)
      return Failure{deleted.error()};

  // A value kept beside an original stays when another block holds it too.
  std::vector<KeyedRecord> keptConflicts;
  // A conflict survives by being re-pointed at the holding block; conflictsRemoved counts the
  // rest.
  for (KeyedRecord conflict : conflicts) {
    if (const auto at = held->find(HeldKey{conflict.time, conflict.fold, conflict.bytes});
        at != held->end()) {
      conflict.blockId = at->second;
      keptConflicts.push_back(conflict);
    }
  }
  removal.conflictsRemoved = conflicts.size() - keptConflicts.size();
  if (Result<std::size_t> inserted = backend.InsertConflicts(loggerId, keptConflicts); !inserted)
    return Failure{inserted.error()};

  // A record stays when another block holds it; else a value another block gave for its time
  // (the first stored) takes its place; else it goes.
  std::vector<KeyedRecord> keptRecords;
  std::vector<KeyedRecord> promoted;
  std::map<TimeAndFold, KeyedRecord> firstConflict;
  // Conflicts are fetched after the kept ones have been re-inserted, so these can be promoted too;
  // the time span comes from the removed records' lowest and highest times.
  if (!records.empty()) {
    const auto [low, high] = std::minmax_element(
        records.begin(), records.end(),
        [](const KeyedRecord& a, const KeyedRecord& b) { return a.time < b.time; });
    Result<std::vector<KeyedRecord>> remaining =
        backend.ConflictsBetween(loggerId, low->time, high->time);
    if (!remaining)
      return Failure{remaining.error()};
    for (const KeyedRecord& conflict : *remaining)
      firstConflict.try_emplace(TimeAndFold{conflict.time, conflict.fold}, conflict);
  }
  // A record held elsewhere is kept; otherwise a record at time 100 with a remaining conflict at
  // (100, fold) is replaced by that conflict; otherwise it is dropped.
  for (KeyedRecord record : records) {
    if (const auto at = held->find(HeldKey{record.time, record.fold, record.bytes});
        at != held->end()) {
      record.blockId = at->second;
      keptRecords.push_back(record);
      ++removal.recordsKept;
    } else if (const auto other = firstConflict.find(TimeAndFold{record.time, record.fold});
               other != firstConflict.end()) {
      keptRecords.push_back(other->second);
      promoted.push_back(other->second);
      ++removal.recordsReplaced;
    } else {
      ++removal.recordsRemoved;
    }
  }
  // Promoted conflicts leave the conflicts table before they enter the records table, so no value
  // sits in both.
  if (Result<Done> deleted = backend.DeleteConflicts(loggerId, promoted); !deleted)
    return Failure{deleted.error()};
  if (Result<Done> inserted = backend.InsertRecords(loggerId, keptRecords); !inserted)
    return Failure{inserted.error()};
  // The blocks are deleted last, after no row names them any more.
  for (const ArchivedBlock& block : removal.blocks)
    if (Result<Done> deleted = backend.DeleteBlock(block.id); !deleted)
      return Failure{deleted.error()};
  return removal;
}

std::string RemovalText(const BlockRemoval& removal) {
  std::string places;
  for (const ArchivedBlock& block : removal.blocks) {
    if (!places.empty())
      places += "; ";
    // Imported blocks (segment -1) have no place, so they are shown by their first record's stamp.
    if (block.segment < 0) {
      places += "imported, first record " + block.stamp;
    } else {
      char where[48];
      std::snprintf(where, sizeof where, "segment %d block %02d ", block.segment, block.block);
      places += where + block.stamp;
    }
  }
  // Every removed block shares the digest, so the first one stands for all; "-" is used when there
  // are none.
  const std::string digest =
      removal.blocks.empty() ? std::string("-") : DigestHex(removal.blocks.front().sha256);
  return "removed block " + digest + " of " + removal.mac + " (" + places +
         "): " + std::to_string(removal.recordsRemoved) + " records removed, " +
         std::to_string(removal.recordsKept) + " kept (another block holds them), " +
         std::to_string(removal.recordsReplaced) + " replaced by another block's value, " +
         std::to_string(removal.conflictsRemoved) + " conflicting values removed";
}

} // namespace quillon::archive
