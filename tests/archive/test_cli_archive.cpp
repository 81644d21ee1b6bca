// quillon-cli archive list|export|import on a SQLite archive: what it prints, the files it
// writes, and that a failing import stores nothing.
#include "archive_test_data.h"

#include "logs/log_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace quillon::archive::test {
namespace {

struct CliRun {
  int exitCode = -1;
  std::string out; // standard output and error together
};

class CliArchiveTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("quillon-cli-archive-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Runs quillon-cli in the folder on an archive there; arguments are plain words.
  CliRun Cli(const std::string& arguments, const std::string& archive = "archive.sqlite") {
    const std::string command = "cd '" + folder_.string() + "' && " QUILLON_CLI_EXE " " +
                                arguments + " --archive " + archive + " 2>&1";
    CliRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
      return run;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
      run.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  std::string Read(const std::string& name) {
    std::ifstream file(folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path folder_;
};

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
