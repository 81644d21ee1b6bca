// The audit trail's canonical form and its table: appending under the trail's write lock, and
// reading events back.
#include "archive/archive.h"

#include "audit_rows.h"
#include "backend.h"

#include <chrono>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace quillon::archive {

namespace {

// Seconds between the Unix epoch and the logger clock's epoch: FormatUtcMilliseconds subtracts it
// to get logger seconds, and AuditFilterOfLoggerRange adds it to get Unix seconds.
constexpr std::int64_t kUnixSecondsAt2000 = 946'684'800;

// Writes the low width bytes of value, most significant first, and drops any higher bytes; for
// example, 0x0102 with width 4 appends 00 00 01 02.
void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Encodes absent and empty text differently: absent is the single byte 00, and present is 01, a
// 4-byte big-endian length, then the bytes, so "ab" becomes 01 00 00 00 02 61 62.
void AppendField(std::vector<std::uint8_t>& out, const std::optional<std::string>& text) {
  if (!text) {
    out.push_back(0x00);
    return;
  }
  out.push_back(0x01);
  AppendBigEndian(out, text->size(), 4);
  out.insert(out.end(), text->begin(), text->end());
}

std::int64_t NowUtcMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

} // namespace

Result<AuditEvent> AppendAuditEvent(Backend& backend, AuditEvent event) {
  const AuditStatements sql(backend.engine());
  // The lock comes before reading the last event, so on PostgreSQL no other appender can read the
  // same head and insert the same sequence.
  if (!sql.lockTrail.empty())
    if (Result<Done> locked = backend.Run(sql.lockTrail, {}, [](const SqlRow&) {}); !locked)
      return Failure{locked.error()};
  // On an empty table the callback never runs, so sequence and previousHash keep the values the
  // event came in with.
  Result<Done> read = backend.Run(sql.lastEvent, {}, [&](const SqlRow& row) {
    event.sequence = row.Int(0);
    event.previousHash = ReadDigest(row, 1);
  });
  if (!read)
    return Failure{read.error()};
  ++event.sequence;
  // Stamped under the lock, so times never go back along the chain on one clock.
  event.atUtcMilliseconds = NowUtcMilliseconds();
  // The hash is taken only after sequence, time and previousHash are set, because all three go
  // into it.
  event.hash = AuditEventHash(event);
  // The values point into event, which stays alive through the insert below.
  const std::vector<SqlValue> values = EventValues(event);
  if (Result<Done> inserted = backend.Run(sql.insertEvent, values, [](const SqlRow&) {}); !inserted)
    return Failure{inserted.error()};
  return event;
}

AuditActor ThisProcessActor(std::string program, std::string version) {
  AuditActor actor;
  actor.program = std::move(program);
  actor.version = std::move(version);
  const uid_t uid = getuid();
  // If the entry does not fit in this buffer, getpwuid_r fails and the user falls back to "uid N".
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    actor.user = found->pw_name;
  else
    actor.user = "uid " + std::to_string(uid);
  // Passing one byte less than the buffer keeps the last byte zero, so the name is terminated even
  // when it is cut short.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0)
    actor.host = host;
  return actor;
}

// Starts with the 'QAE1' tag, then sequence and time as 8-byte big-endian values (negatives in
// two's complement through the cast), then nine fields in a fixed order. Any change to this layout
// changes every hash, and the stored trail would no longer verify.
std::vector<std::uint8_t> CanonicalAuditContent(const AuditEvent& event) {
  std::vector<std::uint8_t> out = {'Q', 'A', 'E', '1'};
  AppendBigEndian(out, static_cast<std::uint64_t>(event.sequence), 8);
  AppendBigEndian(out, static_cast<std::uint64_t>(event.atUtcMilliseconds), 8);
  // The actor's plain strings become present optionals here, so they always encode with the 01
  // marker.
  AppendField(out, event.actor.user);
  AppendField(out, event.actor.host);
  AppendField(out, event.actor.program);
  AppendField(out, event.actor.version);
  AppendField(out, event.entry.loggerMac);
  AppendField(out, event.entry.action);
  AppendField(out, event.entry.before);
  AppendField(out, event.entry.after);
  AppendField(out, event.entry.reason);
  return out;
}

// Each hash covers the previous event's hash followed by this event's content, so changing any
// earlier event breaks the previousHash link of the event after it.
Sha256Digest AuditEventHash(const AuditEvent& event) {
  std::vector<std::uint8_t> bytes(event.previousHash.begin(), event.previousHash.end());
  const std::vector<std::uint8_t> content = CanonicalAuditContent(event);
  bytes.insert(bytes.end(), content.begin(), content.end());
  return Sha256(bytes);
}

std::string FormatUtcMilliseconds(std::int64_t unixMilliseconds) {
  std::int64_t seconds = unixMilliseconds / 1000;
  // C++ division truncates toward zero, so negative instants are floored by hand: -1 ms gives 0
  // and -1, which the branch turns into -1 s and 999 ms.
  std::int64_t milliseconds = unixMilliseconds % 1000;
  if (milliseconds < 0) {
    milliseconds += 1000;
    --seconds;
  }
  const LoggerClockFields f = FromLoggerSeconds(seconds - kUnixSecondsAt2000);
  char text[40];
  const int n =
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", f.year, f.month,
                    f.day, f.hour, f.minute, f.second, static_cast<int>(milliseconds));
  return std::string(text, static_cast<std::size_t>(n));
}

AuditFilter AuditFilterOfLoggerRange(std::string_view mac, const TimeRange& range) {
  // The upper bound adds 999 ms so that the whole last second is included; for example, to = 10
  // gives (10 + 946684800) * 1000 + 999.
  const auto milliseconds = [](LoggerSeconds time, std::int64_t within) {
    return (time + kUnixSecondsAt2000) * 1000 + within;
  };
  AuditFilter filter;
  filter.loggerMac = std::string(mac);
  if (range.from)
    filter.fromUtcMilliseconds = milliseconds(*range.from, 0);
  if (range.to)
    filter.toUtcMilliseconds = milliseconds(*range.to, 999);
  return filter;
}

Result<AuditEvent> Archive::RecordEvent(const AuditActor& actor, const AuditEntry& entry) {
  AuditEvent event;
  event.actor = actor;
  event.entry = entry;
  // The MAC is checked before the transaction begins, so a malformed MAC fails without touching
  // the database.
  if (entry.loggerMac) {
    event.entry.loggerMac = NormalizeMac(*entry.loggerMac);
    if (!event.entry.loggerMac)
      return Failure{"\"" + *entry.loggerMac + "\" is not a MAC address"};
  }
  if (Result<Done> begun = backend_->Begin(); !begun)
    return Failure{begun.error()};
  Result<AuditEvent> appended = AppendAuditEvent(*backend_, std::move(event));
  // The transaction is rolled back on a failed append or a failed commit, so a partial event is
  // never left behind.
  if (!appended) {
    backend_->Rollback();
    return appended;
  }
  if (Result<Done> committed = backend_->Commit(); !committed) {
    backend_->Rollback();
    return Failure{committed.error()};
  }
  return appended;
}

// Reads with no transaction or lock, and gives an empty optional when the trail has no events.
Result<std::optional<AuditHead>> Archive::LastAuditEvent() {
  const AuditStatements sql(backend_->engine());
  std::optional<AuditHead> head;
  Result<Done> read = backend_->Run(sql.lastEvent, {}, [&](const SqlRow& row) {
    head = AuditHead{row.Int(0), ReadDigest(row, 1)};
  });
  if (!read)
    return Failure{read.error()};
  return head;
}

Result<std::vector<AuditEvent>> Archive::AuditEvents(const AuditFilter& filter) {
  std::optional<std::string> mac;
  if (filter.loggerMac) {
    // The filter's MAC is normalized the same way RecordEvent stores it, so equal addresses match
    // whatever their spelling.
    mac = NormalizeMac(*filter.loggerMac);
    if (!mac)
      return Failure{"\"" + *filter.loggerMac + "\" is not a MAC address"};
  }
  const AuditStatements sql(backend_->engine());
  std::vector<SqlValue> values;
  std::string where;
  // Each placeholder is numbered after its value is pushed, so the first condition gets ?1 or $1;
  // a MAC plus a start gives " WHERE logger_mac = $1 AND at_utc_ms >= $2".
  const auto condition = [&](const char* column, const char* comparison, SqlValue value) {
    values.push_back(value);
    where += std::string(where.empty() ? " WHERE " : " AND ") + column + comparison +
             sql.Placeholder(values.size());
  };
  if (mac)
    condition("logger_mac", " = ", std::string_view(*mac));
  if (filter.fromUtcMilliseconds)
    condition("at_utc_ms", " >= ", *filter.fromUtcMilliseconds);
  if (filter.toUtcMilliseconds)
    condition("at_utc_ms", " <= ", *filter.toUtcMilliseconds);
  std::vector<AuditEvent> events;
  Result<Done> read = backend_->Run(sql.SelectEvents(where), values, [&](const SqlRow& row) {
    events.push_back(ReadAuditEvent(row));
  });
  if (!read)
    return Failure{read.error()};
  return events;
}

} // namespace quillon::archive
