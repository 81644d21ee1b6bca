// The archive against plain use of each engine, measured in the same run: storing a whole log
// memory (128 blocks, 688,128 records) in SQLite against a prepared-statement insert of the same
// rows in one transaction, the same in PostgreSQL against a binary COPY of the same rows, and
// reading 1,000,000 records of a range into columns against a plain SELECT of them. Wall time,
// best of a few runs: the engines' own processes and the disk count here.

#include "archive/archive.h"
#include "core/log_memory.h"
#include "realistic_log.h"
#include "support/postgres/postgres_server.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace quillon;
using namespace quillon::archive;

constexpr int kRepeats = 3;
constexpr const char* kMac = "00:1A:2B:3C:4D:5E";
constexpr std::size_t kReadRecords = 1'000'000;

double Milliseconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Runs the baseline and the measured work in turns, each after prepare() (a fresh database, not
// timed), and reports the best time of each: taking turns lets both see the same load of a
// shared machine.
void Compare(const char* what, double goal, const std::function<void()>& prepare,
             const std::function<void()>& baseline, const std::function<void()>& measured) {
  double baselineMs = 1e300;
  double measuredMs = 1e300;
  for (int i = 0; i < kRepeats; ++i) {
    prepare();
    baselineMs = std::min(baselineMs, Milliseconds(baseline));
    prepare();
    measuredMs = std::min(measuredMs, Milliseconds(measured));
  }
  const double ratio = measuredMs / baselineMs;
  std::printf("%-44s %9.1f ms  baseline %9.1f ms  ratio %5.2f  goal %.1f: %s\n", what, measuredMs,
              baselineMs, ratio, goal, ratio <= goal ? "met" : "MISSED");
  std::fflush(stdout);
}

std::vector<DownloadedBlock> Blocks(const std::vector<std::uint8_t>& memory) {
  std::vector<DownloadedBlock> blocks;
  for (std::size_t at = 0; at < memory.size(); at += kLogBlockSize) {
    DownloadedBlock& block = blocks.emplace_back();
    block.segment = static_cast<int>(at / kLogSegmentSize);
    block.block = static_cast<int>(at % kLogSegmentSize / kLogBlockSize);
    block.bytes.assign(memory.begin() + static_cast<std::ptrdiff_t>(at),
                       memory.begin() + static_cast<std::ptrdiff_t>(at + kLogBlockSize));
    block.stamp = "block " + std::to_string(at / kLogBlockSize);
    block.complete = true;
    block.downloadedAtUtc = 1'710'000'000;
    block.deviceType = kDeviceTypeWithLight;
  }
  return blocks;
}

// The same memory four years later (so 29 February stays a day): the year is bits 7-1 of byte 0.
std::vector<std::uint8_t> FourYearsLater(std::vector<std::uint8_t> memory) {
  for (std::size_t page = 0; page < memory.size(); page += kLogPageSize)
    for (std::size_t k = 0; k < kRecordsPerPage; ++k)
      memory[page + k * kLogRecordSize] += 8;
  return memory;
}

// The rows a store of the memory writes: (logger, time, raw, block).
struct PlainRow {
  std::int64_t time;
  const std::uint8_t* raw;
  std::int64_t block;
};
std::vector<PlainRow> Rows(const std::vector<std::uint8_t>& memory) {
  std::vector<PlainRow> rows;
  WalkCsvRecords(memory, [&](LogRecordBytes record) {
    if (const std::optional<LoggerSeconds> time = RecordTime(record))
      rows.push_back({*time, record.data(),
                      static_cast<std::int64_t>((record.data() - memory.data()) / kLogBlockSize)});
  });
  return rows;
}

// Opens the archive (creating its schema) and stores the blocks in it, as a sync of a whole
// memory into a new archive does.
void OpenAndStore(const std::string& location, const std::vector<DownloadedBlock>& blocks) {
  Result<Archive> archive = Archive::Open(location);
  if (!archive) {
    std::fprintf(stderr, "%s\n", archive.error().c_str());
    return;
  }
  LoggerIdentity identity;
  identity.mac = kMac;
  if (Result<StoreCounts> counts = archive->Store(identity, blocks); !counts)
    std::fprintf(stderr, "%s\n", counts.error().c_str());
}

// The range of the first million records of the memory and the same four years later.
TimeRange MillionRange(const std::vector<std::uint8_t>& memory) {
  const std::vector<PlainRow> rows = Rows(memory);
  const std::vector<PlainRow> laterRows = Rows(FourYearsLater(memory));
  return {rows.front().time, laterRows[kReadRecords - rows.size() - 1].time};
}

// Every read of a range must see the million records, or its time says nothing.
void Check(std::size_t rowsRead) {
  if (rowsRead != kReadRecords)
    std::fprintf(stderr, "read %zu records, not %zu\n", rowsRead, kReadRecords);
}

void SqliteExec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
}

void BenchSqlite(const std::vector<std::uint8_t>& memory,
                 const std::vector<DownloadedBlock>& blocks,
                 const std::vector<DownloadedBlock>& later, const std::filesystem::path& folder) {
  const std::string path = (folder / "bench.sqlite").string();
  const auto fresh = [&] {
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(path + suffix);
  };
  const std::vector<PlainRow> rows = Rows(memory);

  const auto plainInsert = [&] {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    SqliteExec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                   "CREATE TABLE records (logger_id BIGINT NOT NULL, logger_time BIGINT NOT NULL,"
                   " raw BLOB NOT NULL, block_id BIGINT NOT NULL,"
                   " PRIMARY KEY (logger_id, logger_time)) WITHOUT ROWID; BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records VALUES (1, ?1, ?2, ?3)", -1, &insert, nullptr);
    for (const PlainRow& row : rows) {
      sqlite3_bind_int64(insert, 1, row.time);
      sqlite3_bind_blob(insert, 2, row.raw, 12, SQLITE_STATIC);
      sqlite3_bind_int64(insert, 3, row.block);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    SqliteExec(db, "COMMIT");
    sqlite3_close(db);
  };
  Compare("SQLite: store a whole memory", 1.5, fresh, plainInsert,
          [&] { OpenAndStore(path, blocks); });

  // Reading: an archive of two memories, a range of the first million records.
  fresh();
  OpenAndStore(path, blocks);
  OpenAndStore(path, later);
  Result<Archive> archive = Archive::Open(path);
  const TimeRange range = MillionRange(memory);
  const auto plainSelect = [&] {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT logger_time, raw FROM records WHERE logger_id = 1 AND logger_time "
                       "BETWEEN ?1 AND ?2 ORDER BY logger_time",
                       -1, &select, nullptr);
    sqlite3_bind_int64(select, 1, *range.from);
    sqlite3_bind_int64(select, 2, *range.to);
    std::size_t rowsRead = 0;
    while (sqlite3_step(select) == SQLITE_ROW)
      rowsRead += sqlite3_column_int64(select, 0) > 0 && sqlite3_column_bytes(select, 1) == 12;
    sqlite3_finalize(select);
    sqlite3_close(db);
    Check(rowsRead);
  };
  Compare(
      "SQLite: 1,000,000 records into columns", 2.0, [] {}, plainSelect,
      [&] { Check(archive->Records(kMac, range)->size()); });
}

void PgExec(PGconn* connection, const char* sql) {
  PGresult* result = PQexec(connection, sql);
  if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
    std::fprintf(stderr, "postgres: %s\n", PQresultErrorMessage(result));
  PQclear(result);
}

void AppendBigEndian(std::string& out, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i)
    out += static_cast<char>(value >> (8 * i));
}

void BenchPostgres(const std::vector<std::uint8_t>& memory,
                   const std::vector<DownloadedBlock>& blocks,
                   const std::vector<DownloadedBlock>& later) {
  quillon::testing::PostgresServer server;
  if (!server.running()) {
    std::printf("PostgreSQL: skipped: %s\n", server.problem().c_str());
    return;
  }
  const std::vector<PlainRow> rows = Rows(memory);
  std::string uri;
  int round = 0;
  const auto fresh = [&] { uri = *server.CreateDatabase("bench_" + std::to_string(round++)); };

  const auto plainCopy = [&] {
    PGconn* connection = PQconnectdb(uri.c_str());
    PgExec(connection, "CREATE TABLE records (logger_id BIGINT NOT NULL, logger_time BIGINT NOT "
                       "NULL, raw BYTEA NOT NULL, block_id BIGINT NOT NULL, PRIMARY KEY "
                       "(logger_id, logger_time))");
    PgExec(connection, "BEGIN");
    PQclear(PQexec(connection, "COPY records FROM STDIN (FORMAT binary)"));
    std::string data("PGCOPY\n\377\r\n\0", 11);
    AppendBigEndian(data, 0, 8);
    for (const PlainRow& row : rows) {
      AppendBigEndian(data, 4, 2);
      AppendBigEndian(data, 8, 4);
      AppendBigEndian(data, 1, 8);
      AppendBigEndian(data, 8, 4);
      AppendBigEndian(data, static_cast<std::uint64_t>(row.time), 8);
      AppendBigEndian(data, 12, 4);
      data.append(reinterpret_cast<const char*>(row.raw), 12);
      AppendBigEndian(data, 8, 4);
      AppendBigEndian(data, static_cast<std::uint64_t>(row.block), 8);
    }
    AppendBigEndian(data, 0xFFFF, 2);
    PQputCopyData(connection, data.data(), static_cast<int>(data.size()));
    PQputCopyEnd(connection, nullptr);
    while (PGresult* result = PQgetResult(connection))
      PQclear(result);
    PgExec(connection, "COMMIT");
    PQfinish(connection);
  };
  Compare("PostgreSQL: store a whole memory", 2.0, fresh, plainCopy,
          [&] { OpenAndStore(uri, blocks); });

  fresh();
  OpenAndStore(uri, blocks);
  OpenAndStore(uri, later);
  Result<Archive> archive = Archive::Open(uri);
  const TimeRange range = MillionRange(memory);
  const auto plainSelect = [&] {
    PGconn* connection = PQconnectdb(uri.c_str());
    const std::string sql = "SELECT logger_time, raw FROM records WHERE logger_id = 1 AND "
                            "logger_time BETWEEN " +
                            std::to_string(*range.from) + " AND " + std::to_string(*range.to) +
                            " ORDER BY logger_time";
    PGresult* result =
        PQexecParams(connection, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
    std::size_t rowsRead = 0;
    for (int row = 0; row < PQntuples(result); ++row)
      rowsRead += PQgetlength(result, row, 0) == 8 && PQgetlength(result, row, 1) == 12;
    PQclear(result);
    PQfinish(connection);
    Check(rowsRead);
  };
  Compare(
      "PostgreSQL: 1,000,000 records into columns", 2.0, [] {}, plainSelect,
      [&] { Check(archive->Records(kMac, range)->size()); });
}

} // namespace

int main() {
  const std::vector<std::uint8_t> memory = bench::RealisticMemory();
  const std::vector<DownloadedBlock> blocks = Blocks(memory);
  const std::vector<DownloadedBlock> later = Blocks(FourYearsLater(memory));
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("quillon-bench-archive-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::printf("archive: %zu blocks, %zu records a memory (best of %d runs)\n", blocks.size(),
              kRecordsPerMemory, kRepeats);
  BenchSqlite(memory, blocks, later, folder);
  BenchPostgres(memory, blocks, later);
  std::filesystem::remove_all(folder);
  return 0;
}
