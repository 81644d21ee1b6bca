/*
 * Opens an archive file through SQLite and serves every archive operation of the Backend interface
 * on that one connection. OpenSqliteBackend picks how the file is opened: read-write-create for
 * Store, otherwise a read-only URI, with an immutable URI as a fallback when nobody can change the
 * file. Setup then runs in order: busy timeout, table check, WAL and full sync, the hash function,
 * and migration. Each query lives in its own Statement slot that Prepared fills on first use.
 * InUse resets the slot when the call returns, so bindings and cursors never carry over between
 * calls.
 */
#include "sqlite_backend.h"

#include "row_readers.h"
#include "schema.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <map>

namespace quillon::archive {

namespace {

// Other processes (a timer's sync, the window) may hold the write lock for a store; wait for it
// rather than fail at once.
constexpr int kBusyTimeoutMs = 30'000;

// Closes with sqlite3_close_v2, which defers the real close until every statement of the
// connection is finalized, so the order of destruction cannot leave a half-closed handle.
struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// sqlite3_finalize on a null pointer is a harmless no-op, so an empty Statement slot can be
// destroyed freely.
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A prepared statement that is reset (and its bindings dropped) after each use.
class Statement {
public:
  // An empty slot: get() stays null until Prepared stores a compiled statement in it.
  Statement() = default;
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}

  sqlite3_stmt* get() const { return statement_.get(); }
  // Clearing the bindings drops the SQLITE_STATIC pointers set below, so no bound buffer is
  // referenced after the caller's data goes away.
  void Reset() {
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
  }
  void Bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_.get(), index, value); }
  // SQLITE_STATIC makes SQLite keep the caller's pointer without copying, so the text must stay
  // alive until the statement is stepped and reset.
  void Bind(int index, std::string_view text) {
    sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
  }
  void Bind(int index, const std::optional<std::string>& text) {
    if (text)
      Bind(index, std::string_view(*text));
    else
      sqlite3_bind_null(statement_.get(), index);
  }
  // Lets optional fields of any integer width bind as int64, or as NULL when empty; optional
  // strings take the non-template overload above.
  template <typename Int> void Bind(int index, const std::optional<Int>& value) {
    if (value)
      Bind(index, static_cast<std::int64_t>(*value));
    else
      sqlite3_bind_null(statement_.get(), index);
  }
  // Also SQLITE_STATIC: the bytes must outlive the step, as with text.
  void BindBlob(int index, ByteSpan bytes) {
    sqlite3_bind_blob(statement_.get(), index, bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_STATIC);
  }

  // A NULL column reads as 0 here, so callers that must tell NULL from 0 ask IsNull first.
  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_.get(), column); }
  bool IsNull(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
  }
  // Copies the text using the byte count, so embedded zero bytes survive; column_text is called
  // before column_bytes as SQLite requires, and a NULL column gives an empty string.
  std::string Text(int column) const {
    const auto* text = sqlite3_column_text(statement_.get(), column);
    return text ? std::string(
                      reinterpret_cast<const char*>(text),
                      static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)))
                : std::string();
  }
  // A view into SQLite's own buffer, valid only until the next step or reset; callers copy or
  // consume it inside the row callback.
  ByteSpan Bytes(int column) const {
    const auto* data =
        static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_.get(), column));
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column))};
  }

private:
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement_;
};

// Resets a statement when a use of it ends, however it ends.
class InUse {
public:
  // Holds only a reference; copying is deleted so each use resets the statement exactly once.
  explicit InUse(Statement& statement) : statement_(statement) {}
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;
  // Runs on every exit, including early returns after a failed step, so the next caller always
  // finds the statement reset and unbound.
  ~InUse() { statement_.Reset(); }

private:
  Statement& statement_;
};

// A model or firmware given replaces any caption an older version left in its place.
constexpr std::string_view kUpsertLoggerSql =
    "INSERT INTO loggers (mac, model_code, model_device_type, firmware_major, firmware_minor, "
    "location, interval_seconds, device_type) VALUES (?1, ?2, ?3, ?4, ?5, coalesce(?6, ''), ?7, "
    "coalesce(?8, 1)) ON CONFLICT (mac) DO UPDATE SET model_code = coalesce(?2, model_code), "
    "model_device_type = coalesce(?3, model_device_type), model_caption = CASE WHEN ?2 IS NULL "
    "THEN model_caption ELSE '' END, firmware_major = coalesce(?4, firmware_major), "
    "firmware_minor = coalesce(?5, firmware_minor), firmware_caption = CASE WHEN ?4 IS NULL THEN "
    "firmware_caption ELSE '' END, location = coalesce(?6, location), interval_seconds = "
    "coalesce(?7, interval_seconds), device_type = coalesce(?8, device_type) RETURNING id";
// A segment bound as -1 reduces the key to logger and hash; any other segment must also match
// block and stamp. For segment 3, block 7, the row must have exactly that segment, block, stamp
// and hash.
constexpr std::string_view kHasBlockSql =
    "SELECT 1 FROM blocks WHERE logger_id = ?1 AND sha256 = ?5 AND (?2 = -1 OR (segment = ?2 AND "
    "block = ?3 AND stamp = ?4))";
// Parameters 1 to 5 are the same key HasBlock and MarkBlockComplete bind, through BindBlockKey.
constexpr std::string_view kInsertBlockSql =
    "INSERT INTO blocks (logger_id, segment, block, stamp, sha256, raw, complete, downloaded_utc, "
    "utc_offset, device_type, zone_name, clock_offset) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
    "?10, ?11, ?12) RETURNING id";
// Matching no row is not an error: the step simply ends with SQLITE_DONE.
constexpr std::string_view kMarkCompleteSql =
    "UPDATE blocks SET complete = 1 WHERE logger_id = ?1 AND segment = ?2 AND block = ?3 AND "
    "stamp = ?4 AND sha256 = ?5";
constexpr std::string_view kSyncStopSql = "SELECT stopped_utc FROM sync_stops WHERE mac = ?1";
constexpr std::string_view kNoteSyncStopSql =
    "INSERT INTO sync_stops (mac, stopped_utc) VALUES (?1, ?2) ON CONFLICT (mac) DO UPDATE SET "
    "stopped_utc = ?2";
constexpr std::string_view kForgetSyncStopSql = "DELETE FROM sync_stops WHERE mac = ?1";
// The range is inclusive at both ends, and rows with the same logger time come out in fold order.
constexpr std::string_view kRecordsBetweenSql = "SELECT logger_time, raw, block_id, fold, utc_instant FROM records "
                                                "WHERE logger_id = ?1 AND logger_time BETWEEN ?2 "
                                                "AND ?3 ORDER BY logger_time, fold";
constexpr std::string_view kInsertRecordSql =
    "INSERT INTO records (logger_id, logger_time, raw, block_id, fold, utc_instant) VALUES (?1, ?2, "
    "?3, ?4, ?5, ?6)";
// A duplicate conflict is skipped silently; sqlite3_changes then reports 0 for it, so RunKeyed
// counts only new conflicts.
constexpr std::string_view kInsertConflictSql =
    "INSERT INTO conflicts (logger_id, logger_time, raw, block_id, fold, utc_instant) VALUES (?1, "
    "?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT DO NOTHING";
constexpr std::string_view kLoggerIdSql = "SELECT id FROM loggers WHERE mac = ?1";
// Repeated downloads of the same segment and block come out in download order, with id breaking
// ties.
constexpr std::string_view kBlocksSql =
    "SELECT segment, block, stamp, complete, sha256, downloaded_utc, id, device_type, zone_name, "
    "clock_offset FROM blocks "
    "WHERE logger_id = ?1 ORDER BY segment, block, downloaded_utc, id";
// One row per logger, with record range and counts, conflict count, the clock offset of the newest
// download that has one, and the newest download time. Binding NULL to ?1 lists every logger.
constexpr std::string_view kLoggersSql =
    "SELECT l.mac, l.model_code, l.model_device_type, l.firmware_major, l.firmware_minor, "
    "l.model_caption, l.firmware_caption, l.location, l.interval_seconds, l.device_type, "
    "(SELECT min(logger_time) FROM records r WHERE r.logger_id = l.id), "
    "(SELECT max(logger_time) FROM records r WHERE r.logger_id = l.id), "
    "(SELECT count(*) FROM records r WHERE r.logger_id = l.id), "
    "(SELECT count(*) FROM conflicts c WHERE c.logger_id = l.id), "
    "(SELECT clock_offset FROM blocks b WHERE b.logger_id = l.id AND clock_offset IS NOT NULL "
    "ORDER BY downloaded_utc DESC, id DESC LIMIT 1), "
    "(SELECT max(downloaded_utc) FROM blocks b WHERE b.logger_id = l.id) "
    "FROM loggers l WHERE ?1 IS NULL OR l.id = ?1 ORDER BY l.mac";
// The inner join drops any record whose block row is absent, and gives each record the UTC offset
// and device type of its source block.
constexpr std::string_view kReadRecordsSql =
    "SELECT r.logger_time, r.raw, b.utc_offset, b.device_type, r.fold, r.utc_instant FROM records r "
    "JOIN blocks b ON b.id = r.block_id WHERE r.logger_id = ?1 AND r.logger_time BETWEEN ?2 AND ?3 "
    "ORDER BY r.logger_time, r.fold";
// The blocks that supplied any record in the inclusive time range, in the same order as the block
// listing.
constexpr std::string_view kSourceBlocksSql =
    "SELECT segment, block, stamp, sha256, downloaded_utc, zone_name, clock_offset FROM blocks "
    "WHERE id IN (SELECT "
    "block_id FROM records WHERE logger_id = ?1 AND logger_time BETWEEN ?2 AND ?3) ORDER BY "
    "segment, block, downloaded_utc, id";

constexpr std::string_view kBlockBytesSql = "SELECT raw FROM blocks WHERE id = ?1";
constexpr std::string_view kRecordsOfBlockSql = "SELECT logger_time, raw, block_id, fold, utc_instant FROM records "
                                                "WHERE logger_id = ?1 AND block_id = ?2";
constexpr std::string_view kConflictsOfBlockSql = "SELECT logger_time, raw, block_id, fold, utc_instant "
                                                  "FROM conflicts WHERE logger_id = ?1 AND block_id = ?2";
constexpr std::string_view kConflictsBetweenSql =
    "SELECT logger_time, raw, block_id, fold, utc_instant FROM conflicts WHERE logger_id = ?1 AND "
    "logger_time BETWEEN ?2 AND ?3 ORDER BY logger_time, fold, block_id";
constexpr std::string_view kDeleteRecordsOfBlockSql =
    "DELETE FROM records WHERE logger_id = ?1 AND block_id = ?2";
constexpr std::string_view kDeleteConflictsOfBlockSql =
    "DELETE FROM conflicts WHERE logger_id = ?1 AND block_id = ?2";
// Keyed without block id; RunKeyed sees four parameters and binds the fold as ?4.
constexpr std::string_view kDeleteConflictSql =
    "DELETE FROM conflicts WHERE logger_id = ?1 AND logger_time = ?2 AND raw = ?3 AND fold = ?4";
constexpr std::string_view kDeleteBlockSql = "DELETE FROM blocks WHERE id = ?1";
// The ESCAPE makes the underscore literal, so only SQLite's internal tables named sqlite_... are
// left out, not user tables that merely start with "sqlite".
constexpr std::string_view kTablesSql =
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE "
    "'\\'";
// Yields 0 when schema_version has no rows.
constexpr std::string_view kVersionSql = "SELECT coalesce(max(version), 0) FROM schema_version";

// The block file hash for a migration: quillon_block_file_sha256(raw, device_type).
void BlockFileSha256Function(sqlite3_context* context, int, sqlite3_value** arguments) {
  // The blob is read before its byte count as SQLite requires; a NULL argument gives a null
  // pointer with size 0.
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_value_blob(arguments[0]));
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
  // Only the low 8 bits of the second argument reach the hash.
  const auto deviceType = static_cast<std::uint8_t>(sqlite3_value_int(arguments[1]));
  const Sha256Digest digest = BlockFileSha256(ByteSpan(data, size), deviceType);
  // SQLITE_TRANSIENT makes SQLite copy the digest, which is a local about to go out of scope.
  sqlite3_result_blob(context, digest.data(), static_cast<int>(digest.size()), SQLITE_TRANSIENT);
}

// An open end becomes the smallest or largest LoggerSeconds, so BETWEEN covers everything on that
// side. A range from 100 with no end becomes BETWEEN 100 AND the maximum.
LoggerSeconds LowBound(const TimeRange& range) {
  return range.from.value_or(std::numeric_limits<LoggerSeconds>::min());
}
LoggerSeconds HighBound(const TimeRange& range) {
  return range.to.value_or(std::numeric_limits<LoggerSeconds>::max());
}

// Owns one connection and one statement slot per query. The connection is opened without SQLite's
// mutex, so one backend must not be used by two threads at once.
class SqliteBackend final : public Backend {
public:
  SqliteBackend(std::string path, Connection db) : path_(std::move(path)), db_(std::move(db)) {}

  Engine engine() const override { return Engine::Sqlite; }
  // Masks an extended result code down to its primary code, so that, for instance, any
  // SQLITE_READONLY_ variant reads as SQLITE_READONLY.
  int ErrorCode() const { return sqlite3_errcode(db_.get()) & 0xFF; }
  const std::string& location() const override { return path_; }

  // Looks at what the file holds before anything is written to it: a file of another program
  // is left byte for byte as it was (not even switched to WAL).
  Result<std::optional<std::int64_t>> Check(Access access) {
    // Lists the user tables; CheckArchiveTables judges them and calls the callback to read the
    // stored version.
    std::vector<std::string> tables;
    Statement listing;
    if (Result<Done> done = Query(listing, kTablesSql, [](Statement&) {},
                                  [&](const Statement& row) { tables.push_back(row.Text(0)); });
        !done)
      return Failure{done.error()};
    return CheckArchiveTables(
        Engine::Sqlite, tables,
        [&]() -> Result<std::int64_t> {
          std::int64_t version = 0;
          Statement read;
          Result<Done> done = Query(read, kVersionSql, [](Statement&) {},
                                    [&](const Statement& row) { version = row.Int(0); });
          if (!done)
            return Failure{done.error()};
          return version;
        },
        access, Where());
  }

  // The busy timeout is set first so that even Check's reads wait for another process's lock
  // instead of failing.
  Result<Done> Setup(Access access) {
    sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
    if (Result<std::optional<std::int64_t>> checked = Check(access); !checked)
      return Failure{checked.error()};
    if (access == Access::Read)
      return Done{};
    // A store must survive a power cut once it has returned: the logger may overwrite its memory
    // soon after a sync. WAL keeps readers going while a store runs.
    if (Result<Done> done = Execute("PRAGMA journal_mode=WAL"); !done)
      return done;
    if (Result<Done> done = Execute("PRAGMA synchronous=FULL"); !done)
      return done;
    // Registered before Migrate because migration SQL may call this function. It is deterministic
    // and takes two arguments.
    if (sqlite3_create_function_v2(db_.get(), kBlockFileSha256Function, 2,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   BlockFileSha256Function, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
      return Fail();
    return Migrate();
  }

  // IMMEDIATE takes the write lock at BEGIN, so waiting for another writer happens there under the
  // busy timeout, not midway through a transaction.
  Result<Done> Begin() override { return Execute("BEGIN IMMEDIATE"); }
  Result<Done> Commit() override { return Execute("COMMIT"); }
  // Only rolls back while a transaction is open, since SQLite may already have ended it after an
  // error; any error from ROLLBACK itself is ignored.
  void Rollback() override {
    if (sqlite3_get_autocommit(db_.get()) == 0)
      sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }

  // RETURNING yields the id on both insert and update. Empty identity fields keep the stored
  // values; a first insert defaults location to '' and device type to 1.
  Result<std::int64_t> UpsertLogger(const std::string& mac, const LoggerIdentity& identity,
                                    std::optional<std::uint8_t> deviceType) override {
    Statement* statement = Prepared(upsertLogger_, kUpsertLoggerSql);
    if (!statement)
      return PrepareFailure();
    InUse use(*statement);
    statement->Bind(1, std::string_view(mac));
    const std::optional<LoggerModel>& model = identity.model;
    const std::optional<FirmwareVersion>& firmware = identity.firmware;
    statement->Bind(2, model ? std::optional(model->code) : std::nullopt);
    statement->Bind(3, model ? std::optional(model->deviceType) : std::nullopt);
    statement->Bind(4, firmware ? std::optional(firmware->major) : std::nullopt);
    statement->Bind(5, firmware ? std::optional(firmware->minor) : std::nullopt);
    statement->Bind(6, identity.location);
    statement->Bind(7, identity.intervalSeconds);
    statement->Bind(8, deviceType);
    // The id is read before InUse resets the statement, because the return value is evaluated
    // before the destructor runs.
    if (sqlite3_step(statement->get()) != SQLITE_ROW)
      return Fail();
    return statement->Int(0);
  }

  Result<bool> HasBlock(std::int64_t loggerId, const DownloadedBlock& block,
                        const Sha256Digest& sha256) override {
    // Any returned row means the block is already stored.
    bool found = false;
    Result<Done> done = Query(
        hasBlock_, kHasBlockSql,
        [&](Statement& statement) { BindBlockKey(statement, loggerId, block, sha256); },
        [&](const Statement&) { found = true; });
    if (!done)
      return Failure{done.error()};
    return found;
  }

  // Returns the new row id. The raw bytes, stamp and digest are bound without copying, so block
  // and sha256 must stay alive until the step.
  Result<std::int64_t> InsertBlock(std::int64_t loggerId, const DownloadedBlock& block,
                                   const Sha256Digest& sha256,
                                   const std::string& zoneName) override {
    Statement* statement = Prepared(insertBlock_, kInsertBlockSql);
    if (!statement)
      return PrepareFailure();
    InUse use(*statement);
    BindBlockKey(*statement, loggerId, block, sha256);
    statement->BindBlob(6, block.bytes);
    // Stored as 0 or 1.
    statement->Bind(7, std::int64_t{block.complete ? 1 : 0});
    statement->Bind(8, block.downloadedAtUtc);
    statement->Bind(9, std::int64_t{block.utcOffsetSeconds});
    statement->Bind(10, std::int64_t{block.deviceType});
    statement->Bind(11, std::string_view(zoneName));
    statement->Bind(12, block.clockOffsetSeconds);
    if (sqlite3_step(statement->get()) != SQLITE_ROW)
      return Fail();
    return statement->Int(0);
  }

  Result<std::vector<KeyedRecord>> RecordsBetween(std::int64_t loggerId, LoggerSeconds first,
                                                  LoggerSeconds last) override {
    std::vector<KeyedRecord> records;
    Result<Done> done = Query(
        recordsBetween_, kRecordsBetweenSql,
        [&](Statement& statement) { BindRange(statement, loggerId, first, last); },
        [&](const Statement& row) { records.push_back(ReadKeyedRecord(row)); });
    if (!done)
      return Failure{done.error()};
    return records;
  }

  // The count of inserted rows is dropped. If one insert fails, rows inserted before it stay
  // unless the caller's transaction is rolled back.
  Result<Done> InsertRecords(std::int64_t loggerId, std::span<const KeyedRecord> records) override {
    Result<std::size_t> inserted = RunKeyed(insertRecord_, kInsertRecordSql, loggerId, records);
    if (!inserted)
      return Failure{inserted.error()};
    return Done{};
  }

  // Returns only newly added conflicts; duplicates count 0.
  Result<std::size_t> InsertConflicts(std::int64_t loggerId,
                                      std::span<const KeyedRecord> conflicts) override {
    return RunKeyed(insertConflict_, kInsertConflictSql, loggerId, conflicts);
  }

  // Stays nullopt when no logger has that mac.
  Result<std::optional<std::int64_t>> LoggerId(const std::string& mac) override {
    std::optional<std::int64_t> id;
    Result<Done> done = Query(
        loggerId_, kLoggerIdSql,
        [&](Statement& statement) { statement.Bind(1, std::string_view(mac)); },
        [&](const Statement& row) { id = row.Int(0); });
    if (!done)
      return Failure{done.error()};
    return id;
  }

  Result<std::vector<ArchivedBlock>> Blocks(std::int64_t loggerId) override {
    std::vector<ArchivedBlock> blocks;
    Result<Done> done = Query(
        blocks_, kBlocksSql, [&](Statement& statement) { statement.Bind(1, loggerId); },
        [&](const Statement& row) { blocks.push_back(ReadArchivedBlock(row)); });
    if (!done)
      return Failure{done.error()};
    return blocks;
  }

  // nullopt binds NULL, which makes the query list all loggers.
  Result<std::vector<LoggerSummary>> Loggers(std::optional<std::int64_t> loggerId) override {
    std::vector<LoggerSummary> loggers;
    Result<Done> done = Query(
        loggers_, kLoggersSql, [&](Statement& statement) { statement.Bind(1, loggerId); },
        [&](const Statement& row) { loggers.push_back(ReadLoggerSummary(row)); });
    if (!done)
      return Failure{done.error()};
    return loggers;
  }

  Result<Done> ReadRecords(std::int64_t loggerId, const TimeRange& range,
                           RowSink& sink) override {
    // A record of the wrong size is skipped rather than stopping the scan. The sink still receives
    // every good row, and the call then fails.
    bool damaged = false;
    Result<Done> done = Query(
        readRecords_, kReadRecordsSql,
        [&](Statement& statement) {
          BindRange(statement, loggerId, LowBound(range), HighBound(range));
        },
        [&](const Statement& row) {
          const ByteSpan raw = row.Bytes(1);
          if (raw.size() != sizeof(RecordBytes)) {
            damaged = true;
            return;
          }
          // raw.data() points into SQLite's buffer and is valid only during this sink.Row call.
          StoredRow stored{row.Int(0), raw.data(), static_cast<std::int32_t>(row.Int(2)),
                           static_cast<std::uint8_t>(row.Int(3)),
                           static_cast<std::uint8_t>(row.Int(4)), std::nullopt};
          // The UTC instant stays nullopt when the column is NULL.
          if (!row.IsNull(5))
            stored.utc = row.Int(5);
          sink.Row(stored);
        });
    if (!done)
      return done;
    if (damaged)
      return Failure{Where() + "some stored records are damaged (not 12 bytes)"};
    return Done{};
  }

  Result<std::vector<SourceBlock>> SourceBlocks(std::int64_t loggerId,
                                                const TimeRange& range) override {
    std::vector<SourceBlock> blocks;
    Result<Done> done = Query(
        sourceBlocks_, kSourceBlocksSql,
        [&](Statement& statement) {
          BindRange(statement, loggerId, LowBound(range), HighBound(range));
        },
        [&](const Statement& row) { blocks.push_back(ReadSourceBlock(row)); });
    if (!done)
      return Failure{done.error()};
    return blocks;
  }

  // Succeeds even when no stored block matches the key.
  Result<Done> MarkBlockComplete(std::int64_t loggerId, const DownloadedBlock& block,
                                 const Sha256Digest& sha256) override {
    return Query(
        markComplete_, kMarkCompleteSql,
        [&](Statement& statement) { BindBlockKey(statement, loggerId, block, sha256); },
        [](const Statement&) {});
  }

  // nullopt when the mac has no stop recorded.
  Result<std::optional<std::int64_t>> SyncStop(const std::string& mac) override {
    std::optional<std::int64_t> stopped;
    Result<Done> done = Query(
        syncStop_, kSyncStopSql,
        [&](Statement& statement) { statement.Bind(1, std::string_view(mac)); },
        [&](const Statement& row) { stopped = row.Int(0); });
    if (!done)
      return Failure{done.error()};
    return stopped;
  }

  // A stop time upserts the row; nullopt deletes it.
  Result<Done> SetSyncStop(const std::string& mac,
                           std::optional<std::int64_t> stoppedUtc) override {
    // One statement outside a transaction is a transaction of its own.
    if (stoppedUtc)
      return Query(
          noteSyncStop_, kNoteSyncStopSql,
          [&](Statement& statement) {
            statement.Bind(1, std::string_view(mac));
            statement.Bind(2, *stoppedUtc);
          },
          [](const Statement&) {});
    return Query(
        forgetSyncStop_, kForgetSyncStopSql,
        [&](Statement& statement) { statement.Bind(1, std::string_view(mac)); },
        [](const Statement&) {});
  }

  // The lock file beside the archive keeps syncs apart; SQLite has no lock of its own to add.
  Result<bool> TryLock(std::int64_t) override { return true; }
  void Unlock(std::int64_t) override {}

  // Copies the blob before the statement is reset. A missing block id and an empty blob both yield
  // an empty vector.
  Result<std::vector<std::uint8_t>> BlockBytes(std::int64_t blockId) override {
    std::vector<std::uint8_t> bytes;
    Result<Done> done = Query(
        blockBytes_, kBlockBytesSql, [&](Statement& statement) { statement.Bind(1, blockId); },
        [&](const Statement& row) {
          const ByteSpan raw = row.Bytes(0);
          bytes.assign(raw.begin(), raw.end());
        });
    if (!done)
      return Failure{done.error()};
    return bytes;
  }

  // The slot and its SQL are chosen together; any table other than Records reads the conflicts
  // table.
  Result<std::vector<KeyedRecord>> RowsOfBlock(KeyedTable table, std::int64_t loggerId,
                                               std::int64_t blockId) override {
    std::vector<KeyedRecord> rows;
    const bool records = table == KeyedTable::Records;
    Result<Done> done = Query(
        records ? recordsOfBlock_ : conflictsOfBlock_,
        records ? kRecordsOfBlockSql : kConflictsOfBlockSql,
        [&](Statement& statement) {
          statement.Bind(1, loggerId);
          statement.Bind(2, blockId);
        },
        [&](const Statement& row) { rows.push_back(ReadKeyedRecord(row)); });
    if (!done)
      return Failure{done.error()};
    return rows;
  }

  Result<std::vector<KeyedRecord>> ConflictsBetween(std::int64_t loggerId, LoggerSeconds first,
                                                    LoggerSeconds last) override {
    std::vector<KeyedRecord> rows;
    Result<Done> done = Query(
        conflictsBetween_, kConflictsBetweenSql,
        [&](Statement& statement) { BindRange(statement, loggerId, first, last); },
        [&](const Statement& row) { rows.push_back(ReadKeyedRecord(row)); });
    if (!done)
      return Failure{done.error()};
    return rows;
  }

  // Records are deleted first. If that fails, conflicts are left untouched; there is no
  // transaction of its own, so atomicity comes from the caller.
  Result<Done> DeleteRowsOfBlock(std::int64_t loggerId, std::int64_t blockId) override {
    const auto bind = [&](Statement& statement) {
      statement.Bind(1, loggerId);
      statement.Bind(2, blockId);
    };
    if (Result<Done> done = Query(deleteRecordsOfBlock_, kDeleteRecordsOfBlockSql, bind,
                                  [](const Statement&) {});
        !done)
      return done;
    return Query(deleteConflictsOfBlock_, kDeleteConflictsOfBlockSql, bind,
                 [](const Statement&) {});
  }

  // Uses the four-parameter delete, matching each conflict by time, bytes and fold; the deleted
  // count is dropped.
  Result<Done> DeleteConflicts(std::int64_t loggerId,
                               std::span<const KeyedRecord> conflicts) override {
    Result<std::size_t> deleted =
        RunKeyed(deleteConflict_, kDeleteConflictSql, loggerId, conflicts);
    if (!deleted)
      return Failure{deleted.error()};
    return Done{};
  }

  Result<Done> DeleteBlock(std::int64_t blockId) override {
    return Query(
        deleteBlock_, kDeleteBlockSql, [&](Statement& statement) { statement.Bind(1, blockId); },
        [](const Statement&) {});
  }

  // operator[] inserts an empty slot on first use of a SQL text. Map nodes do not move, so the
  // reference stays valid. A failed prepare leaves the slot empty and is retried on the next call.
  Result<Done> Run(std::string_view sql, std::span<const SqlValue> parameters,
                   const std::function<void(const SqlRow&)>& row) override {
    Statement& slot = ranStatements_[std::string(sql)];
    return Query(
        slot, sql,
        [&](Statement& statement) {
          // SQL parameters are numbered from 1, so parameters[0] binds ?1.
          for (std::size_t i = 0; i < parameters.size(); ++i)
            BindValue(statement, static_cast<int>(i + 1), parameters[i]);
        },
        [&](const Statement& result) { row(SqlRowOf<Statement>(result)); });
  }

private:
  // Any variant alternative other than integer, text or bytes binds NULL. Text and bytes are bound
  // without copying.
  static void BindValue(Statement& statement, int index, const SqlValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value))
      statement.Bind(index, *number);
    else if (const auto* text = std::get_if<std::string_view>(&value))
      statement.Bind(index, *text);
    else if (const auto* bytes = std::get_if<ByteSpan>(&value))
      statement.BindBlob(index, *bytes);
    else
      sqlite3_bind_null(statement.get(), index);
  }

  // The shared numbering ?1 to ?5 of the block key, used by the block lookup, insert and
  // completion statements.
  static void BindBlockKey(Statement& statement, std::int64_t loggerId,
                           const DownloadedBlock& block, const Sha256Digest& sha256) {
    statement.Bind(1, loggerId);
    statement.Bind(2, std::int64_t{block.segment});
    statement.Bind(3, std::int64_t{block.block});
    statement.Bind(4, std::string_view(block.stamp));
    statement.BindBlob(5, sha256);
  }

  static void BindRange(Statement& statement, std::int64_t loggerId, LoggerSeconds first,
                        LoggerSeconds last) {
    statement.Bind(1, loggerId);
    statement.Bind(2, first);
    statement.Bind(3, last);
  }

  // Runs a prepared query: bind(statement) sets its parameters, read(row) takes each row.
  template <typename Bind, typename Read>
  Result<Done> Query(Statement& slot, std::string_view sql, Bind&& bind, Read&& read) {
    // A failed prepare leaves the slot empty, so a later call tries again.
    Statement* statement = Prepared(slot, sql);
    if (!statement)
      return PrepareFailure();
    InUse use(*statement);
    bind(*statement);
    int step;
    // read gets a const Statement, so a row callback can read columns but not rebind or reset.
    while ((step = sqlite3_step(statement->get())) == SQLITE_ROW)
      read(static_cast<const Statement&>(*statement));
    // Anything but SQLITE_DONE fails, including SQLITE_BUSY after the timeout. The message is
    // taken before InUse resets the statement.
    if (step != SQLITE_DONE)
      return Fail();
    return Done{};
  }

  // Runs a statement on (logger, time, bytes[, block]) per record; returns the rows it changed.
  Result<std::size_t> RunKeyed(Statement& slot, std::string_view sql, std::int64_t loggerId,
                                  std::span<const KeyedRecord> records) {
    Statement* statement = Prepared(slot, sql);
    if (!statement)
      return PrepareFailure();
    InUse use(*statement);
    // The logger id is bound once. The plain sqlite3_reset at the end of each record keeps
    // bindings, unlike Statement::Reset.
    statement->Bind(1, loggerId);
    std::size_t added = 0;
    for (const KeyedRecord& record : records) {
      statement->Bind(2, record.time);
      statement->BindBlob(3, record.bytes);
      // The parameter count tells the statement's layout. Four means the conflict delete, with the
      // fold as ?4. Six means the record or conflict insert, with block id, fold and UTC instant
      // as ?4 to ?6.
      const int parameters = sqlite3_bind_parameter_count(statement->get());
      if (parameters == 4)
        statement->Bind(4, std::int64_t{record.fold});
      if (parameters >= 6) {
        statement->Bind(4, record.blockId);
        statement->Bind(5, std::int64_t{record.fold});
        statement->Bind(6, record.utc);
      }
      if (sqlite3_step(statement->get()) != SQLITE_DONE)
        return Fail();
      // sqlite3_changes counts rows changed by this statement's last step: 1 for an insert, 0 for
      // a skipped duplicate, and possibly more than 1 for a delete.
      added += static_cast<std::size_t>(sqlite3_changes(db_.get()));
      sqlite3_reset(statement->get());
    }
    return added;
  }

  std::string Where() const { return "archive " + path_ + ": "; }

  // Uses the connection's latest error message, so it must be called before anything else touches
  // the connection.
  Failure Fail() const { return Failure{Where() + sqlite3_errmsg(db_.get())}; }
  // Same as Fail: a failed prepare leaves its message on the connection.
  Failure PrepareFailure() const { return Fail(); }

  // sqlite3_exec may run several semicolon-separated statements. Its message is allocated by
  // SQLite and freed here; the connection's message is the fallback when there is none.
  Result<Done> Execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
      Failure failure{Where() + (message ? message : sqlite3_errmsg(db_.get()))};
      sqlite3_free(message);
      return failure;
    }
    return Done{};
  }

  // Prepares a slot once and reuses it. PERSISTENT tells SQLite the statement lives long. The
  // explicit size means the SQL need not be zero-terminated.
  Statement* Prepared(Statement& slot, std::string_view sql) {
    if (slot.get() == nullptr) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        return nullptr;
      slot = Statement(statement);
    }
    return &slot;
  }

  // Every failure after BEGIN rolls back, including a failed COMMIT, so no half-migrated schema is
  // left open.
  Result<Done> Migrate() {
    if (Result<Done> begun = Begin(); !begun)
      return begun;
    Result<Done> migrated = MigrateInTransaction();
    if (!migrated) {
      Rollback();
      return migrated;
    }
    if (Result<Done> committed = Commit(); !committed) {
      Rollback();
      return committed;
    }
    return Done{};
  }

  Result<Done> MigrateInTransaction() {
    // Again inside the transaction: another program may have written the file meanwhile.
    if (Result<std::optional<std::int64_t>> checked = Check(Access::Store); !checked)
      return Failure{checked.error()};
    if (Result<Done> done = Execute(kCreateVersionTableSql); !done)
      return done;
    if (Result<Done> done = Execute(kFirstVersionRowSql); !done)
      return done;
    // A local statement, finalized when this function returns.
    Statement read;
    if (!Prepared(read, kReadVersionSql))
      return PrepareFailure();
    // The version query must yield a row; an empty result is treated as an error.
    if (sqlite3_step(read.get()) != SQLITE_ROW)
      return Fail();
    // Done with the read before migrating: SQLite drops no table while a statement is running.
    const std::int64_t stored = read.Int(0);
    sqlite3_reset(read.get());
    return MigrateForward(Engine::Sqlite, stored, Where(),
                          [&](const std::string& sql) { return Execute(sql.c_str()); }, *this);
  }

  // Declared before the statement slots, so it is destroyed after them, and every statement is
  // finalized before the connection closes.
  std::string path_;
  Connection db_;
  // One slot per fixed query, each prepared on first use by Prepared.
  Statement upsertLogger_, hasBlock_, insertBlock_, recordsBetween_, insertRecord_, insertConflict_,
      loggerId_, blocks_, loggers_, readRecords_, sourceBlocks_,
      markComplete_, syncStop_, noteSyncStop_, forgetSyncStop_, blockBytes_, recordsOfBlock_,
      conflictsOfBlock_, conflictsBetween_, deleteRecordsOfBlock_, deleteConflictsOfBlock_,
      deleteConflict_, deleteBlock_;
  // Statements run through Run, prepared once each.
  std::map<std::string, Statement, std::less<>> ranStatements_;
};

} // namespace

namespace {

// "file:" URI of a path, for the open flags only a URI carries.
std::string FileUri(const std::string& path, std::string_view parameter) {
  // Percent-encodes every byte except letters, digits and /-._~, so characters such as '?', '#'
  // and '%' in a path cannot be read as URI syntax. "my archive.db" with "mode=ro" becomes
  // "file:my%20archive.db?mode=ro".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::string_view("/-._~").find(c) != std::string_view::npos) {
      uri += c;
    } else {
      uri += '%';
      // The high four bits give the first hex digit, the low four the second.
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0x0F];
    }
  }
  return uri + "?" + std::string(parameter);
}

// True when no one can change the file: neither it nor its folder has any write permission, and
// no write-ahead log holds changes not yet in it. Only then may it be read as immutable, without
// the shared memory file that a reader of a WAL archive otherwise needs beside it.
bool NobodyCanWrite(const std::string& path) {
  // A bare file name is judged against the current folder.
  const std::filesystem::path file(path);
  const std::filesystem::path folder =
      file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  struct stat fileInfo {};
  struct stat folderInfo {};
  struct stat walInfo {};
  // If either stat fails, the file cannot be shown to be unwritable, so the answer is false.
  if (stat(path.c_str(), &fileInfo) != 0 || stat(folder.c_str(), &folderInfo) != 0)
    return false;
  constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  // A missing or empty -wal file means no pending changes.
  const bool walHoldsChanges = stat((path + "-wal").c_str(), &walInfo) == 0 && walInfo.st_size > 0;
  return (fileInfo.st_mode & kAnyWrite) == 0 && (folderInfo.st_mode & kAnyWrite) == 0 &&
         !walHoldsChanges;
}

// errorCode receives SQLite's primary result code of a failure.
Result<std::unique_ptr<Backend>> OpenConnection(const std::string& path, const std::string& name,
                                                int flags, Access access, int& errorCode) {
  // SQLite usually returns a handle even when opening fails. Wrapping it at once ensures that
  // handle is closed.
  sqlite3* raw = nullptr;
  // NOMUTEX opens the connection in multi-thread mode: no locking within SQLite, so it must not be
  // shared between threads.
  errorCode = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection db(raw);
  if (errorCode != SQLITE_OK)
    return Failure{"archive " + path + ": " +
                   (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(errorCode))};
  auto backend = std::make_unique<SqliteBackend>(path, std::move(db));
  if (Result<Done> ready = backend->Setup(access); !ready) {
    // The primary code of the failed setup step lets OpenSqliteBackend decide whether to retry
    // with another URI.
    errorCode = backend->ErrorCode();
    return Failure{ready.error()};
  }
  return std::unique_ptr<Backend>(std::move(backend));
}

} // namespace

// Store opens the path directly, creating the file if absent. Any other access never creates
// anything and first checks that the path is an existing, readable regular file.
Result<std::unique_ptr<Backend>> OpenSqliteBackend(const std::string& path, Access access) {
  int errorCode = SQLITE_OK;
  if (access == Access::Store)
    return OpenConnection(path, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, access,
                          errorCode);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    return Failure{"archive " + path + ": there is no archive there (" + std::strerror(errno) +
                   "; nothing was created)"};
  if (!S_ISREG(info.st_mode))
    return Failure{"archive " + path + ": not a file"};
  if (::access(path.c_str(), R_OK) != 0)
    return Failure{"archive " + path + ": cannot be read (" + std::strerror(errno) + ")"};
  constexpr int kReadFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  Result<std::unique_ptr<Backend>> reader =
      OpenConnection(path, FileUri(path, "mode=ro"), kReadFlags, access, errorCode);
  // Success, or any failure other than READONLY or CANTOPEN, is final. Those two are how a
  // reader's missing shared memory file shows up.
  if (reader || (errorCode != SQLITE_READONLY && errorCode != SQLITE_CANTOPEN))
    return reader;
  // A reader of a WAL archive shares a memory file (archive-shm) with any writer; where it cannot
  // create one (the folder is not ours to write), only an archive that nobody can change may be
  // read without it.
  if (NobodyCanWrite(path))
    return OpenConnection(path, FileUri(path, "immutable=1"), kReadFlags, access, errorCode);
  return Failure{"archive " + path +
                 ": cannot be read safely from here: its folder does not let you create the "
                 "shared memory file a reader needs beside it while another program may write to "
                 "it; read a copy, or ask its owner for write access to the folder"};
}

} // namespace quillon::archive
