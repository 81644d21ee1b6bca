#pragma once
// quillon-cli run as a program in a folder of its own, on a SQLite archive there.

#include "archive_test_data.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon::archive::test {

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

  // Runs quillon-cli in the folder on an archive there; arguments are plain words. as: a
  // command that runs it as another user ("setpriv ...").
  CliRun Cli(const std::string& arguments, const std::string& archive = "archive.sqlite",
             const std::string& as = "") {
    const std::string command = "cd '" + folder_.string() + "' && " + as + " " QUILLON_CLI_EXE
                                " " + arguments + " --archive " + archive + " 2>&1";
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

} // namespace quillon::archive::test
