// An archive written before version 5 held a logger's model and firmware as the main window's
// words. Opened to store, it holds the values; a word that is no value stays as it was, and the
// audit trail records each logger changed without touching the events before.
#include "archive_fixture.h"

namespace quillon::archive::test {
namespace {

using IdentityMigrationTest = ArchiveTest;

struct OldLogger {
  const char* mac;
  const char* model;    // as the older version stored it
  const char* firmware; // as the older version stored it
  std::optional<LoggerModel> typedModel;
  std::optional<FirmwareVersion> typedFirmware;
  const char* modelKept; // the caption left in place
  const char* firmwareKept;
  const char* after; // the audit event's value after; nullptr: no event
};

const OldLogger kOldLoggers[] = {
    {"00:0E:C6:00:00:01", "QN-22S-THL", "FW: V01.08", LoggerModel{0xD1, 10},
     FirmwareVersion{1, 8}, "", "",
     R"({"model_code":209,"device_type":10,"firmware_major":1,"firmware_minor":8})"},
    {"00:0E:C6:00:00:02", "QN-20S-TH", "FW: V02.0A", LoggerModel{0xD1, 1}, FirmwareVersion{2, 10},
     "", "", R"({"model_code":209,"device_type":1,"firmware_major":2,"firmware_minor":10})"},
    // A logger of no known model was stored as "Unknow": the bytes it reported are gone.
    {"00:0E:C6:00:00:03", "Unknow", "FW: V01.05", std::nullopt, FirmwareVersion{1, 5}, "Unknow",
     "", R"({"model":"Unknow","firmware_major":1,"firmware_minor":5})"},
    {"00:0E:C6:00:00:04", "Unknow", "FW: V1.8 \"beta\"", std::nullopt, std::nullopt, "Unknow",
     "FW: V1.8 \"beta\"", nullptr},
    // Only imported from files: nothing was known.
    {"00:0E:C6:00:00:05", "", "", std::nullopt, std::nullopt, "", "", nullptr},
};

std::string Quoted(const char* text) {
  std::string sql = "'";
  for (const char* c = text; *c != '\0'; ++c)
    sql += *c == '\'' ? std::string("''") : std::string(1, *c);
  return sql + "'";
}

TEST_P(IdentityMigrationTest, CaptionsBecomeValuesAndWhatIsNoValueIsKept) {
  std::vector<AuditEvent> eventsBefore;
  {
    Archive archive = OpenArchive();
    for (const OldLogger& old : kOldLoggers) {
      LoggerIdentity identity;
      identity.mac = old.mac;
      ASSERT_TRUE(archive.Store(identity, {}).ok());
      ASSERT_TRUE(archive.RecordEvent({"ana", "lab-pc", "quillon-cli", "1.0.0"},
                                      {old.mac, "log sync", std::nullopt, "{}", std::nullopt})
                      .ok());
    }
    eventsBefore = archive.AuditEvents({}).value();
  }
  // Back to version 4, holding what that version wrote.
  std::string sql = WithoutTypedIdentitySql();
  for (const OldLogger& old : kOldLoggers)
    sql += std::string("UPDATE loggers SET model = ") + Quoted(old.model) +
           ", firmware = " + Quoted(old.firmware) + " WHERE mac = " + Quoted(old.mac) + ";";
  RunOnArchive(location_, GetParam(), database_,
               sql + WithoutInstantsSql(GetParam()) + "UPDATE schema_version SET version = 4");

  Archive archive = OpenArchive();
  for (const OldLogger& old : kOldLoggers) {
    SCOPED_TRACE(old.mac);
    const LoggerSummary logger = archive.Logger(old.mac).value();
    EXPECT_EQ(logger.model, old.typedModel);
    EXPECT_EQ(logger.firmware, old.typedFirmware);
    EXPECT_EQ(logger.modelCaption, old.modelKept);
    EXPECT_EQ(logger.firmwareCaption, old.firmwareKept);
  }
  EXPECT_EQ(ModelWords(archive.Logger(kOldLoggers[0].mac).value()), "QN-22S-THL");
  EXPECT_EQ(FirmwareWords(archive.Logger(kOldLoggers[1].mac).value()), "02.0A");
  EXPECT_EQ(ModelWords(archive.Logger(kOldLoggers[2].mac).value()), "Unknow");

  // The events before are as they were; one event follows for each logger changed.
  const std::vector<AuditEvent> events = archive.AuditEvents({}).value();
  ASSERT_GE(events.size(), eventsBefore.size());
  for (std::size_t i = 0; i < eventsBefore.size(); ++i)
    EXPECT_EQ(events[i].hash, eventsBefore[i].hash);
  std::vector<AuditEvent> added(events.begin() + static_cast<std::ptrdiff_t>(eventsBefore.size()),
                                events.end());
  std::size_t next = 0;
  for (const OldLogger& old : kOldLoggers) {
    if (old.after == nullptr)
      continue;
    ASSERT_LT(next, added.size());
    const AuditEvent& event = added[next++];
    EXPECT_EQ(event.entry.loggerMac, std::string(old.mac));
    EXPECT_EQ(event.entry.action, "archive migration");
    EXPECT_EQ(event.entry.after, std::string(old.after));
  }
  EXPECT_EQ(next, added.size());
  EXPECT_EQ(added[0].entry.before, R"({"model":"QN-22S-THL","firmware":"FW: V01.08"})");
  const Result<AuditCheck> check = archive.VerifyAudit();
  ASSERT_TRUE(check.ok()) << check.error();
  EXPECT_TRUE(check->intact) << check->problem;

  // The next sync of the logger of no known model puts its reported values in place of the word.
  LoggerIdentity synced;
  synced.mac = kOldLoggers[2].mac;
  synced.model = LoggerModel{0xD1, 5};
  ASSERT_TRUE(archive.Store(synced, {}).ok());
  const LoggerSummary unknown = archive.Logger(synced.mac).value();
  EXPECT_EQ(unknown.model, synced.model);
  EXPECT_EQ(unknown.modelCaption, "");
  EXPECT_EQ(ModelWords(unknown), "model code D1 type 5");

  // Opened again, nothing is migrated twice.
  Archive again = OpenArchive();
  EXPECT_EQ(again.AuditEvents({})->size(), events.size());
}

QUILLON_ARCHIVE_ENGINES(IdentityMigrationTest);

} // namespace
} // namespace quillon::archive::test
