// quillon-cli archive list|export|import on a SQLite archive: what it prints, the files it
// writes, and that a failing import stores nothing.
#include "cli_archive_fixture.h"

#include "logs/log_files.h"

namespace quillon::archive::test {
namespace {

TEST_F(CliArchiveTest, ImportListAndExportARawFile) {
  const DownloadedBlock first = MakeBlock({.start = At(2024, 3, 9), .count = 120});
  const DownloadedBlock second = MakeBlock({.start = At(2024, 3, 9, 3), .count = 60});
  Write("a.qnb", RawLogFileBytes(first.bytes, 1));
  Write("b.qnb", RawLogFileBytes(second.bytes, 1));

  CliRun run = Cli("archive import a.qnb b.qnb --logger 00-1a-2b-3c-4d-5e");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, "2 blocks stored, 0 already archived; records: 180 inserted, 0 already "
                     "archived, 0 conflicting\n");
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
  CsvDocument expected = BuildCsvDocument(first.bytes, 1, false);
  AppendCsvRows(second.bytes, 1, expected, false);
  EXPECT_EQ(Read("all.csv"), expected.text);

  run = Cli(
      "archive export --logger 00:1A:2B:3C:4D:5E --from 2024-03-09T03:59:00 --csv last.csv --iso");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::string last = Read("last.csv");
  EXPECT_EQ(last.substr(0, last.find("\r\n")), "Date Time,Temp C,Temp F,Humidity,Dew Point");
  EXPECT_NE(last.find("\r\n2024-03-09T03:59:00+"), std::string::npos) << last;
}

TEST_F(CliArchiveTest, FailuresSayWhyAndLeaveNothingBehind) {
  Write("good.qnb", RawLogFileBytes(MakeBlock({.start = At(2024, 3, 9), .count = 10}).bytes, 1));
  Write("short.qnb", std::vector<std::uint8_t>(1000, 0xFF));

  CliRun run = Cli("archive import good.qnb short.qnb --logger 00:1A:2B:3C:4D:5E");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("short.qnb: a raw block file has 65536 bytes, this one 1000; nothing was "
                         "imported"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Cli("archive list").out, "The archive holds no loggers.\n");

  run = Cli("archive export --logger 00:1A:2B:3C:4D:5E --csv out.csv");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "quillon-cli: logger 00:1A:2B:3C:4D:5E is not in the archive\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.csv"));

  std::filesystem::create_directories(folder_ / "folder.sqlite");
  run = Cli("archive list", "folder.sqlite");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("quillon-cli: archive folder.sqlite: "), std::string::npos) << run.out;
}

} // namespace
} // namespace quillon::archive::test
