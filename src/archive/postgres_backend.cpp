/*
 * Implements the archive's Backend on a PostgreSQL server through libpq. Each call collects its
 * parameters in Parameters, runs one statement through Exec and reads rows through Row. Exec
 * connects again after a lost connection when no transaction is open. A failure becomes a message
 * prefixed with the masked location and cleared of the password. Bulk records go in and out as
 * binary COPY streams built and parsed here. Opening connects with a time-out, then Setup either
 * checks a read-only archive or migrates the schema inside one transaction held by an advisory
 * lock.
 */
#include "postgres_backend.h"

#include "row_readers.h"
#include "schema.h"

#include <libpq-fe.h>

#include <array>
#include <cstring>
#include <limits>

namespace quillon::archive {

namespace {

// Parameters and results travel in binary: no number is ever formatted or parsed as text.
constexpr int kBinary = 1;
// These are the server's built-in type identifiers for bigint, text and bytea. Giving them fixes
// each parameter's type instead of leaving the server to infer it.
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;
constexpr Oid kByteaOid = 17;
// Bulk rows are handed to the server a megabyte at a time.
constexpr std::size_t kCopyChunk = 1 << 20;
// This is a string because libpq takes connection settings as text.
constexpr const char* kConnectTimeoutSeconds = "10";

// These deleters release connections and results on every return path.
struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, ResultClearer>;

// Reads width big-endian bytes, as binary results and COPY fields carry them. A 2-byte 0xFFFF
// reads as -1, and so does a 4-byte 0xFFFFFFFF; that is how the COPY trailer and a null field are
// recognised.
std::int64_t ReadInt(const char* bytes, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i)
    value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
  // Sign-extend a narrower field.
  if (width < 8 && (value >> (8 * width - 1)) != 0)
    value |= ~std::uint64_t{0} << (8 * width);
  return static_cast<std::int64_t>(value);
}

// Writes the low width bytes of value, most significant first; AppendInt(out, 6, 2) appends the
// bytes 0x00 and 0x06.
void AppendInt(std::string& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = width; i-- > 0;)
    out += static_cast<char>(value >> (8 * i));
}

// One bound parameter: an 8-byte integer, a text, raw bytes, or null.
class Parameters {
public:
  Parameters& Int(std::int64_t value) {
    std::string bytes;
    AppendInt(bytes, static_cast<std::uint64_t>(value), 8);
    return Add(kInt8Oid, std::move(bytes), kBinary);
  }
  // Text goes in text format (0), which for a text value is just its bytes.
  Parameters& Text(std::string_view text) { return Add(kTextOid, std::string(text), 0); }
  Parameters& Bytes(ByteSpan bytes) {
    return Add(kByteaOid, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
               kBinary);
  }
  Parameters& OptionalText(const std::optional<std::string>& text) {
    // An absent value still takes a place, as a typed null, so each later parameter keeps its $n.
    return text ? Text(*text) : Null(kTextOid);
  }
  template <typename Number> Parameters& OptionalInt(const std::optional<Number>& value) {
    return value ? Int(static_cast<std::int64_t>(*value)) : Null(kInt8Oid);
  }
  // A null keeps an empty string in values_ so the four vectors stay aligned, and Values passes a
  // null pointer for it.
  Parameters& Null(Oid type) {
    types_.push_back(type);
    values_.emplace_back();
    nulls_.push_back(true);
    formats_.push_back(0);
    return *this;
  }

  int count() const { return static_cast<int>(values_.size()); }
  const Oid* types() const { return types_.data(); }
  // The pointers point into values_ and stay valid only while this object lives unchanged, so they
  // are built just before each call.
  std::vector<const char*> Values() const {
    std::vector<const char*> pointers;
    for (std::size_t i = 0; i < values_.size(); ++i)
      pointers.push_back(nulls_[i] ? nullptr : values_[i].data());
    return pointers;
  }
  // libpq reads lengths only for binary values; text values are read up to their terminating null,
  // which std::string::data() provides.
  std::vector<int> Lengths() const {
    std::vector<int> lengths;
    for (const std::string& value : values_)
      lengths.push_back(static_cast<int>(value.size()));
    return lengths;
  }
  const int* formats() const { return formats_.data(); }

private:
  Parameters& Add(Oid type, std::string bytes, int format) {
    types_.push_back(type);
    values_.push_back(std::move(bytes));
    nulls_.push_back(false);
    formats_.push_back(format);
    return *this;
  }
  // These are parallel vectors: index i describes parameter $i+1 in its type, bytes, null flag and
  // format.
  std::vector<Oid> types_;
  std::vector<std::string> values_;
  std::vector<bool> nulls_;
  std::vector<int> formats_;
};

// A row of a binary result.
class Row {
public:
  // A view of one row; it must not outlive the PGresult it points into.
  Row(const PGresult* result, int row) : result_(result), row_(row) {}
  bool IsNull(int column) const { return PQgetisnull(result_, row_, column) != 0; }
  // Reads whatever width the column has, sign-extended, so an integer (4 bytes) and a bigint (8
  // bytes) both come back as int64.
  std::int64_t Int(int column) const {
    return ReadInt(PQgetvalue(result_, row_, column),
                   static_cast<std::size_t>(PQgetlength(result_, row_, column)));
  }
  std::string Text(int column) const {
    return std::string(PQgetvalue(result_, row_, column),
                       static_cast<std::size_t>(PQgetlength(result_, row_, column)));
  }
  // The span points into the result and is valid only while the result lives; BlockBytes copies it
  // out.
  ByteSpan Bytes(int column) const {
    return {reinterpret_cast<const std::uint8_t*>(PQgetvalue(result_, row_, column)),
            static_cast<std::size_t>(PQgetlength(result_, row_, column))};
  }

private:
  const PGresult* result_;
  int row_;
};

// The binary COPY stream: a signature, flags and an empty extension, then the tuples.
constexpr std::string_view kCopySignature{"PGCOPY\n\377\r\n\0", 11};
// The header is the signature plus two 4-byte words, the flags and the extension length, 19 bytes
// in all.
constexpr std::size_t kCopyHeaderSize = kCopySignature.size() + 8;

// Writes flags 0 and an extension of length 0.
void AppendCopyHeader(std::string& out) {
  out += kCopySignature;
  AppendInt(out, 0, 4);
  AppendInt(out, 0, 4);
}

// Writes one tuple in the column order of both COPY statements: a field count of 6, then each
// field as a 4-byte length and its bytes. The fields are the logger id, the time, the raw bytes,
// the block id, the fold (4 bytes, an INTEGER) and the UTC instant, or a length of -1 for a null
// instant.
void AppendKeyedTuple(std::string& out, std::int64_t loggerId, const KeyedRecord& record) {
  AppendInt(out, 6, 2);
  AppendInt(out, 8, 4);
  AppendInt(out, static_cast<std::uint64_t>(loggerId), 8);
  AppendInt(out, 8, 4);
  AppendInt(out, static_cast<std::uint64_t>(record.time), 8);
  AppendInt(out, record.bytes.size(), 4);
  out.append(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size());
  AppendInt(out, 8, 4);
  AppendInt(out, static_cast<std::uint64_t>(record.blockId), 8);
  AppendInt(out, 4, 4);
  AppendInt(out, record.fold, 4);
  if (record.utc) {
    AppendInt(out, 8, 4);
    AppendInt(out, static_cast<std::uint64_t>(*record.utc), 8);
  } else {
    AppendInt(out, 0xFFFFFFFF, 4); // null
  }
}

// A model or firmware given replaces any caption an older version left in its place.
constexpr const char* kUpsertLoggerSql =
    "INSERT INTO loggers (mac, model_code, model_device_type, firmware_major, firmware_minor, "
    "location, interval_seconds, device_type) VALUES ($1, $2, $3, $4, $5, coalesce($6, ''), $7, "
    "coalesce($8, 1)) ON CONFLICT (mac) DO UPDATE SET model_code = coalesce($2, "
    "loggers.model_code), model_device_type = coalesce($3, loggers.model_device_type), "
    "model_caption = CASE WHEN $2::bigint IS NULL THEN loggers.model_caption ELSE '' END, "
    "firmware_major = coalesce($4, loggers.firmware_major), firmware_minor = coalesce($5, "
    "loggers.firmware_minor), firmware_caption = CASE WHEN $4::bigint IS NULL THEN "
    "loggers.firmware_caption ELSE '' END, location = coalesce($6, loggers.location), "
    "interval_seconds = coalesce($7, loggers.interval_seconds), "
    "device_type = coalesce($8::integer, loggers.device_type) RETURNING id";
// When the segment parameter is -1, any block of the logger with the same SHA-256 counts;
// otherwise segment, block and stamp must match as well.
constexpr const char* kHasBlockSql =
    "SELECT 1 FROM blocks WHERE logger_id = $1 AND sha256 = $5 AND ($2 = -1 OR (segment = $2 AND "
    "block = $3 AND stamp = $4))";
constexpr const char* kInsertBlockSql =
    "INSERT INTO blocks (logger_id, segment, block, stamp, sha256, raw, complete, downloaded_utc, "
    "utc_offset, device_type, zone_name, clock_offset) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
    "$10, $11, $12) RETURNING id";
// Only the block with exactly this key and hash is marked; when no row matches, nothing changes
// and no failure is reported.
constexpr const char* kMarkCompleteSql =
    "UPDATE blocks SET complete = 1 WHERE logger_id = $1 AND segment = $2 AND block = $3 AND "
    "stamp = $4 AND sha256 = $5";
constexpr const char* kSyncStopSql = "SELECT stopped_utc FROM sync_stops WHERE mac = $1";
// Keeps one row per MAC, and noting a new stop replaces the earlier one.
constexpr const char* kNoteSyncStopSql =
    "INSERT INTO sync_stops (mac, stopped_utc) VALUES ($1, $2) ON CONFLICT (mac) DO UPDATE SET "
    "stopped_utc = excluded.stopped_utc";
constexpr const char* kForgetSyncStopSql = "DELETE FROM sync_stops WHERE mac = $1";
// The boolean is turned into a bigint so SingleInt can read it as 1 or 0.
constexpr const char* kTryLockSql =
    "SELECT CASE WHEN pg_try_advisory_lock($1) THEN 1::bigint ELSE 0::bigint END";
// Rows with the same logger time come in fold order.
constexpr const char* kRecordsBetweenSql =
    "SELECT logger_time, raw, block_id, fold::bigint, utc_instant FROM records WHERE logger_id = $1 "
    "AND logger_time BETWEEN $2 AND $3 ORDER BY logger_time, fold";
constexpr const char* kLoggerIdSql = "SELECT id FROM loggers WHERE mac = $1";
// The casts give these columns one binary width. Repeated downloads of the same block come oldest
// first, with id breaking a tie.
constexpr const char* kBlocksSql =
    "SELECT segment::bigint, block::bigint, stamp, complete::bigint, sha256, downloaded_utc, id, "
    "device_type::bigint, zone_name, clock_offset FROM blocks WHERE logger_id = $1 ORDER BY "
    "segment, block, "
    "downloaded_utc, id";
// Returns one row per logger, by MAC. Each row has the logger's identity, its first and last
// record times and record count (null times and 0 for a logger without records) and its number of
// conflicts. It also has the clock offset of its latest download that has one and its latest
// download time. A null $1 selects every logger.
constexpr const char* kLoggersSql =
    "SELECT l.mac, l.model_code::bigint, l.model_device_type::bigint, l.firmware_major::bigint, "
    "l.firmware_minor::bigint, l.model_caption, l.firmware_caption, l.location, "
    "l.interval_seconds, l.device_type::bigint, "
    "s.first, s.last, s.count, (SELECT count(*) FROM conflicts c WHERE c.logger_id = l.id), "
    "(SELECT clock_offset FROM blocks b WHERE b.logger_id = l.id AND clock_offset IS NOT NULL "
    "ORDER BY downloaded_utc DESC, id DESC LIMIT 1), "
    "(SELECT max(downloaded_utc) FROM blocks b WHERE b.logger_id = l.id) "
    "FROM loggers l CROSS JOIN LATERAL (SELECT min(logger_time) AS first, max(logger_time) AS "
    "last, count(*) AS count FROM records r WHERE r.logger_id = l.id) s "
    "WHERE $1::bigint IS NULL OR l.id = $1 ORDER BY l.mac";
// Each block that holds a record in the range appears once, however many of its records fall in
// the range.
constexpr const char* kSourceBlocksSql =
    "SELECT segment::bigint, block::bigint, stamp, sha256, downloaded_utc, zone_name, clock_offset "
    "FROM blocks WHERE id IN "
    "(SELECT block_id FROM records WHERE logger_id = $1 AND logger_time BETWEEN $2 AND $3) "
    "ORDER BY segment, block, downloaded_utc, id";
constexpr const char* kBlockBytesSql = "SELECT raw FROM blocks WHERE id = $1";
constexpr const char* kRecordsOfBlockSql =
    "SELECT logger_time, raw, block_id, fold::bigint, utc_instant FROM records WHERE logger_id = $1 "
    "AND block_id = $2";
constexpr const char* kConflictsOfBlockSql =
    "SELECT logger_time, raw, block_id, fold::bigint, utc_instant FROM conflicts WHERE logger_id = "
    "$1 AND block_id = $2";
constexpr const char* kConflictsBetweenSql =
    "SELECT logger_time, raw, block_id, fold::bigint, utc_instant FROM conflicts WHERE logger_id = "
    "$1 AND logger_time BETWEEN $2 AND $3 ORDER BY logger_time, fold, block_id";
constexpr const char* kDeleteRecordsOfBlockSql =
    "DELETE FROM records WHERE logger_id = $1 AND block_id = $2";
constexpr const char* kDeleteConflictsOfBlockSql =
    "DELETE FROM conflicts WHERE logger_id = $1 AND block_id = $2";
constexpr const char* kDeleteConflictSql =
    "DELETE FROM conflicts WHERE logger_id = $1 AND logger_time = $2 AND raw = $3 AND fold = $4";
constexpr const char* kDeleteBlockSql = "DELETE FROM blocks WHERE id = $1";
// Counts only ordinary tables of the schema searched first; views and other schemas are left out.
constexpr const char* kTablesSql =
    "SELECT table_name::text FROM information_schema.tables WHERE table_schema = current_schema() "
    "AND table_type = 'BASE TABLE'";
// Gives 0 when schema_version has no row.
constexpr const char* kVersionSql = "SELECT coalesce(max(version), 0)::bigint FROM schema_version";
// The temporary table lives only on this connection, and ON COMMIT DELETE ROWS empties it at each
// commit. IF NOT EXISTS lets later batches on the same connection reuse it.
constexpr const char* kConflictBatchSql =
    "CREATE TEMPORARY TABLE IF NOT EXISTS conflict_batch (logger_id BIGINT, logger_time BIGINT, "
    "raw BYTEA, block_id BIGINT, fold INTEGER, utc_instant BIGINT) ON COMMIT DELETE ROWS";

class PostgresBackend final : public Backend {
public:
  // where_ is built once, with the password masked, and prefixes every failure message.
  PostgresBackend(std::string uri, PGconn* connection)
      : uri_(std::move(uri)), where_("archive " + LocationForMessages(uri_) + ": "),
        connection_(connection) {}

  Engine engine() const override { return Engine::Postgres; }
  const std::string& location() const override { return uri_; }

  // Reading only checks the tables and version. Storing migrates inside one transaction, which is
  // rolled back on failure, so a half-built schema is not committed.
  Result<Done> Setup(Access access) {
    access_ = access;
    if (Result<Done> done = SessionSettings(); !done)
      return done;
    if (access == Access::Read) {
      Result<std::optional<std::int64_t>> checked = Check(Access::Read);
      if (!checked)
        return Failure{checked.error()};
      return Done{};
    }
    if (Result<Done> begun = Begin(); !begun)
      return begun;
    Result<Done> migrated = MigrateInTransaction();
    if (!migrated) {
      Rollback();
      return migrated;
    }
    return Commit();
  }

  Result<Done> Begin() override {
    Result<Done> begun = Command("BEGIN");
    // inTransaction_ stops Exec from reconnecting and repeating statements while a transaction is
    // open.
    inTransaction_ = begun.ok();
    return begun;
  }

  Result<Done> Commit() override {
    inTransaction_ = false;
    PgResult result(PQexec(connection_.get(), "COMMIT"));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
      return Fail();
    // A transaction that failed earlier ends in ROLLBACK even when asked to commit.
    if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
      return Failure{where_ + "the transaction was rolled back"};
    return Done{};
  }

  // ROLLBACK is sent only when the connection is up and a transaction is open, failed or not; its
  // outcome is not reported.
  void Rollback() override {
    inTransaction_ = false;
    if (PQstatus(connection_.get()) == CONNECTION_OK &&
        PQtransactionStatus(connection_.get()) != PQTRANS_IDLE)
      PgResult(PQexec(connection_.get(), "ROLLBACK"));
  }

  Result<std::int64_t> UpsertLogger(const std::string& mac, const LoggerIdentity& identity,
                                    std::optional<std::uint8_t> deviceType) override {
    Parameters p;
    // The parameters follow the order $1..$8 of kUpsertLoggerSql. An absent model or firmware
    // passes nulls, for which the coalesce keeps the stored values.
    p.Text(mac)
        .OptionalInt(identity.model ? std::optional(identity.model->code) : std::nullopt)
        .OptionalInt(identity.model ? std::optional(identity.model->deviceType) : std::nullopt)
        .OptionalInt(identity.firmware ? std::optional(identity.firmware->major) : std::nullopt)
        .OptionalInt(identity.firmware ? std::optional(identity.firmware->minor) : std::nullopt)
        .OptionalText(identity.location)
        .OptionalInt(identity.intervalSeconds)
        .OptionalInt(deviceType);
    // RETURNING gives the id both when the row is inserted and when it is updated.
    return SingleInt(kUpsertLoggerSql, p);
  }

  Result<bool> HasBlock(std::int64_t loggerId, const DownloadedBlock& block,
                        const Sha256Digest& sha256) override {
    Parameters p;
    BlockKey(p, loggerId, block, sha256);
    // Any returned row means the block is stored; its content is not read.
    bool found = false;
    Result<Done> done = Query(kHasBlockSql, p, [&](const Row&) { found = true; });
    if (!done)
      return Failure{done.error()};
    return found;
  }

  Result<std::int64_t> InsertBlock(std::int64_t loggerId, const DownloadedBlock& block,
                                   const Sha256Digest& sha256,
                                   const std::string& zoneName) override {
    Parameters p;
    // BlockKey fills $1..$5, and these follow as $6..$12 in the column order of kInsertBlockSql.
    BlockKey(p, loggerId, block, sha256);
    p.Bytes(block.bytes)
        .Int(block.complete ? 1 : 0)
        .Int(block.downloadedAtUtc)
        .Int(block.utcOffsetSeconds)
        .Int(block.deviceType)
        .Text(zoneName)
        .OptionalInt(block.clockOffsetSeconds);
    return SingleInt(kInsertBlockSql, p);
  }

  Result<std::vector<KeyedRecord>> RecordsBetween(std::int64_t loggerId, LoggerSeconds first,
                                                  LoggerSeconds last) override {
    Parameters p;
    p.Int(loggerId).Int(first).Int(last);
    std::vector<KeyedRecord> records;
    Result<Done> done = Query(kRecordsBetweenSql, p,
                              [&](const Row& row) { records.push_back(ReadKeyedRecord(row)); });
    if (!done)
      return Failure{done.error()};
    return records;
  }

  Result<Done> InsertRecords(std::int64_t loggerId, std::span<const KeyedRecord> records) override {
    return CopyIn("COPY records (logger_id, logger_time, raw, block_id, fold, utc_instant) FROM STDIN "
                  "(FORMAT binary)",
                  loggerId, records);
  }

  Result<std::size_t> InsertConflicts(std::int64_t loggerId,
                                      std::span<const KeyedRecord> conflicts) override {
    // With no conflicts, no batch table is touched and 0 is returned.
    if (conflicts.empty())
      return std::size_t{0};
    if (Result<Done> done = Command(kConflictBatchSql); !done)
      return Failure{done.error()};
    if (Result<Done> done =
            CopyIn("COPY conflict_batch FROM STDIN (FORMAT binary)", loggerId, conflicts);
        !done)
      return Failure{done.error()};
    // ON CONFLICT DO NOTHING skips conflicts already stored. The command's row count (the "3" of
    // "INSERT 0 3") is the number actually added.
    PgResult result(
        PQexec(connection_.get(),
               "INSERT INTO conflicts SELECT * FROM conflict_batch ON CONFLICT DO NOTHING"));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
      return Fail();
    return static_cast<std::size_t>(std::strtoull(PQcmdTuples(result.get()), nullptr, 10));
  }

  Result<std::optional<std::int64_t>> LoggerId(const std::string& mac) override {
    Parameters p;
    p.Text(mac);
    std::optional<std::int64_t> id;
    // Gives at most one row, since mac is the upsert's conflict key; the id stays absent for a MAC
    // never stored.
    Result<Done> done = Query(kLoggerIdSql, p, [&](const Row& row) { id = row.Int(0); });
    if (!done)
      return Failure{done.error()};
    return id;
  }

  Result<std::vector<ArchivedBlock>> Blocks(std::int64_t loggerId) override {
    Parameters p;
    p.Int(loggerId);
    std::vector<ArchivedBlock> blocks;
    Result<Done> done =
        Query(kBlocksSql, p, [&](const Row& row) { blocks.push_back(ReadArchivedBlock(row)); });
    if (!done)
      return Failure{done.error()};
    return blocks;
  }

  Result<std::vector<LoggerSummary>> Loggers(std::optional<std::int64_t> loggerId) override {
    Parameters p;
    // An absent id passes a null, which lists every logger.
    p.OptionalInt(loggerId);
    std::vector<LoggerSummary> loggers;
    Result<Done> done =
        Query(kLoggersSql, p, [&](const Row& row) { loggers.push_back(ReadLoggerSummary(row)); });
    if (!done)
      return Failure{done.error()};
    return loggers;
  }

  // Streams the rows with a binary COPY, so a range of millions of records never sits whole in
  // the client library's memory.
  Result<Done> ReadRecords(std::int64_t loggerId, const TimeRange& range,
                           RowSink& sink) override {
    // Typed literals: a bare -9223372036854775808 would be read as a numeric and lose the index.
    const auto literal = [](std::int64_t value) {
      return "'" + std::to_string(value) + "'::bigint";
    };
    // Open ends become the int64 limits, so a range with neither end reads all of the logger's
    // records.
    const std::string bounds =
        literal(loggerId) + " AND r.logger_time BETWEEN " +
        literal(range.from.value_or(std::numeric_limits<LoggerSeconds>::min())) + " AND " +
        literal(range.to.value_or(std::numeric_limits<LoggerSeconds>::max()));
    const std::string sql = "COPY (SELECT r.logger_time, r.raw, b.utc_offset::bigint, "
                            "b.device_type::bigint, r.fold::bigint, r.utc_instant FROM records r "
                            "JOIN blocks b ON b.id = r.block_id WHERE r.logger_id = " +
                            bounds +
                            " ORDER BY r.logger_time, r.fold) TO STDOUT (FORMAT binary)";
    // This runs directly rather than through Exec, so a lost connection is not reconnected here
    // and shows as a failure.
    PgResult started(PQexec(connection_.get(), sql.c_str()));
    if (PQresultStatus(started.get()) != PGRES_COPY_OUT)
      return Fail();
    bool damaged = false;
    bool header = true;
    for (;;) {
      char* buffer = nullptr;
      // This is a blocking read: each call gives one COPY row, and a negative length ends the
      // stream, whose outcome is then taken from PQgetResult.
      const int length = PQgetCopyData(connection_.get(), &buffer, 0);
      if (length < 0)
        break;
      const char* at = buffer;
      const char* end = buffer + length;
      // The header is skipped once, at the start of the first buffer.
      if (header) {
        at += kCopyHeaderSize;
        header = false;
      }
      // A bad tuple does not stop the loop: the stream is read to its end so the connection stays
      // usable, and the damage is reported afterwards.
      damaged |= !ReadCopyTuple(at, end, sink);
      PQfreemem(buffer);
    }
    // This is the COPY's own result, and anything but success means the server reported an error.
    PgResult finished(PQgetResult(connection_.get()));
    if (PQresultStatus(finished.get()) != PGRES_COMMAND_OK)
      return Fail();
    // Remaining results are read and dropped, so the connection is ready for the next statement.
    while (PgResult(PQgetResult(connection_.get())))
      ;
    if (damaged)
      return Failure{where_ + "some stored records are damaged (not 12 bytes)"};
    return Done{};
  }

  Result<std::vector<SourceBlock>> SourceBlocks(std::int64_t loggerId,
                                                const TimeRange& range) override {
    // Uses the same open-end limits as ReadRecords, passed here as parameters.
    Parameters p;
    p.Int(loggerId)
        .Int(range.from.value_or(std::numeric_limits<LoggerSeconds>::min()))
        .Int(range.to.value_or(std::numeric_limits<LoggerSeconds>::max()));
    std::vector<SourceBlock> blocks;
    Result<Done> done =
        Query(kSourceBlocksSql, p, [&](const Row& row) { blocks.push_back(ReadSourceBlock(row)); });
    if (!done)
      return Failure{done.error()};
    return blocks;
  }

  Result<Done> MarkBlockComplete(std::int64_t loggerId, const DownloadedBlock& block,
                                 const Sha256Digest& sha256) override {
    Parameters p;
    BlockKey(p, loggerId, block, sha256);
    return Change(kMarkCompleteSql, p);
  }

  Result<std::optional<std::int64_t>> SyncStop(const std::string& mac) override {
    Parameters p;
    p.Text(mac);
    std::optional<std::int64_t> stopped;
    // Stays absent when no stop was noted for the MAC.
    Result<Done> done = Query(kSyncStopSql, p, [&](const Row& row) { stopped = row.Int(0); });
    if (!done)
      return Failure{done.error()};
    return stopped;
  }

  Result<Done> SetSyncStop(const std::string& mac,
                           std::optional<std::int64_t> stoppedUtc) override {
    Parameters p;
    p.Text(mac);
    // An absent instant deletes the logger's stop instead of storing a null.
    if (!stoppedUtc)
      return Change(kForgetSyncStopSql, p);
    p.Int(*stoppedUtc);
    return Change(kNoteSyncStopSql, p);
  }

  // A session lock: it goes with the connection, so a program that dies never leaves it taken.
  Result<bool> TryLock(std::int64_t key) override {
    Parameters p;
    p.Int(key);
    Result<std::int64_t> taken = SingleInt(kTryLockSql, p);
    if (!taken)
      return Failure{taken.error()};
    // Gives 1 when the lock was taken now and 0 when another session holds it, so the call returns
    // false at once instead of waiting.
    return *taken == 1;
  }

  void Unlock(std::int64_t key) override {
    Parameters p;
    p.Int(key);
    // The outcome is not reported; pg_advisory_unlock answers false when this session did not hold
    // the key.
    Query("SELECT pg_advisory_unlock($1)", p, [](const Row&) {});
  }

  Result<std::vector<std::uint8_t>> BlockBytes(std::int64_t blockId) override {
    Parameters p;
    p.Int(blockId);
    std::vector<std::uint8_t> bytes;
    // A block id without a row gives an empty vector, not a failure.
    Result<Done> done = Query(kBlockBytesSql, p, [&](const Row& row) {
      const ByteSpan raw = row.Bytes(0);
      bytes.assign(raw.begin(), raw.end());
    });
    if (!done)
      return Failure{done.error()};
    return bytes;
  }

  Result<std::vector<KeyedRecord>> RowsOfBlock(KeyedTable table, std::int64_t loggerId,
                                               std::int64_t blockId) override {
    Parameters p;
    p.Int(loggerId).Int(blockId);
    // Any table but Records reads the conflicts.
    return KeyedRows(table == KeyedTable::Records ? kRecordsOfBlockSql : kConflictsOfBlockSql, p);
  }

  Result<std::vector<KeyedRecord>> ConflictsBetween(std::int64_t loggerId, LoggerSeconds first,
                                                    LoggerSeconds last) override {
    Parameters p;
    p.Int(loggerId).Int(first).Int(last);
    return KeyedRows(kConflictsBetweenSql, p);
  }

  Result<Done> DeleteRowsOfBlock(std::int64_t loggerId, std::int64_t blockId) override {
    Parameters p;
    p.Int(loggerId).Int(blockId);
    // Records are deleted first, and the conflicts only when that succeeded.
    if (Result<Done> done = Change(kDeleteRecordsOfBlockSql, p); !done)
      return done;
    return Change(kDeleteConflictsOfBlockSql, p);
  }

  Result<Done> DeleteConflicts(std::int64_t loggerId,
                               std::span<const KeyedRecord> conflicts) override {
    // Runs one statement per conflict, matched by time, bytes and fold; a conflict already gone
    // deletes nothing and is no failure.
    for (const KeyedRecord& conflict : conflicts) {
      Parameters p;
      p.Int(loggerId).Int(conflict.time).Bytes(conflict.bytes).Int(conflict.fold);
      if (Result<Done> done = Change(kDeleteConflictSql, p); !done)
        return done;
    }
    return Done{};
  }

  Result<Done> DeleteBlock(std::int64_t blockId) override {
    Parameters p;
    p.Int(blockId);
    return Change(kDeleteBlockSql, p);
  }


  // Runs a caller's statement with its parameters and passes every returned row to the callback.
  Result<Done> Run(std::string_view sql, std::span<const SqlValue> parameters,
                   const std::function<void(const SqlRow&)>& row) override {
    Parameters p;
    // An int64 goes binary, a string_view as text, a ByteSpan as bytea, and any other alternative
    // as a null.
    for (const SqlValue& value : parameters) {
      if (const auto* number = std::get_if<std::int64_t>(&value))
        p.Int(*number);
      else if (const auto* text = std::get_if<std::string_view>(&value))
        p.Text(*text);
      else if (const auto* bytes = std::get_if<ByteSpan>(&value))
        p.Bytes(*bytes);
      else
        p.Null(0); // the server takes the type from where the parameter goes
    }
    // The copy gives the statement the terminating null libpq needs.
    const std::string statement(sql);
    PgResult result = Exec(statement.c_str(), &p);
    const ExecStatusType status = PQresultStatus(result.get());
    // Success covers both a statement that returns rows and one that does not.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
      return Fail();
    // Rows are passed while the result is alive and freed after return, so the callback must copy
    // whatever it keeps.
    for (int index = 0; index < PQntuples(result.get()); ++index)
      row(SqlRowOf<Row>(Row(result.get(), index)));
    return Done{};
  }

private:
  // Collects the rows of the queries that share the five-column shape of logger time, raw, block
  // id, fold and instant.
  Result<std::vector<KeyedRecord>> KeyedRows(const char* sql, const Parameters& p) {
    std::vector<KeyedRecord> rows;
    Result<Done> done = Query(sql, p, [&](const Row& row) { rows.push_back(ReadKeyedRecord(row)); });
    if (!done)
      return Failure{done.error()};
    return rows;
  }

  // A statement with parameters that returns no rows.
  Result<Done> Change(const char* sql, const Parameters& p) {
    PgResult result = Exec(sql, &p);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
      return Fail();
    return Done{};
  }

  // Looks at what the database holds before anything is written to it.
  Result<std::optional<std::int64_t>> Check(Access access) {
    Parameters none;
    std::vector<std::string> tables;
    if (Result<Done> done =
            Query(kTablesSql, none, [&](const Row& row) { tables.push_back(row.Text(0)); });
        !done)
      return Failure{done.error()};
    // The version is read only through the function handed over, when CheckArchiveTables calls it.
    return CheckArchiveTables(
        Engine::Postgres, tables, [&] { return SingleInt(kVersionSql, none); }, access, where_);
  }

  static void BlockKey(Parameters& p, std::int64_t loggerId, const DownloadedBlock& block,
                       const Sha256Digest& sha256) {
    // Fills the key parameters $1..$5 shared by kHasBlockSql, kInsertBlockSql and
    // kMarkCompleteSql.
    p.Int(loggerId).Int(block.segment).Int(block.block).Text(block.stamp).Bytes(sha256);
  }

  // One tuple of a binary COPY out: time, raw bytes, the block's offset and device type. The
  // trailer (a field count of -1) is no row. False when the tuple is not as expected.
  static bool ReadCopyTuple(const char* at, const char* end, RowSink& sink) {
    // A buffer must hold at least the 2-byte field count.
    if (end - at < 2)
      return false;
    const auto fields = ReadInt(at, 2);
    if (fields == -1)
      return true;
    at += 2;
    constexpr std::int64_t kFields = 6;
    std::array<const char*, kFields> data{};
    std::array<std::int64_t, kFields> lengths{};
    // At most six fields are walked; a tuple with any other count is rejected by the check below.
    for (std::int64_t f = 0; f < fields && f < kFields; ++f) {
      if (end - at < 4)
        return false;
      lengths[static_cast<std::size_t>(f)] = ReadInt(at, 4);
      at += 4;
      data[static_cast<std::size_t>(f)] = at;
      // A null (length -1) is allowed only for the instant, which older rows lack.
      if (lengths[static_cast<std::size_t>(f)] == -1 && f == kFields - 1)
        continue;
      if (lengths[static_cast<std::size_t>(f)] < 0 ||
          end - at < lengths[static_cast<std::size_t>(f)])
        return false;
      at += lengths[static_cast<std::size_t>(f)];
    }
    // Each field must have the width the query produces: 8 bytes for the time and the casts, 12
    // for the record, and 8 or null for the instant.
    if (fields != kFields || lengths[0] != 8 || lengths[1] != 12 || lengths[2] != 8 ||
        lengths[3] != 8 || lengths[4] != 8 || (lengths[5] != 8 && lengths[5] != -1))
      return false;
    // The raw pointer points into libpq's buffer, which ReadRecords frees as soon as Row returns,
    // so the sink must copy what it keeps.
    StoredRow row{ReadInt(data[0], 8), reinterpret_cast<const std::uint8_t*>(data[1]),
                  static_cast<std::int32_t>(ReadInt(data[2], 8)),
                  static_cast<std::uint8_t>(ReadInt(data[3], 8)),
                  static_cast<std::uint8_t>(ReadInt(data[4], 8)), std::nullopt};
    if (lengths[5] == 8)
      row.utc = ReadInt(data[5], 8);
    sink.Row(row);
    return true;
  }

  // What every connection of this archive is told first.
  Result<Done> SessionSettings() {
    // The server sends this client no messages below warning.
    if (Result<Done> done = Command("SET client_min_messages = warning"); !done)
      return done;
    // The server itself then refuses any change a connection to read might attempt.
    if (access_ == Access::Read)
      return Command("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    return Done{};
  }

  // A server restarted, or a network cut, ends the connection, and a program that runs for
  // months (the monitor) must not stay cut off: between transactions it connects again and sets
  // the session up as at the start. Within a transaction nothing is redone: the statement fails
  // and the transaction with it, so nothing is half-stored.
  Result<Done> Reconnected() {
    if (PQstatus(connection_.get()) == CONNECTION_OK || inTransaction_)
      return Done{};
    // PQreset closes the connection and opens it again with the parameters it was first made with,
    // time-out included.
    PQreset(connection_.get());
    if (PQstatus(connection_.get()) != CONNECTION_OK)
      return Fail();
    // A new session has none of the old settings, so they are made again, including read-only.
    return SessionSettings();
  }

  // Runs a statement (with parameters, or none), connecting again first where the connection is
  // gone. The connection is seen gone only when a statement fails on it: such a statement runs
  // once more on a new connection when no transaction was open and it only reads or begins one,
  // so that running it twice cannot do anything twice.
  PgResult Exec(const char* sql, const Parameters* p) {
    const auto once = [&] {
      if (p == nullptr)
        return PgResult(PQexec(connection_.get(), sql));
      const std::vector<const char*> values = p->Values();
      const std::vector<int> lengths = p->Lengths();
      return PgResult(PQexecParams(connection_.get(), sql, p->count(), p->types(), values.data(),
                                   lengths.data(), p->formats(), kBinary));
    };
    // When the connection cannot be made again, the null result fails the caller's status check
    // and the library's message is reported.
    if (!Reconnected().ok())
      return PgResult(nullptr);
    PgResult result = once();
    const std::string_view statement(sql);
    // Only reads and BEGIN are repeated, because a change whose answer was lost may already have
    // taken effect.
    const bool repeatable = statement.starts_with("SELECT") || statement == "BEGIN";
    // The first result is kept when the connection is still up (an ordinary error), inside a
    // transaction, for a change, or when reconnecting fails.
    if (PQstatus(connection_.get()) == CONNECTION_OK || inTransaction_ || !repeatable ||
        !Reconnected().ok())
      return result;
    return once();
  }

  Failure Fail() const {
    // Trailing newlines and spaces are cut so more text can follow the message.
    std::string message = PQerrorMessage(connection_.get());
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
      message.pop_back();
    // An empty message, as after a null result with no error set, is given words of its own.
    if (message.empty())
      message = "the server did not answer";
    return Failure{where_ + MaskPassword(message, uri_)};
  }

  Result<Done> Command(const char* sql) {
    PgResult result = Exec(sql, nullptr);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
      return Fail();
    return Done{};
  }

  // Any status but returned rows is a failure, so Query is for SELECTs, and changes go through
  // Change.
  template <typename Read> Result<Done> Query(const char* sql, const Parameters& p, Read&& read) {
    PgResult result = Exec(sql, &p);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
      return Fail();
    for (int row = 0; row < PQntuples(result.get()); ++row)
      read(Row(result.get(), row));
    return Done{};
  }

  Result<std::int64_t> SingleInt(const char* sql, const Parameters& p) {
    std::optional<std::int64_t> value;
    Result<Done> done = Query(sql, p, [&](const Row& row) { value = row.Int(0); });
    if (!done)
      return Failure{done.error()};
    // A statement that returned no row is a failure here, not 0.
    if (!value)
      return Failure{where_ + "the server returned no row"};
    return *value;
  }

  // Sends the records as one binary COPY: the header, the tuples in chunks of about a megabyte,
  // the trailer, then the end of data. It then waits for the server's verdict.
  Result<Done> CopyIn(const char* sql, std::int64_t loggerId,
                      std::span<const KeyedRecord> records) {
    // With no records no COPY is started.
    if (records.empty())
      return Done{};
    PgResult started(PQexec(connection_.get(), sql));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN)
      return Fail();
    std::string chunk;
    // The reserve is a little past the chunk size, because the last tuple added may pass it before
    // the chunk is sent.
    chunk.reserve(kCopyChunk + 64);
    AppendCopyHeader(chunk);
    bool sent = true;
    for (const KeyedRecord& record : records) {
      AppendKeyedTuple(chunk, loggerId, record);
      // A 12-byte record with an instant makes a 74-byte tuple (2 + 12 + 12 + 16 + 12 + 8 + 12),
      // so a chunk carries about 14,000 tuples.
      if (chunk.size() >= kCopyChunk) {
        sent = PQputCopyData(connection_.get(), chunk.data(), static_cast<int>(chunk.size())) == 1;
        chunk.clear();
        if (!sent)
          break;
      }
    }
    if (sent) {
      // The trailer, a field count of -1 written as 0xFFFF, goes with whatever remains in the
      // chunk.
      AppendInt(chunk, 0xFFFF, 2);
      sent = PQputCopyData(connection_.get(), chunk.data(), static_cast<int>(chunk.size())) == 1;
    }
    // Giving an error message makes the server abandon the COPY, so none of a half-sent batch is
    // stored.
    PQputCopyEnd(connection_.get(), sent ? nullptr : "the archive stopped sending");
    PgResult finished(PQgetResult(connection_.get()));
    const bool ok = PQresultStatus(finished.get()) == PGRES_COMMAND_OK;
    // The server's message is taken now, before further results are read.
    Failure failure = ok ? Failure{} : Fail();
    while (PgResult(PQgetResult(connection_.get())))
      ;
    // The failure is empty only when the result was a success but sending failed; the connection's
    // error is reported then.
    if (!ok || !sent)
      return failure.message.empty() ? Fail() : failure;
    return Done{};
  }

  Result<Done> MigrateInTransaction() {
    // Two programs opening a new archive at once must not both create the tables.
    Parameters none;
    // The transaction-level lock is released at commit or rollback, so a second program waits here
    // until the first has finished.
    if (Result<Done> locked =
            Query("SELECT pg_advisory_xact_lock(7243016)", none, [](const Row&) {});
        !locked)
      return locked;
    // The existing tables are checked before anything is created.
    if (Result<std::optional<std::int64_t>> checked = Check(Access::Store); !checked)
      return Failure{checked.error()};
    if (Result<Done> done = Command(kCreateVersionTableSql); !done)
      return done;
    if (Result<Done> done = Command(kFirstVersionRowSql); !done)
      return done;
    Result<std::int64_t> version =
        SingleInt("SELECT max(version)::bigint FROM schema_version", none);
    if (!version)
      return Failure{version.error()};
    // Each migration step runs as a plain command on this connection, inside the same transaction.
    return MigrateForward(Engine::Postgres, *version, where_,
                          [&](const std::string& sql) { return Command(sql.c_str()); }, *this);
  }

  // The location as given, password included; location() returns it and Fail uses it to mask
  // messages.
  std::string uri_;
  std::string where_;
  std::unique_ptr<PGconn, ConnectionCloser> connection_;
  // Set by Setup before the first statement; Read makes every session on this connection
  // read-only.
  Access access_ = Access::Store;
  // True from a successful BEGIN until Commit or Rollback.
  bool inTransaction_ = false;
};

} // namespace

Result<std::unique_ptr<Backend>> OpenPostgresBackend(const std::string& uri, Access access) {
  // A server that does not answer must not hold the program for the system's TCP time-out; a
  // connect_timeout in the URI comes later and wins.
  const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* const values[] = {kConnectTimeoutSeconds, uri.c_str(), nullptr};
  // The final 1 (expand_dbname) makes libpq read the URI given as dbname as a whole connection
  // string.
  PGconn* connection = PQconnectdbParams(keywords, values, 1);
  // Only an allocation failure gives a null connection; any other failure comes back as a
  // connection with a bad status.
  if (connection == nullptr)
    return Failure{"archive " + LocationForMessages(uri) + ": out of memory"};
  // Failures come back as messages of the call that met them; the library's own printing of
  // server notices to standard error would only repeat them out of place.
  PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
  // The backend owns the connection from here, so each return below closes it.
  auto backend = std::make_unique<PostgresBackend>(uri, connection);
  if (PQstatus(connection) != CONNECTION_OK) {
    std::string message = PQerrorMessage(connection);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
      message.pop_back();
    // The location in the prefix is masked, and any trace of the password is removed from the
    // library's text.
    return Failure{"archive " + LocationForMessages(uri) + ": " + MaskPassword(message, uri)};
  }
  if (Result<Done> ready = backend->Setup(access); !ready)
    return Failure{ready.error()};
  return std::unique_ptr<Backend>(std::move(backend));
}

} // namespace quillon::archive
