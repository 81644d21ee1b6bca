// quillon-cli archive list|export|import on a SQLite archive: what it prints, the files it
// writes, and that a failing import stores nothing.
#include "cli_archive_fixture.h"
#include "archive/local_zone.h"

#include "logs/log_files.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace quillon::archive::test {
namespace {

TEST_F(CliArchiveTest, ImportListAndExportARawFile) {
  // 120 one-minute records from 00:00 end at 01:59. The second block starts at 03:00, so the list
  // below shows a gap between them and 180 records up to 03:59.
  const DownloadedBlock first = MakeBlock({.start = At(2024, 3, 9), .count = 120});
  const DownloadedBlock second = MakeBlock({.start = At(2024, 3, 9, 3), .count = 60});
  Write("a.qnb", RawLogFileBytes(first.bytes, 1));
  Write("b.qnb", RawLogFileBytes(second.bytes, 1));

  // The dashed lowercase MAC is accepted and stored in colon form.
  CliRun run = Cli("archive import a.qnb b.qnb --logger 00-1a-2b-3c-4d-5e");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, "2 blocks stored, 0 already archived; records: 180 inserted, 0 already "
                     "archived, 0 conflicting\n");
  // Importing the same file again stores nothing: its block and all 120 records are already
  // archived.
  run = Cli("archive import a.qnb --logger 00:1A:2B:3C:4D:5E");
  EXPECT_EQ(run.out, "0 blocks stored, 1 already archived; records: 0 inserted, 120 already "
                     "archived, 0 conflicting\n");

  run = Cli("archive list");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, "00:1A:2B:3C:4D:5E (model unknown) \"\": 180 records from 2024/03/09 "
                     "00:00:00 to 2024/03/09 03:59:00\n"
                     "  gap from 2024/03/09 01:59:00 to 2024/03/09 03:00:00\n");

  run = Cli("archive export --logger 00:1A:2B:3C:4D:5E --csv all.csv");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // The export must equal the CSV built straight from the two blocks, in order.
  CsvDocument expected = BuildCsvDocument(first.bytes, 1, false);
  AppendCsvRows(second.bytes, 1, expected, false);
  EXPECT_EQ(Read("all.csv"), expected.text);

  // --from 03:59:00 keeps only the last record, and --iso writes its time in ISO form with a zone
  // offset.
  run = Cli(
      "archive export --logger 00:1A:2B:3C:4D:5E --from 2024-03-09T03:59:00 --csv last.csv --iso");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::string last = Read("last.csv");
  // Imported here, in this machine's zone: the header names it.
  EXPECT_EQ(last.substr(0, last.find("\r\n")),
            "Date Time (" + archive::LocalZoneName() + "),Temp C,Temp F,Humidity,Dew Point");
  EXPECT_NE(last.find("\r\n2024-03-09T03:59:00+"), std::string::npos) << last;
}

TEST_F(CliArchiveTest, FailuresSayWhyAndLeaveNothingBehind) {
  Write("good.qnb", RawLogFileBytes(MakeBlock({.start = At(2024, 3, 9), .count = 10}).bytes, 1));
  // A file of 1000 bytes cannot be a raw block file, which must have 65536 bytes.
  Write("short.qnb", std::vector<std::uint8_t>(1000, 0xFF));

  // One bad file fails the whole import, so even good.qnb is not stored.
  CliRun run = Cli("archive import good.qnb short.qnb --logger 00:1A:2B:3C:4D:5E");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("short.qnb: a raw block file has 65536 bytes, this one 1000; nothing was "
                         "imported"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Cli("archive list").out, "The archive holds no loggers.\n");

  // Exporting an unknown logger fails without creating the output file.
  run = Cli("archive export --logger 00:1A:2B:3C:4D:5E --csv out.csv");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "quillon-cli: logger 00:1A:2B:3C:4D:5E is not in the archive\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.csv"));

  // A folder in place of the archive file makes the CLI fail with a message naming the archive.
  std::filesystem::create_directories(folder_ / "folder.sqlite");
  run = Cli("archive list", "folder.sqlite");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("quillon-cli: archive folder.sqlite: "), std::string::npos) << run.out;
}

TEST_F(CliArchiveTest, ARandomFileIsRefusedAndAStoredBlockCanBeRemoved) {
  std::vector<std::uint8_t> random(kRawBlockFileSize);
  // A fixed linear congruential sequence, so the random file is the same on every run.
  std::uint32_t state = 7;
  for (std::uint8_t& byte : random) {
    state = state * 1103515245U + 12345U;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  random[254] = 1; // even with the marker its records are no dates
  Write("random.qnb", random);
  CliRun run = Cli("archive import random.qnb --logger 00:1A:2B:3C:4D:5E");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("random.qnb: not a raw block file: its record "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("; nothing was imported"), std::string::npos) << run.out;
  EXPECT_EQ(Cli("archive list").out, "The archive holds no loggers.\n");

  const DownloadedBlock block = MakeBlock({.start = At(2024, 3, 9), .count = 30});
  const std::vector<std::uint8_t> file = RawLogFileBytes(block.bytes, 1);
  Write("a.qnb", file);
  ASSERT_EQ(Cli("archive import a.qnb --logger 00:1A:2B:3C:4D:5E").exitCode, 0);
  // The block is named by the SHA-256 of the whole imported file.
  const std::string hash = DigestHex(Sha256(file)); // what sha256sum a.qnb prints
  run = Cli("archive remove-block " + hash + " --logger 00:1A:2B:3C:4D:5E");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // All 30 records go, because no other block holds them.
  EXPECT_EQ(run.out, "removed block " + hash +
                         " of 00:1A:2B:3C:4D:5E (imported, first record 2024/03/09-00:00:00): 30 "
                         "records removed, 0 kept (another block holds them), 0 replaced by "
                         "another block's value, 0 conflicting values removed\n");
  // The logger itself stays in the archive, with no records.
  EXPECT_EQ(Cli("archive list").out,
            "00:1A:2B:3C:4D:5E (model unknown) \"\": 0 records\n");
  // The removal stands in the audit trail with the block it took out and its records.
  run = Cli("audit list --json");
  EXPECT_NE(run.out.find("archive remove-block"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(hash), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("records_removed"), std::string::npos) << run.out;
  EXPECT_EQ(Cli("audit verify").exitCode, 0);
  // Once the block is gone, removing it again fails with exit code 1.
  run = Cli("archive remove-block " + hash + " --logger 00:1A:2B:3C:4D:5E");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("has no stored block with SHA-256"), std::string::npos) << run.out;
  // A hash too short to be a SHA-256 is a usage mistake, exit code 2.
  EXPECT_EQ(Cli("archive remove-block 12ab --logger 00:1A:2B:3C:4D:5E").exitCode, 2);
}

// A location holding a quote, a newline and an escape would, printed raw, forge a second logger
// line and clear the terminal. The list must escape all of them.
TEST_F(CliArchiveTest, StoredTextsCannotForgeLines) {
  {
    Result<Archive> archive = Archive::Open((folder_ / "archive.sqlite").string());
    ASSERT_TRUE(archive.ok()) << archive.error();
    LoggerIdentity identity = Identity();
    identity.location = "Dock\"\n00:00:00:00:00:01 QN-22S-THL \"\x1b[2J";
    identity.model.reset();
    ASSERT_TRUE(archive->Store(identity, std::vector{MakeBlock({.start = At(2024, 3, 9),
                                                                 .count = 2})})
                    .ok());
  }
  // A model caption an older version left, shown as it was kept.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder_ / "archive.sqlite").c_str(), &db), SQLITE_OK);
  // The caption is changed by SQL directly, ending in a carriage return.
  EXPECT_EQ(sqlite3_exec(db, "UPDATE loggers SET model_caption = 'QN-20S-TH' || char(13)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // The carriage return, quotes, newline and escape all appear as visible escapes on one line.
  EXPECT_EQ(Cli("archive list").out,
            "00:1A:2B:3C:4D:5E QN-20S-TH\\r \"Dock\\\"\\n00:00:00:00:00:01 QN-22S-THL "
            "\\\"\\x1b[2J\": 2 records from 2024/03/09 00:00:00 to 2024/03/09 00:01:00\n");
}

TEST_F(CliArchiveTest, CommandsThatReadChangeNothing) {
  // Another program's database.
  const std::string other = (folder_ / "other.sqlite").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::string before = Read("other.sqlite");
  // Import is included with the reading commands: it writes to an archive, but it must still
  // refuse a foreign database before changing anything.
  for (const std::string command :
       {"archive list", "archive export --logger 00:1A:2B:3C:4D:5E --csv out.csv",
        "log stats --logger 00:1A:2B:3C:4D:5E",
        "archive import a.qnb --logger 00:1A:2B:3C:4D:5E"}) {
    // The file to import is written only for the import command.
    if (command.find("import") != std::string::npos)
      Write("a.qnb", RawLogFileBytes(MakeBlock({.start = At(2024, 3, 9), .count = 3}).bytes, 1));
    const CliRun run = Cli(command, "other.sqlite");
    EXPECT_EQ(run.exitCode, 1) << command;
    EXPECT_NE(run.out.find("archive other.sqlite: not a quillon archive (it holds other tables: "
                           "notes); it was left unchanged"),
              std::string::npos)
        << command << ": " << run.out;
  }
  // The foreign database must be byte for byte as before, with no WAL file left beside it.
  EXPECT_EQ(Read("other.sqlite"), before);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "other.sqlite-wal"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.csv"));

  // A mistyped archive: nothing is created by reading it.
  for (const std::string command :
       {"archive list", "archive export --logger 00:1A:2B:3C:4D:5E --csv out.csv"}) {
    const CliRun run = Cli(command, "archve.sqlite");
    EXPECT_EQ(run.exitCode, 1) << command;
    EXPECT_NE(run.out.find("archive archve.sqlite: there is no archive there"), std::string::npos)
        << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "archve.sqlite"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.csv"));
}

// As root the reader runs as nobody, so that permissions hold for it.
TEST_F(CliArchiveTest, AReadOnlyArchiveCanBeListedAndExported) {
  const bool root = ::geteuid() == 0;
  // Under root the CLI is started through setpriv, so that the reader is really denied writing.
  const std::string as = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  // The test folder is opened to everyone, so the other user can reach the archives and write the
  // CSV files.
  std::filesystem::permissions(folder_, std::filesystem::perms::all);
  const DownloadedBlock block = MakeBlock({.start = At(2024, 3, 9), .count = 20});
  const std::string expectedCsv = BuildCsvDocument(block.bytes, 1, false).text;
  // The archives are created by the test's own user, so under root they belong to another user
  // than the reader.
  const auto makeArchive = [&](const std::string& name) {
    std::filesystem::create_directories(folder_ / name);
    Result<Archive> archive = Archive::Open((folder_ / name / "archive.sqlite").string());
    ASSERT_TRUE(archive.ok()) << archive.error();
    ASSERT_TRUE(archive->Store(Identity(), std::vector{block}).ok());
  };
  const auto readable = [&](const std::string& name) {
    const std::string path = name + "/archive.sqlite";
    // The CLI is run with the prefix command in as, reading the archive from the given path.
    CliRun run = Cli("archive list", path, as);
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.out;
    EXPECT_EQ(run.out.rfind("00:1A:2B:3C:4D:5E QN-20S-TH \"Cold room 2\": 20 records", 0), 0U)
        << run.out;
    run = Cli("archive export --logger 00:1A:2B:3C:4D:5E --csv " + name + ".csv", path, as);
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.out;
    EXPECT_EQ(Read(name + ".csv"), expectedCsv) << name;
  };

  // A file nobody may write, in a folder nobody may write.
  makeArchive("sealed");
  // The file cannot be written by anyone, and the folder allows no new files.
  chmod((folder_ / "sealed/archive.sqlite").c_str(), 0444);
  chmod((folder_ / "sealed").c_str(), 0555);
  readable("sealed");
  // Reading did not leave a shared-memory file beside the archive.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "sealed/archive.sqlite-shm"));

  if (!root) {
    // Write access to the folder comes back before the skip, so the test's cleanup can remove it.
    chmod((folder_ / "sealed").c_str(), 0755);
    GTEST_SKIP() << "the cases of another user's archive need root to be that other user";
  }
  // Another user's archive in a shared folder: the reader shares the log beside it.
  makeArchive("shared");
  // A world-writable folder with the sticky bit: the reader may create the log beside the archive.
  chmod((folder_ / "shared").c_str(), 01777);
  readable("shared");
  // Another user's archive in that user's own folder, which that user may still write to: there
  // is no safe way to read it alongside its writer, and the reader says so.
  makeArchive("owned");
  // The folder keeps its default mode, so only its owner may write to it, and the reader refuses
  // rather than read it.
  const CliRun run = Cli("archive list", "owned/archive.sqlite", as);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("archive owned/archive.sqlite: cannot be read safely from here"),
            std::string::npos)
      << run.out;
  // Write access to the sealed folder comes back, so it can be removed after the test.
  chmod((folder_ / "sealed").c_str(), 0755);
}

} // namespace
} // namespace quillon::archive::test
