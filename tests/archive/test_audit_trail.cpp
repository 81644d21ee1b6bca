// The audit trail: its canonical form and hash, appending and reading back, the database's
// refusal to change or delete events, appends from two connections at once, an older archive
// brought forward, and tampering behind the program's back found by verification.
#include "archive_fixture.h"
#include "logs/archive_write_audit.h"

#include <thread>

namespace quillon::archive::test {
namespace {

using AuditTest = ArchiveTest;
using quillon::ArchiveWriteAudit;
using quillon::LoggerWriteEvent;

// Every event recorded through the helpers below carries this one actor, so the reads can check it
// field by field.
AuditActor Actor() {
  return {"ana", "lab-pc", "quillon-cli", "1.2.0"};
}

// The buffer holds one byte more than the 2n hex digits, because each snprintf call also writes
// its terminating NUL. For {0xAB, 0x01}, five chars become "ab\0" then "ab01\0", and pop_back
// drops the last NUL to leave "ab01". An empty span gives a one-char buffer that pop_back empties.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.size() * 2 + 1, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    std::snprintf(text.data() + 2 * i, 3, "%02x", bytes[i]);
  text.pop_back();
  return text;
}

// Pins the exact canonical bytes and the digest of two events, so that any change to how an event
// is serialised or hashed fails here. Stored trails would otherwise no longer verify.
TEST(AuditCanonicalForm, BytesAndHashAreFixed) {
  AuditEvent first;
  first.sequence = 1;
  first.atUtcMilliseconds = 1'800'000'000'123;
  first.actor = Actor();
  // The reason holds a two-byte UTF-8 sequence, and the expected bytes show it is kept exactly as
  // given, with no re-encoding.
  first.entry = {kMac, "archive import", std::nullopt, R"({"blocks_stored":1})", "K\xC3\xBChlraum"};
  EXPECT_EQ(Hex(CanonicalAuditContent(first)),
            "51414531"                                     // QAE1
            "0000000000000001"                             // sequence
            "000001a3185c507b"                             // milliseconds
            "0100000003616e61"                             // ana
            "01000000066c61622d7063"                       // lab-pc
            "010000000b7175696c6c6f6e2d636c69"             // quillon-cli
            "0100000005312e322e30"                         // 1.2.0
            "010000001130303a31413a32423a33433a34443a3545" // the MAC
            "010000000e6172636869766520696d706f7274"       // archive import
            "00"                                           // no value before
            "01000000137b22626c6f636b735f73746f726564223a317d"
            "01000000094bc3bc686c7261756d"); // the reason, UTF-8
  EXPECT_EQ(DigestHex(AuditEventHash(first)),
            "859955a7676567c78247803e51b576fce7257af2a12e7862cfb871f96d00e7a6");

  // Empty texts are present, absent ones are not; a time before 1970 stays two's complement.
  AuditEvent second;
  second.sequence = 2;
  second.atUtcMilliseconds = -1;
  second.actor = {"", "", "quillon", "1.2.0"};
  second.entry.action = "log sync";
  // The second event links to the first by its hash, as the archive chains appended events.
  second.previousHash = AuditEventHash(first);
  EXPECT_EQ(Hex(CanonicalAuditContent(second)),
            "514145310000000000000002ffffffffffffffff01000000000100000000010000000771756"
            "96c6c6f6e0100000005312e322e300001000000086c6f672073796e63000000");
  EXPECT_EQ(DigestHex(AuditEventHash(second)),
            "d368b307806001aa3d95926800cd8d053e55547014f9115c963f27b9aaba8ce1");
  // The millisecond instant used for the first event, shown as the trail formats it for people.
  EXPECT_EQ(FormatUtcMilliseconds(1'800'000'000'123), "2027-01-15T08:00:00.123Z");
}

// On failure this records a non-fatal test failure with the archive's error and returns a default
// event, so that the test goes on to report later checks too.
AuditEvent MustRecord(Archive& archive, const AuditEntry& entry) {
  Result<AuditEvent> event = archive.RecordEvent(Actor(), entry);
  EXPECT_TRUE(event.ok()) << event.error();
  return event.ok() ? *event : AuditEvent{};
}

// Five events: 1 and 3 of the logger, 2 and 4 of another, 5 of none; and one stored block.
void RecordFive(Archive& archive) {
  MustRecord(archive, {kMac, "archive import", std::nullopt, R"({"blocks_stored":1})", "weekly"});
  MustRecord(archive, {kOtherMac, "log sync", std::nullopt, R"({"blocks_read":2})", std::nullopt});
  MustRecord(archive, {kMac, "archive export", std::nullopt, R"({"file":"a.csv"})", std::nullopt});
  MustRecord(archive, {kOtherMac, "report", std::nullopt, R"({"file":"b.pdf"})", std::nullopt});
  MustRecord(archive, {std::nullopt, "archive import", std::nullopt, "{}", std::nullopt});
  const std::vector<DownloadedBlock> blocks = {MakeBlock({.start = At(2024, 3, 9), .count = 50})};
  ASSERT_TRUE(archive.Store(Identity(), blocks).ok());
}

// Like MustRecord, it returns a default AuditCheck on error, so callers reading .intact see a
// failure rather than a crash.
AuditCheck MustVerify(Archive& archive) {
  Result<AuditCheck> check = archive.VerifyAudit();
  EXPECT_TRUE(check.ok()) << check.error();
  return check.ok() ? *check : AuditCheck{};
}

TEST_P(AuditTest, EventsAreChainedAndReadBackByLoggerAndTime) {
  Archive archive = OpenArchive();
  // Verification must accept a trail with no events at all, before anything is appended.
  EXPECT_TRUE(MustVerify(archive).intact); // an empty trail
  RecordFive(archive);

  // An empty filter returns every event, in sequence order, as the loop below relies on.
  const std::vector<AuditEvent> all = archive.AuditEvents({}).value();
  ASSERT_EQ(all.size(), 5U);
  // The first event links to a default-constructed digest, since nothing comes before it.
  EXPECT_EQ(all[0].previousHash, Sha256Digest{});
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].sequence, static_cast<std::int64_t>(i + 1));
    // Each stored hash must equal one computed afresh from the event read back, so what was stored
    // and what is read back give the same canonical content.
    EXPECT_EQ(all[i].hash, AuditEventHash(all[i]));
    if (i > 0) {
      EXPECT_EQ(all[i].previousHash, all[i - 1].hash);
      // Sequences rise by one, each previousHash is the prior event's hash, and times never go
      // backwards.
      EXPECT_GE(all[i].atUtcMilliseconds, all[i - 1].atUtcMilliseconds);
    }
  }
  EXPECT_EQ(all[0].actor.user, "ana");
  EXPECT_EQ(all[0].entry.reason, "weekly");
  EXPECT_EQ(all[0].entry.before, std::nullopt);
  EXPECT_EQ(all[4].entry.loggerMac, std::nullopt);

  // Any spelling of the MAC; the time bounds are inclusive.
  const std::vector<AuditEvent> ofLogger =
      archive.AuditEvents({.loggerMac = "00-1a-2b-3c-4d-5e"}).value();
  // The dashed lowercase spelling matches events 1 and 3, both recorded with kMac, so the second
  // of them is event 3, "archive export".
  ASSERT_EQ(ofLogger.size(), 2U);
  EXPECT_EQ(ofLogger[1].entry.action, "archive export");
  // With from equal to to at event 3's millisecond, inclusive bounds must return that event.
  // Others recorded in the same millisecond may come too, so only the first one is checked.
  const std::vector<AuditEvent> fromThird =
      archive
          .AuditEvents({.fromUtcMilliseconds = all[2].atUtcMilliseconds,
                        .toUtcMilliseconds = all[2].atUtcMilliseconds})
          .value();
  ASSERT_FALSE(fromThird.empty());
  EXPECT_EQ(fromThird.front().atUtcMilliseconds, all[2].atUtcMilliseconds);
  // A MAC that cannot be parsed is an error, not a filter that matches nothing.
  EXPECT_FALSE(archive.AuditEvents({.loggerMac = "not a mac"}).ok());

  const AuditCheck check = MustVerify(archive);
  EXPECT_TRUE(check.intact) << check.problem;
  EXPECT_EQ(check.events, 5U);
  // Verification also counts and checks the one block stored by RecordFive, not only the events.
  EXPECT_EQ(check.blocks, 1U);
  // The chain head is the hash of the last event appended.
  EXPECT_EQ(check.head, all[4].hash);
}

// Writes to a logger as the windows and quillon-cli record them, on each engine.
TEST_P(AuditTest, LoggerWritesKeepTheChainIntact) {
  std::vector<std::string> warnings;
  // The audit opens the archive through the given callable whenever it records, so its events land
  // in the same archive that OpenArchive reads below. The second callable supplies a reason, and
  // the third collects warnings, which the test expects to stay empty.
  ArchiveWriteAudit audit(
      Actor(), [this] { return Archive::Open(location_); },
      [](std::string_view) { return std::optional<std::string>("probe \"B\" moved, 2 °C"); },
      [&](const std::string& warning) { warnings.push_back(warning); });
  audit.RequireReason(true);
  const LoggerWriteEvent writes[] = {
      {"00:1A:2B:3C:4D:5E", "data log settings", R"({"interval_seconds":60})",
       R"({"outcome":"accepted","values":{"interval_seconds":120}})", "probe \"B\" moved, 2 °C"},
      {"00:1A:2B:3C:4D:5E", "output rules", R"({"rules":[]})",
       R"j({"outcome":"refused","problem":"refused (status 0x15)"})j", std::nullopt},
  };
  for (const LoggerWriteEvent& write : writes)
    audit.Record(write);
  EXPECT_TRUE(warnings.empty());
  Archive archive = OpenArchive();
  const std::vector<AuditEvent> events = archive.AuditEvents({}).value();
  ASSERT_EQ(events.size(), 2U);
  // The reason of the first write is stored byte for byte, quotes and degree sign included.
  EXPECT_EQ(events[0].entry.reason, writes[0].reason);
  EXPECT_EQ(events[1].entry.after, writes[1].after);
  // The logger MAC is stored as the write named it.
  EXPECT_EQ(events[1].entry.loggerMac, "00:1A:2B:3C:4D:5E");
  const AuditCheck check = MustVerify(archive);
  EXPECT_TRUE(check.intact) << check.problem;
  EXPECT_EQ(check.events, 2U);
}

TEST_P(AuditTest, TheDatabaseRefusesToChangeOrDeleteAnEvent) {
  {
    // The archive is closed at the end of this block, so the raw SQL below runs on its own
    // connection.
    Archive archive = OpenArchive();
    RecordFive(archive);
  }
  for (const char* sql : {"UPDATE audit_events SET reason = 'none' WHERE sequence = 1",
                          "DELETE FROM audit_events WHERE sequence = 5"}) {
    // A present result means the engine refused the statement, and its text must carry the message
    // of the refusal triggers.
    const std::optional<std::string> problem = TryOnArchive(location_, GetParam(), database_, sql);
    ASSERT_TRUE(problem) << sql;
    EXPECT_NE(problem->find("audit events cannot be changed or deleted"), std::string::npos)
        << *problem;
  }
  Archive archive = OpenArchive();
  // Both refusals left all five events in place and the chain whole.
  EXPECT_EQ(archive.AuditEvents({}).value().size(), 5U);
  EXPECT_TRUE(MustVerify(archive).intact);
}

TEST_P(AuditTest, TwoWritersAtOnceMakeOneChain) {
  OpenArchive(); // the schema, before the two start
  constexpr int kEach = 20;
  // Each thread opens its own connection. An ASSERT failure inside the lambda ends only that
  // thread's loop.
  const auto append = [this](const char* mac) {
    Result<Archive> archive = Archive::Open(location_);
    ASSERT_TRUE(archive.ok()) << archive.error();
    for (int i = 0; i < kEach; ++i)
      ASSERT_TRUE(archive->RecordEvent(Actor(), {mac, "log sync", std::nullopt, "{}", {}}).ok());
  };
  std::thread one(append, kMac);
  std::thread two(append, kOtherMac);
  one.join();
  two.join();
  Archive archive = OpenArchive();
  const AuditCheck check = MustVerify(archive);
  EXPECT_TRUE(check.intact) << check.problem;
  // Forty appends from two connections must form one unbroken chain: a skipped or doubled
  // sequence, or a wrong previous hash, would fail verification.
  EXPECT_EQ(check.events, 2U * kEach);
}

TEST_P(AuditTest, AnArchiveOfTheVersionBeforeGainsTheTrail) {
  {
    Archive archive = OpenArchive();
    const std::vector<DownloadedBlock> blocks = {MakeBlock({.start = At(2024, 3, 9), .count = 9})};
    ASSERT_TRUE(archive.Store(Identity(), blocks).ok());
  }
  // Back to what the version before wrote: the same tables without the trail.
  RunOnArchive(
      location_, GetParam(), database_,
      WithoutTypedIdentitySql() + "DROP TABLE audit_events;" +
          (GetParam() == Engine::Postgres ? "DROP FUNCTION audit_events_refuse_change();" : "") +
          WithoutInstantsSql(GetParam()) + "UPDATE schema_version SET version = 3");
  // Opening it again must bring the schema forward without losing the stored block's nine records.
  Archive archive = OpenArchive();
  EXPECT_EQ(archive.Logger(kMac)->recordCount, 9U);
  MustRecord(archive, {kMac, "archive import", std::nullopt, "{}", std::nullopt});
  EXPECT_TRUE(MustVerify(archive).intact);
  // The brought-forward archive must also get the refusal triggers, so a delete is refused here
  // too.
  const std::optional<std::string> refused =
      TryOnArchive(location_, GetParam(), database_, "DELETE FROM audit_events WHERE sequence = 1");
  EXPECT_TRUE(refused);
}

// One kind of tampering: its SQL per engine, run after the refusal triggers are dropped, and the
// text that verification must name.
struct Tampering {
  const char* name;
  const char* sqlite;   // the change on SQLite, with the refusals dropped
  const char* postgres; // the same on PostgreSQL
  const char* found;    // what verification names
};

// The triggers are dropped first, since otherwise every UPDATE and DELETE below would be refused
// before it could tamper.
constexpr const char* kDropSqliteTriggers =
    "DROP TRIGGER audit_events_refuse_update; DROP TRIGGER audit_events_refuse_delete;";
constexpr const char* kDropPostgresTriggers =
    "DROP TRIGGER audit_events_refuse_update ON audit_events;"
    "DROP TRIGGER audit_events_refuse_delete ON audit_events;";

// Makes room at 3 and puts there a copy of event 2 that claims to follow it.
#define QUILLON_INSERT_AT_THREE                                                                    \
  "UPDATE audit_events SET sequence = sequence + 100 WHERE sequence >= 3;"                         \
  "UPDATE audit_events SET sequence = sequence - 99 WHERE sequence >= 100;"                        \
  "INSERT INTO audit_events SELECT 3, at_utc_ms, os_user, host, program, program_version, "        \
  "logger_mac, 'logger reset', NULL, NULL, NULL, hash, hash FROM audit_events WHERE sequence = 2"
// Copies event 5 as event 6 with event 5's own hash and previous hash, so the new row neither
// matches its hash nor links to event 5. The middle insert works in two steps: sequences 3 to 5 go
// to 103 to 105 and then back to 4 to 6, which never reuses a taken sequence on the way. The copy
// of event 2 placed at 3 links correctly to 2, but it carries event 2's hash, so its own hash is
// what breaks.
#define QUILLON_APPEND_SIXTH                                                                       \
  "INSERT INTO audit_events SELECT 6, at_utc_ms, os_user, host, program, program_version, "        \
  "logger_mac, action, before_value, after_value, reason, hash, previous_hash FROM audit_events "  \
  "WHERE sequence = 5"

// A changed field shows as that event not matching its hash, and a deleted row as the gap in
// sequences. The block case zeroes the whole raw blob on SQLite but flips one bit at offset 100 on
// PostgreSQL (# is its XOR), and either must be named with the block's logger and first record.
const Tampering kTamperings[] = {
    {
        "changed value",
        "UPDATE audit_events SET after_value = '{}' WHERE sequence = 3",
        "UPDATE audit_events SET after_value = '{}' WHERE sequence = 3",
        "event 3 (",
    },
    {"changed time", "UPDATE audit_events SET at_utc_ms = at_utc_ms + 1 WHERE sequence = 2",
     "UPDATE audit_events SET at_utc_ms = at_utc_ms + 1 WHERE sequence = 2", "event 2 ("},
    {"deleted row", "DELETE FROM audit_events WHERE sequence = 3",
     "DELETE FROM audit_events WHERE sequence = 3",
     "event 3 is missing: event 2 is followed by event 4"},
    {"deleted first row", "DELETE FROM audit_events WHERE sequence = 1",
     "DELETE FROM audit_events WHERE sequence = 1",
     "event 1 is missing: the trail starts at event 2"},
    {"row inserted in the middle", QUILLON_INSERT_AT_THREE, QUILLON_INSERT_AT_THREE, "event 3 ("},
    {"row appended with a made-up hash", QUILLON_APPEND_SIXTH, QUILLON_APPEND_SIXTH, "event 6 ("},
    {"changed raw block", "UPDATE blocks SET raw = zeroblob(65536)",
     "UPDATE blocks SET raw = set_byte(raw, 100, get_byte(raw, 100) # 1)",
     "block 0/0 of 00:1A:2B:3C:4D:5E (stamp 2024/03/09-00:00:00"},
};

TEST_P(AuditTest, TamperingBehindTheProgramsBackIsNamed) {
  for (const Tampering& tampering : kTamperings) {
    // Failures inside the loop are labelled with the kind of tampering being tried.
    SCOPED_TRACE(tampering.name);
    // A fresh archive for each kind.
    const bool postgres = GetParam() == Engine::Postgres;
    if (postgres) {
      // On PostgreSQL each kind gets a newly created database. On SQLite the file and its WAL and
      // shared-memory companions are removed, so that no earlier kind's pages come back.
      const std::optional<std::string> uri = SharedPostgresServer().CreateDatabase(database_);
      ASSERT_TRUE(uri);
    } else {
      std::filesystem::remove(location_);
      std::filesystem::remove(location_ + "-wal");
      std::filesystem::remove(location_ + "-shm");
    }
    {
      // Five events and a block are recorded, then the archive is closed before the raw SQL runs.
      Archive archive = OpenArchive();
      RecordFive(archive);
    }
    // Dropping the triggers and tampering run together, in one call.
    RunOnArchive(location_, GetParam(), database_,
                 std::string(postgres ? kDropPostgresTriggers : kDropSqliteTriggers) +
                     (postgres ? tampering.postgres : tampering.sqlite));
    Archive archive = OpenArchive();
    const AuditCheck check = MustVerify(archive);
    EXPECT_FALSE(check.intact);
    EXPECT_NE(check.problem.find(tampering.found), std::string::npos) << check.problem;
    // Only the first break is named.
    EXPECT_EQ(check.problem.find("; "), std::string::npos) << check.problem;
  }
}

// Runs each TEST_P above on every archive engine the fixture provides.
QUILLON_ARCHIVE_ENGINES(AuditTest);

} // namespace
} // namespace quillon::archive::test
