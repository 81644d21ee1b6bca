// quillon-cli alarm list|ack on a SQLite archive holding alarms the monitor would have raised:
// the columns and the JSON, the filters, and an acknowledgement given once, with a comment, by
// the OS user, recorded in the audit trail.
#include "cli_archive_fixture.h"

#include <pwd.h>

namespace quillon::archive::test {
namespace {

using CliAlarmTest = CliArchiveTest;

// The rule text is stored with the alarm and shown verbatim, both in the list and in the JSON.
constexpr const char* kRule =
    "rule cold-room temperature_c high 8 delay 10m consecutive hysteresis 0.5 level alarm";

// The name of the real user running the test, which the CLI is expected to record as the
// acknowledger. It is empty if the user has no passwd entry.
std::string OsUser() {
  const passwd* entry = getpwuid(getuid());
  return entry ? entry->pw_name : "";
}

// Seeds two alarms into the archive.sqlite that the Cli runs here read: a value alarm that is
// still active, and an ended system alarm.
class CliAlarmArchive : public CliAlarmTest {
protected:
  void SetUp() override {
    CliAlarmTest::SetUp();
    // The CLI's own commands read this same file.
    Result<Archive> archive = Archive::Open((folder_ / "archive.sqlite").string());
    ASSERT_TRUE(archive) << archive.error();
    StoredAlarm value;
    value.loggerMac = kMac;
    value.rule = kRule;
    value.series = SeriesId::TemperatureC;
    value.startedUtc = 1'800'000'000; // 2027-01-15T08:00:00Z
    value.extreme = 9.5;
    // Three hundred seconds after the start, which the list shows as 08:05:00Z.
    value.extremeUtc = 1'800'000'300;
    StoredAlarm system;
    system.loggerMac = "00:1A:2B:3C:4D:60";
    system.rule = "not answering for 120 s";
    system.system = SystemAlarmKind::NotAnswering;
    system.level = AlarmLevel::Warning;
    // A thousand seconds before the value alarm, so the list shows 07:43:20Z. The end, 500 s
    // later, shows as 07:51:40Z.
    system.startedUtc = 1'799'999'000;
    system.endedUtc = 1'799'999'500;
    // Retrospective alarms show "records" in the SEEN column, against "live" for the value alarm.
    system.retrospective = true;
    // The alarms are numbered in the order they are raised, so the value alarm is 1 and the system
    // alarm is 2.
    ASSERT_TRUE(archive->RaiseAlarm(value));
    ASSERT_TRUE(archive->RaiseAlarm(system));
  }
};

TEST_F(CliAlarmArchive, ListsEachAlarmWithItsLoggerInColumnsAndJson) {
  CliRun run = Cli("alarm list");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out,
            "ID    LOGGER            LEVEL   KIND             SERIES        STARTED (UTC)        "
            "ENDED (UTC)          SEEN    EXTREME                       ACKNOWLEDGED\n"
            "2     00:1A:2B:3C:4D:60 warning not-answering    -             2027-01-15T07:43:20Z "
            "2027-01-15T07:51:40Z records -                             no\n"
            "      rule: not answering for 120 s\n"
            "1     00:1A:2B:3C:4D:5E alarm   value            temperature_c 2027-01-15T08:00:00Z "
            "active               live    9.5 at 2027-01-15T08:05:00Z   no\n"
            "      rule: " +
                std::string(kRule) + "\n");

  // --active drops alarm 2, which has ended. The dashed lowercase MAC still selects alarm 1, and
  // level "alarm" is given severity "critical" in JSON.
  run = Cli("alarm list --active --logger 00-1a-2b-3c-4d-5e --json");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // Appended in place: GCC 12 warns falsely on a temporary string joined to a long literal.
  std::string json = "[{\"id\":1,\"logger\":\"00:1A:2B:3C:4D:5E\",\"kind\":\"value\",\"rule\":\"";
  json += kRule;
  json += "\",\"series\":\"temperature_c\",\"level\":\"alarm\",\"severity\":"
          "\"critical\",\"started\":\"2027-01-15T08:00:00Z\",\"ended\":null,"
          "\"extreme\":9.5,\"extreme_time\":\"2027-01-15T08:05:00Z\","
          "\"retrospective\":false,\"acknowledged_by\":null,\"acknowledged\":null,"
          "\"comment\":null}]\n";
  EXPECT_EQ(run.out, json);

  // A filter that matches nothing still succeeds, with exit code 0 and a message.
  run = Cli("alarm list --logger 00:1A:2B:3C:4D:99");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, "No alarms match.\n");
}

TEST_F(CliAlarmArchive, AnAcknowledgementNeedsACommentIsGivenOnceAndIsAudited) {
  CliRun run = Cli("alarm ack 1");
  // A missing comment is a usage mistake, exit code 2, and nothing is acknowledged.
  EXPECT_EQ(run.exitCode, 2) << run.out;
  EXPECT_NE(run.out.find("alarm ack needs --comment TEXT"), std::string::npos) << run.out;
  // A comment of spaces only counts as none.
  run = Cli("alarm ack 1 --comment '   '");
  EXPECT_EQ(run.exitCode, 2) << run.out;
  // An unknown alarm number is a failure, exit code 1, not a usage mistake.
  run = Cli("alarm ack 7 --comment checked");
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("there is no alarm 7"), std::string::npos) << run.out;

  // The shell is sh: printf puts the escape character into the comment.
  run = Cli("alarm ack 1 --comment \"$(printf 'door open\\033[2J; closed')\"");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("Alarm 1 of 00:1A:2B:3C:4D:5E acknowledged by " + OsUser()),
            std::string::npos)
      << run.out;

  // The second acknowledgement is refused and names who gave the first one.
  run = Cli("alarm ack 1 --comment again");
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("alarm 1 was already acknowledged by " + OsUser()), std::string::npos)
      << run.out;

  run = Cli("alarm list --logger 00:1A:2B:3C:4D:5E");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // The comment as typed, its escape shown rather than sent to the terminal.
  EXPECT_NE(run.out.find("      comment: door open\\x1b[2J; closed\n"), std::string::npos)
      << run.out;
  // The acknowledger is followed by the time it was given, which starts with the year.
  EXPECT_NE(run.out.find("   " + OsUser() + " 20"), std::string::npos) << run.out;

  run = Cli("audit list --json");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  // The acknowledgement is appended to the audit trail against the alarm's logger.
  EXPECT_NE(run.out.find("\"logger\":\"00:1A:2B:3C:4D:5E\",\"action\":\"alarm acknowledge\""),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"reason\":\"door open\\u001b[2J; closed\""), std::string::npos)
      << run.out;
  EXPECT_EQ(Cli("audit verify").exitCode, 0);
}

// Uses the fixture without alarms, since each of these is refused while the command line is read,
// with exit code 2 and a message naming the mistake.
TEST_F(CliAlarmTest, UsageMistakesAreNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"alarm", "alarm needs list or ack"},
      {"alarm silence 1", "unknown alarm command silence"},
      {"alarm ack", "needs the alarm's number"},
      {"alarm ack x1 --comment c", "not 'x1'"},
      {"alarm ack 1 --comment c --active", "alarm ack takes only"},
      {"alarm list --comment c", "--comment belongs to alarm ack"},
      {"alarm list --from 2026-01-01", "take no --from or --to"},
      {"alarm list --limit humidity:..60", "--limit and --mkt-dh belong to"},
      {"alarm list --device 10.0.0.5", "alarm commands work without a logger"},
      {"info --active", "--active belongs to alarm list"},
  };
  for (const auto& [words, expected] : cases) {
    SCOPED_TRACE(words);
    const CliRun run = Cli(words);
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
  }
}

} // namespace
} // namespace quillon::archive::test
