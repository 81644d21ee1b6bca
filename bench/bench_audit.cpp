// The audit trail on SQLite: recording one event (its own transaction under the trail's write
// lock, the last event read, the hash, the insert, the commit) against a plain insert of a row of
// the same size in a transaction of its own, in the same file and the same run, taking turns; and
// verifying a trail of 100,000 events beside a whole log memory of one logger (128 blocks, more
// than a year at one record a minute). Wall time: the disk's flushes count here.

#include "archive/archive.h"
#include "core/log_memory.h"
#include "realistic_log.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quillon;
using namespace quillon::archive;

constexpr int kRounds = 3;
constexpr int kEventsPerRound = 200;
constexpr std::int64_t kVerifiedEvents = 100'000;
constexpr const char* kMac = "00:1A:2B:3C:4D:5E";

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

AuditActor Actor() {
  return {"operator", "lab-pc", "quillon-cli", "1.0.0"};
}

AuditEntry SyncEntry() {
  return {kMac, "log sync", std::nullopt,
          R"({"blocks_read":2,"blocks_skipped":14,"records_inserted":5376,)"
          R"("records_already_archived":21,"records_conflicting":0,"failures":[]})",
          std::nullopt};
}

void Check(sqlite3* db, int status) {
  if (status != SQLITE_OK && status != SQLITE_DONE && status != SQLITE_ROW)
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
}

// Plain inserts into a table of the trail's columns, on a connection of its own: a table
// without the trail's lock, chain or refusals, or the trail's own table to fill it quickly.
class PlainTable {
public:
  PlainTable(const std::string& path, const std::string& table) {
    Check(db_, sqlite3_open(path.c_str(), &db_));
    sqlite3_busy_timeout(db_, 30'000);
    const std::string create = "PRAGMA synchronous=FULL; CREATE TABLE IF NOT EXISTS " + table +
                               " (sequence BIGINT, at_utc_ms BIGINT, os_user TEXT, host TEXT, "
                               "program TEXT, program_version TEXT, logger_mac TEXT, action "
                               "TEXT, before_value TEXT, after_value TEXT, reason TEXT, "
                               "previous_hash BLOB, hash BLOB)";
    Check(db_, sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr));
    const std::string insert =
        "INSERT INTO " + table + " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
    Check(db_, sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr));
  }
  PlainTable(const PlainTable&) = delete;
  PlainTable& operator=(const PlainTable&) = delete;
  ~PlainTable() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }

  // The event's row, in a transaction of its own.
  void Insert(const AuditEvent& event) {
    Check(db_, sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr));
    Bind(event);
    Check(db_, sqlite3_step(insert_));
    sqlite3_reset(insert_);
    Check(db_, sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr));
  }

  // Many events in one transaction (to build a long trail quickly).
  void InsertAll(const std::vector<AuditEvent>& events) {
    Check(db_, sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr));
    for (const AuditEvent& event : events) {
      Bind(event);
      Check(db_, sqlite3_step(insert_));
      sqlite3_reset(insert_);
    }
    Check(db_, sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr));
  }

private:
  void Bind(const AuditEvent& e) {
    // Copied: some of the values are temporaries made for the call.
    const auto text = [&](int index, const std::optional<std::string>& value) {
      if (value)
        sqlite3_bind_text(insert_, index, value->data(), static_cast<int>(value->size()),
                          SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(insert_, index);
    };
    sqlite3_bind_int64(insert_, 1, e.sequence);
    sqlite3_bind_int64(insert_, 2, e.atUtcMilliseconds);
    text(3, e.actor.user);
    text(4, e.actor.host);
    text(5, e.actor.program);
    text(6, e.actor.version);
    text(7, e.entry.loggerMac);
    text(8, e.entry.action);
    text(9, e.entry.before);
    text(10, e.entry.after);
    text(11, e.entry.reason);
    sqlite3_bind_blob(insert_, 12, e.previousHash.data(), 32, SQLITE_STATIC);
    sqlite3_bind_blob(insert_, 13, e.hash.data(), 32, SQLITE_STATIC);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

void BenchRecording(const std::string& path) {
  Result<Archive> archive = Archive::Open(path);
  if (!archive) {
    std::fprintf(stderr, "%s\n", archive.error().c_str());
    return;
  }
  PlainTable plain(path, "plain_events");
  AuditEvent row;
  row.actor = Actor();
  row.entry = SyncEntry();
  double plainMs = 1e300;
  double recordMs = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kEventsPerRound; ++i) {
      row.sequence = round * kEventsPerRound + i + 1;
      plain.Insert(row);
    }
    plainMs = std::min(plainMs, MillisecondsSince(start) / kEventsPerRound);
    start = Clock::now();
    for (int i = 0; i < kEventsPerRound; ++i)
      if (Result<AuditEvent> event = archive->RecordEvent(Actor(), SyncEntry()); !event)
        std::fprintf(stderr, "%s\n", event.error().c_str());
    recordMs = std::min(recordMs, MillisecondsSince(start) / kEventsPerRound);
  }
  const double ratio = recordMs / plainMs;
  std::printf("SQLite: record an audit event   %7.3f ms  plain insert %7.3f ms  ratio %5.2f  "
              "goal <= 2.0 and < 2 ms: %s\n",
              recordMs, plainMs, ratio, ratio <= 2.0 && recordMs < 2.0 ? "met" : "MISSED");
  std::fflush(stdout);
}

// A trail of kVerifiedEvents chained events, written straight into the table in one transaction,
// beside one logger's whole memory.
bool BuildLongTrail(const std::string& path) {
  {
    Result<Archive> archive = Archive::Open(path);
    if (!archive) {
      std::fprintf(stderr, "%s\n", archive.error().c_str());
      return false;
    }
    const std::vector<std::uint8_t> memory = bench::RealisticMemory();
    std::vector<DownloadedBlock> blocks;
    for (std::size_t at = 0; at < memory.size(); at += kLogBlockSize) {
      DownloadedBlock& block = blocks.emplace_back();
      block.segment = static_cast<int>(at / kLogSegmentSize);
      block.block = static_cast<int>(at % kLogSegmentSize / kLogBlockSize);
      block.stamp = "block " + std::to_string(at / kLogBlockSize);
      block.bytes.assign(memory.begin() + static_cast<std::ptrdiff_t>(at),
                         memory.begin() + static_cast<std::ptrdiff_t>(at + kLogBlockSize));
      block.complete = true;
    }
    LoggerIdentity identity;
    identity.mac = kMac;
    if (Result<StoreCounts> stored = archive->Store(identity, blocks); !stored) {
      std::fprintf(stderr, "%s\n", stored.error().c_str());
      return false;
    }
  }
  std::vector<AuditEvent> events(static_cast<std::size_t>(kVerifiedEvents));
  Sha256Digest previous{};
  for (std::int64_t i = 0; i < kVerifiedEvents; ++i) {
    AuditEvent& event = events[static_cast<std::size_t>(i)];
    event.sequence = i + 1;
    event.atUtcMilliseconds = 1'800'000'000'000 + i * 60'000;
    event.actor = Actor();
    event.entry = SyncEntry();
    event.previousHash = previous;
    event.hash = AuditEventHash(event);
    previous = event.hash;
  }
  PlainTable(path, "audit_events").InsertAll(events);
  return true;
}

void BenchVerify(const std::string& path) {
  if (!BuildLongTrail(path))
    return;
  Result<Archive> archive = Archive::Open(path);
  if (!archive) {
    std::fprintf(stderr, "%s\n", archive.error().c_str());
    return;
  }
  double best = 1e300;
  AuditCheck check;
  for (int round = 0; round < kRounds; ++round) {
    const Clock::time_point start = Clock::now();
    Result<AuditCheck> verified = archive->VerifyAudit();
    best = std::min(best, MillisecondsSince(start));
    if (!verified) {
      std::fprintf(stderr, "%s\n", verified.error().c_str());
      return;
    }
    check = *verified;
  }
  if (!check.intact || check.events != static_cast<std::size_t>(kVerifiedEvents))
    std::fprintf(stderr, "verify: %zu events, %s\n", check.events, check.problem.c_str());
  std::printf("SQLite: audit verify of %zu events and %zu blocks  %8.1f ms  goal < 10000 ms: "
              "%s\n",
              check.events, check.blocks, best, best < 10'000 && check.intact ? "met" : "MISSED");
}

} // namespace

int main() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("quillon-bench-audit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::printf("audit trail (best of %d rounds)\n", kRounds);
  BenchRecording((folder / "record.sqlite").string());
  BenchVerify((folder / "verify.sqlite").string());
  std::filesystem::remove_all(folder);
  return 0;
}
