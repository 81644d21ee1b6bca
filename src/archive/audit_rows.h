#pragma once
// The audit table's statements on each engine, and its rows to and from AuditEvent. Columns are
// always listed in the order of kAuditColumns.

#include "backend.h"
#include "row_readers.h"

#include <string>
#include <vector>

namespace quillon::archive {

inline constexpr const char* kAuditColumns =
    "sequence, at_utc_ms, os_user, host, program, program_version, logger_mac, action, "
    "before_value, after_value, reason, previous_hash, hash";

struct AuditStatements {
  explicit AuditStatements(Engine engine) : engine(engine) {
    // SQLite's write transaction (BEGIN IMMEDIATE) already holds the whole file; a PostgreSQL
    // transaction takes the table so that no two appenders read the same last event. Readers
    // are not held up.
    if (engine == Engine::Postgres)
      lockTrail = "LOCK TABLE audit_events IN EXCLUSIVE MODE";
    insertEvent = std::string("INSERT INTO audit_events (") + kAuditColumns + ") VALUES (";
    for (std::size_t i = 1; i <= 13; ++i)
      insertEvent += (i > 1 ? ", " : "") + Placeholder(i);
    insertEvent += ")";
  }

  std::string Placeholder(std::size_t index) const {
    return (engine == Engine::Postgres ? "$" : "?") + std::to_string(index);
  }
  std::string SelectEvents(const std::string& where) const {
    return std::string("SELECT ") + kAuditColumns + " FROM audit_events" + where +
           " ORDER BY sequence";
  }

  Engine engine;
  std::string lockTrail;
  std::string lastEvent = "SELECT sequence, hash FROM audit_events ORDER BY sequence DESC LIMIT 1";
  std::string insertEvent;
};

// Appends an event after the last one, inside the caller's transaction (whose failure the
// caller rolls back); sequence, time and hashes are filled in here.
Result<AuditEvent> AppendAuditEvent(Backend& backend, AuditEvent event);

inline SqlValue OptionalText(const std::optional<std::string>& text) {
  if (!text)
    return std::monostate{};
  return std::string_view(*text);
}

// The values of an insert; they point into event.
inline std::vector<SqlValue> EventValues(const AuditEvent& event) {
  return {event.sequence,
          event.atUtcMilliseconds,
          std::string_view(event.actor.user),
          std::string_view(event.actor.host),
          std::string_view(event.actor.program),
          std::string_view(event.actor.version),
          OptionalText(event.entry.loggerMac),
          std::string_view(event.entry.action),
          OptionalText(event.entry.before),
          OptionalText(event.entry.after),
          OptionalText(event.entry.reason),
          ByteSpan(event.previousHash),
          ByteSpan(event.hash)};
}

inline std::optional<std::string> ReadOptionalText(const SqlRow& row, int column) {
  if (row.IsNull(column))
    return std::nullopt;
  return row.Text(column);
}

inline AuditEvent ReadAuditEvent(const SqlRow& row) {
  AuditEvent event;
  event.sequence = row.Int(0);
  event.atUtcMilliseconds = row.Int(1);
  event.actor = {row.Text(2), row.Text(3), row.Text(4), row.Text(5)};
  event.entry.loggerMac = ReadOptionalText(row, 6);
  event.entry.action = row.Text(7);
  event.entry.before = ReadOptionalText(row, 8);
  event.entry.after = ReadOptionalText(row, 9);
  event.entry.reason = ReadOptionalText(row, 10);
  event.previousHash = ReadDigest(row, 11);
  event.hash = ReadDigest(row, 12);
  return event;
}

} // namespace quillon::archive
