// quillon-cli audit list|verify on a SQLite archive, and the events the archive commands leave:
// an import with its counts, an export with the written file's SHA-256.
#include "cli_archive_fixture.h"

#include "core/sha256.h"
#include "logs/log_files.h"

#include <regex>
#include <sqlite3.h>

namespace quillon::archive::test {
namespace {

using CliAuditTest = CliArchiveTest;

// The SHA-256 of a file's contents as read into a string, written as hex, the form in which the
// audit events carry it.
std::string FileSha256(const std::string& text) {
  return DigestHex(
      Sha256(ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

TEST_F(CliAuditTest, ImportAndExportAreListedAndTheTrailVerifies) {
  Write("a.qnb", RawLogFileBytes(MakeBlock({.start = At(2024, 3, 9), .count = 120}).bytes, 1));
  ASSERT_EQ(Cli("archive import a.qnb --logger 00-1a-2b-3c-4d-5e").exitCode, 0);
  ASSERT_EQ(
      Cli("archive export --logger 00:1A:2B:3C:4D:5E --from 2024-03-09 --csv out.csv").exitCode, 0);

  CliRun run = Cli("audit list");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // Each event is listed as number, time, user@host, program with version, logger and action, then
  // the "after" JSON, with the files named by absolute path.
  const std::regex listed(
      "#1 \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z [^@\n]+@[^ \n]* \\(quillon-cli "
      "[^)]+\\) 00:1A:2B:3C:4D:5E: archive import\n"
      "    after: "
      "\\{\"files\":\\[\"/[^\"]*/a\\.qnb\"\\],\"blocks_stored\":1,\"blocks_already_archived\":0,"
      "\"records_inserted\":120,\"records_already_archived\":0,\"records_conflicting\":0\\}\n"
      "#2 [^\n]+ 00:1A:2B:3C:4D:5E: archive export\n"
      "    after: \\{\"file\":\"/[^\"]*/out\\.csv\",\"sha256\":\"" +
      FileSha256(Read("out.csv")) +
      "\",\"bytes\":\\d+,\"range\":\\{\"from\":\"2024/03/09 00:00:00\",\"to\":null\\},"
      "\"form\":\"plain\"\\}\n");
  EXPECT_TRUE(std::regex_match(run.out, listed)) << run.out;

  run = Cli("audit list --logger 00:1A:2B:3C:4D:5F");
  EXPECT_EQ(run.out, "No audit events match.\n");
  // A time range with no events prints the same message as a logger with no events.
  run = Cli("audit list --from 2000-01-01 --to 2000-01-02");
  EXPECT_EQ(run.out, "No audit events match.\n");
  run = Cli("audit list --json --logger 00:1A:2B:3C:4D:5E");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.rfind("[{\"sequence\":1,\"time\":\"", 0), 0U) << run.out;
  EXPECT_NE(run.out.find(",\n {\"sequence\":2,"), std::string::npos) << run.out;
  // "after" is itself a JSON text, so it appears as a string with its quotes escaped.
  EXPECT_NE(run.out.find("\"after\":\"{\\\"files\\\":[\\\"" + folder_.string() + "/a.qnb\\\"],"),
            std::string::npos)
      << run.out;
  // The JSON array closes right after the last event's final string field.
  EXPECT_EQ(run.out.substr(run.out.size() - 4), "\"}]\n");

  run = Cli("audit verify");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // Verification reports the event count, the chain head and the stored blocks checked.
  EXPECT_TRUE(std::regex_match(run.out, std::regex("The audit trail is intact: 2 events, chain "
                                                   "head [0-9a-f]{64}; 1 stored blocks match "
                                                   "their SHA-256\\.\n")))
      << run.out;

  // Changed behind the program's back.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder_ / "archive.sqlite").c_str(), &db), SQLITE_OK);
  // Only the update trigger needs dropping before a stored event can be changed behind the
  // program's back.
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TRIGGER audit_events_refuse_update;"
                         "UPDATE audit_events SET after_value = '{}' WHERE sequence = 1",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  run = Cli("audit verify");
  EXPECT_EQ(run.exitCode, 1);
  // Verification exits with 1 and names the first event whose content no longer matches its hash.
  EXPECT_TRUE(std::regex_match(
      run.out, std::regex("quillon-cli: audit verify: event 1 \\([^)]+, archive import\\) does "
                          "not match its hash: it was changed after it was recorded\n")))
      << run.out;
}

TEST_F(CliAuditTest, AReportOfTheArchiveIsRecordedWithItsFilesHash) {
  Write("a.qnb", RawLogFileBytes(MakeBlock({.start = At(2024, 3, 9), .count = 120}).bytes, 1));
  ASSERT_EQ(Cli("archive import a.qnb --logger 00:1A:2B:3C:4D:5E").exitCode, 0);
  // --to with a date alone means the end of that day, so the recorded range reads 23:59:59.
  CliRun run = Cli("report --pdf r.pdf --logger 00:1A:2B:3C:4D:5E --to 2024-03-09");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  run = Cli("audit list --json");
  EXPECT_NE(run.out.find("\"logger\":\"00:1A:2B:3C:4D:5E\",\"action\":\"report\",\"before\":null,"
                         "\"after\":\"{\\\"file\\\":\\\"" +
                         folder_.string() + "/r.pdf\\\",\\\"sha256\\\":\\\"" +
                         FileSha256(Read("r.pdf")) + "\\\","),
            std::string::npos)
      << run.out;
  EXPECT_NE(
      run.out.find("\\\"range\\\":{\\\"from\\\":null,\\\"to\\\":\\\"2024/03/09 23:59:59\\\"}"),
      std::string::npos)
      << run.out;
}

TEST_F(CliAuditTest, AStopForADownloadIsRecordedWithItsReasonAndNeedsOneWhenRequired) {
  const auto Has = [](const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  };
  // With --require-reason and no --reason the command is refused before anything is sent, and no
  // archive is created.
  const CliRun refused =
      Cli("--demo log get 0 0 --csv b.csv --stop-logging --require-reason");
  EXPECT_EQ(refused.exitCode, 2) << refused.out;
  EXPECT_TRUE(Has(refused.out, "needs --reason TEXT; nothing was sent")) << refused.out;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "archive.sqlite"));

  // With a reason, stopping the logger is recorded with the settings before and the accepted
  // settings after.
  const CliRun stopped = Cli("--demo log get 0 0 --csv b.csv --stop-logging --require-reason "
                             "--reason 'weekly check'");
  ASSERT_EQ(stopped.exitCode, 0) << stopped.out;
  const CliRun list = Cli("audit list --json");
  EXPECT_TRUE(Has(list.out, R"("logger":"02:51:4E:22:0A:17","action":"data log stopped")"))
      << list.out;
  EXPECT_TRUE(Has(list.out, R"(\"enabled\":true,\"recording\":true)")) << list.out;
  EXPECT_TRUE(Has(list.out, R"(\"outcome\":\"accepted\",\"values\":{\"enabled\":false,\"recording\":false)"))
      << list.out;
  EXPECT_TRUE(Has(list.out, R"("reason":"weekly check")")) << list.out;
  EXPECT_EQ(Cli("audit verify").exitCode, 0);
}

TEST_F(CliAuditTest, UsageMistakesAreRefused) {
  // Each is refused as a usage mistake, exit code 2: no subcommand or an unknown one, an option
  // the subcommand does not take, month 13, or a range that ends before it starts.
  for (const char* arguments :
       {"audit", "audit show", "audit verify --logger 00:1A:2B:3C:4D:5E", "audit list --csv x.csv",
        "audit list --from 2024-13-01", "audit list --from 2024-03-02 --to 2024-03-01"}) {
    const CliRun run = Cli(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments << ": " << run.out;
  }
}

} // namespace
} // namespace quillon::archive::test
