#pragma once
// What an engine does for the archive: a transaction and the few statements a store is made of,
// and the reads. The store's logic (decoding, comparing, counting) is the engine's caller's, so
// both engines behave the same by construction.

#include "archive/archive.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillon::archive {

using RecordBytes = std::array<std::uint8_t, 12>;

struct KeyedRecord {
  LoggerSeconds time = 0;
  RecordBytes bytes{};
  std::int64_t blockId = 0; // the stored block it came from
  // 1 for a record of the second pass through an hour the zone repeats, so both passes keep their
  // logger time and are kept apart.
  std::uint8_t fold = 0;
  std::optional<std::int64_t> utc; // its instant (Unix seconds); none for rows of older archives
};

enum class KeyedTable { Records, Conflicts };

// One row of a range read. downloadOffsetSeconds and deviceType are those of the record's block.
struct StoredRow {
  LoggerSeconds time = 0;
  const std::uint8_t* bytes = nullptr; // 12 bytes, valid during the call
  std::int32_t downloadOffsetSeconds = 0;
  std::uint8_t deviceType = 1;
  std::uint8_t fold = 0;
  std::optional<std::int64_t> utc;
  bool utcGuessed = false; // no instant was stored: taken from the PC's zone rules when read
};

// Receives the rows of a range read, by logger time and fold (the reader puts them in the order
// of their instants).
class RowSink {
public:
  virtual ~RowSink() = default;
  virtual void Row(const StoredRow& row) = 0;
};

// A parameter of a statement run through Backend::Run: null, an integer, a text or raw bytes.
using SqlValue = std::variant<std::monostate, std::int64_t, std::string_view, ByteSpan>;

// A row of such a statement's result. Integer columns are 8-byte (cast to bigint on PostgreSQL).
class SqlRow {
public:
  virtual ~SqlRow() = default;
  virtual bool IsNull(int column) const = 0;
  virtual std::int64_t Int(int column) const = 0;
  virtual std::string Text(int column) const = 0;
  virtual ByteSpan Bytes(int column) const = 0;
};

// A SqlRow over an engine's own row type, which has the same four calls.
template <typename EngineRow> class SqlRowOf final : public SqlRow {
public:
  explicit SqlRowOf(const EngineRow& row) : row_(row) {}
  bool IsNull(int column) const override { return row_.IsNull(column); }
  std::int64_t Int(int column) const override { return row_.Int(column); }
  std::string Text(int column) const override { return row_.Text(column); }
  ByteSpan Bytes(int column) const override { return row_.Bytes(column); }

private:
  const EngineRow& row_;
};

class Backend {
public:
  virtual ~Backend() = default;

  virtual Engine engine() const = 0;
  virtual const std::string& location() const = 0;

  // One write transaction; Rollback is safe to call after any failure.
  virtual Result<Done> Begin() = 0;
  virtual Result<Done> Commit() = 0;
  virtual void Rollback() = 0;

  // Inside a transaction. UpsertLogger creates or updates the logger (absent fields keep their
  // values) and holds it until the end of the transaction, so stores of one logger run one after
  // the other.
  virtual Result<std::int64_t> UpsertLogger(const std::string& mac, const LoggerIdentity& identity,
                                            std::optional<std::uint8_t> deviceType) = 0;
  // True when the logger holds these bytes at the block's place and stamp, or at all when the
  // place is unknown (segment -1: an imported file).
  virtual Result<bool> HasBlock(std::int64_t loggerId, const DownloadedBlock& block,
                                const Sha256Digest& sha256) = 0;
  // zoneName: the zone whose rules gave the block's records their instants.
  virtual Result<std::int64_t> InsertBlock(std::int64_t loggerId, const DownloadedBlock& block,
                                           const Sha256Digest& sha256,
                                           const std::string& zoneName) = 0;
  // The archived records of a logger from first to last (inclusive), by time.
  virtual Result<std::vector<KeyedRecord>>
  RecordsBetween(std::int64_t loggerId, LoggerSeconds first, LoggerSeconds last) = 0;
  // New keys only (the caller has compared them).
  virtual Result<Done> InsertRecords(std::int64_t loggerId,
                                     std::span<const KeyedRecord> records) = 0;
  // Returns how many were not recorded before.
  virtual Result<std::size_t> InsertConflicts(std::int64_t loggerId,
                                              std::span<const KeyedRecord> conflicts) = 0;

  // Removing a block, inside a transaction: its raw bytes; the records (or conflicts) that name
  // it; the conflicts of a span; then deleting rows that name it, single conflicts, the block.
  virtual Result<std::vector<std::uint8_t>> BlockBytes(std::int64_t blockId) = 0;
  virtual Result<std::vector<KeyedRecord>> RowsOfBlock(KeyedTable table, std::int64_t loggerId,
                                                       std::int64_t blockId) = 0;
  virtual Result<std::vector<KeyedRecord>>
  ConflictsBetween(std::int64_t loggerId, LoggerSeconds first, LoggerSeconds last) = 0;
  virtual Result<Done> DeleteRowsOfBlock(std::int64_t loggerId, std::int64_t blockId) = 0;
  virtual Result<Done> DeleteConflicts(std::int64_t loggerId,
                                       std::span<const KeyedRecord> conflicts) = 0;
  virtual Result<Done> DeleteBlock(std::int64_t blockId) = 0;

  // Reads.
  virtual Result<std::optional<std::int64_t>> LoggerId(const std::string& mac) = 0;
  virtual Result<std::vector<ArchivedBlock>> Blocks(std::int64_t loggerId) = 0;
  // Every logger, or the one of loggerId.
  virtual Result<std::vector<LoggerSummary>> Loggers(std::optional<std::int64_t> loggerId) = 0;
  virtual Result<Done> ReadRecords(std::int64_t loggerId, const TimeRange& range,
                                   RowSink& sink) = 0;
  virtual Result<std::vector<SourceBlock>> SourceBlocks(std::int64_t loggerId,
                                                        const TimeRange& range) = 0;

  // ---- for the sync ----
  // Inside a transaction: the stored version of the block with these bytes is complete.
  virtual Result<Done> MarkBlockComplete(std::int64_t loggerId, const DownloadedBlock& block,
                                         const Sha256Digest& sha256) = 0;
  // Outside a transaction, each a transaction of its own.
  virtual Result<std::optional<std::int64_t>> SyncStop(const std::string& mac) = 0;
  virtual Result<Done> SetSyncStop(const std::string& mac,
                                   std::optional<std::int64_t> stoppedUtc) = 0;
  // The engine's lock between connections, keyed by a number; true when taken. An engine that
  // has none always takes it.
  virtual Result<bool> TryLock(std::int64_t key) = 0;
  virtual void Unlock(std::int64_t key) = 0;

  // One statement of the engine's own SQL (placeholders ?N on SQLite, $N on PostgreSQL) with its
  // parameters; row receives each row of its result. For the small tables beside the records.
  virtual Result<Done> Run(std::string_view sql, std::span<const SqlValue> parameters,
                           const std::function<void(const SqlRow&)>& row) = 0;
};

} // namespace quillon::archive
