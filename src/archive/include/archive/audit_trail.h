#pragma once
// The audit trail: who did what to a logger or to the archive, when, from which values to which,
// and why. Events are appended to one table that the database refuses to change or delete, and
// each event carries the SHA-256 of the previous event's hash and its own canonical content, so a
// changed, removed or inserted event breaks the chain where it happened.

#include "core/bytes.h"
#include "core/sha256.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::archive {

using quillon::Sha256Digest;

// Who recorded an event: the OS user and host, and the program with its version.
struct AuditActor {
  std::string user;
  std::string host;
  std::string program;
  std::string version;
};

// The account and host name of this process (the real user, not a name from the environment),
// with the program named by the caller.
AuditActor ThisProcessActor(std::string program, std::string version);

// What happened: the action in a few words ("archive import"), the logger where there is one,
// the values before and after (text, JSON by convention) and the operator's reason when given.
struct AuditEntry {
  std::optional<std::string> loggerMac; // "AA:BB:CC:DD:EE:FF" (any spelling NormalizeMac takes)
  std::string action;
  std::optional<std::string> before;
  std::optional<std::string> after;
  std::optional<std::string> reason;
};

// An event as stored. sequence counts from 1 without holes; the first event's previousHash is
// all zeros.
struct AuditEvent {
  std::int64_t sequence = 0;
  std::int64_t atUtcMilliseconds = 0; // Unix time
  AuditActor actor;
  AuditEntry entry;
  Sha256Digest previousHash{};
  Sha256Digest hash{};
};

// Where the chain ends: what a printed report names so `audit verify` can be matched to it.
struct AuditHead {
  std::int64_t sequence = 0;
  Sha256Digest hash{};
};

// The events to read: of one logger, and between two instants (inclusive); absent is open.
struct AuditFilter {
  std::optional<std::string> loggerMac = std::nullopt;
  std::optional<std::int64_t> fromUtcMilliseconds = std::nullopt;
  std::optional<std::int64_t> toUtcMilliseconds = std::nullopt;
};

// What audit verification found. intact only when every event follows its predecessor and
// matches its hash, and every stored block matches its stored SHA-256; problem names the first
// that does not.
struct AuditCheck {
  bool intact = true;
  std::size_t events = 0;
  std::size_t blocks = 0;
  Sha256Digest head{}; // the last event's hash (zeros when there is none)
  std::string problem;
};

// The bytes an event's hash covers after the previous hash, the same on every engine and in
// every locale. Numbers are big-endian, texts UTF-8 as given:
//   "QAE1"                              4 bytes, the form's name and version
//   sequence                            8 bytes, two's complement
//   atUtcMilliseconds                   8 bytes, two's complement
//   user, host, program, version,
//   logger MAC, action, before, after,
//   reason                              each: 0x00 when absent, or 0x01, 4-byte length, bytes
// The user, host, program, version and action are always present (possibly empty).
std::vector<std::uint8_t> CanonicalAuditContent(const AuditEvent& event);

// SHA-256 of previousHash (32 bytes) followed by the canonical content.
Sha256Digest AuditEventHash(const AuditEvent& event);

// "2026-12-17T07:42:08.123Z"
std::string FormatUtcMilliseconds(std::int64_t unixMilliseconds);

} // namespace quillon::archive
