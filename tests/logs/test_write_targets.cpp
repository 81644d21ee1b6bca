// Saving to a name that is not a regular file: a pipe or a character device is written to as it
// is and stays what it was, anything else is refused, and a regular file is replaced only whole.
#include "logs/log_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

namespace quillon {
namespace {

mode_t TypeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Reads a named pipe until `expected` bytes came or ten seconds went by. The read end is open
// before this returns, so a writer finds its reader.
std::future<std::string> ReadPipe(const std::string& path, std::size_t expected) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return std::async(std::launch::async, [fd, expected] {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[8192];
    while (fd >= 0 && got.size() < expected && std::chrono::steady_clock::now() < end) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0)
        got.append(buffer, static_cast<std::size_t>(n));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd >= 0)
      ::close(fd);
    return got;
  });
}

class WriteTargets : public ::testing::Test {
protected:
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

private:
  QTemporaryDir dir_;
};

TEST_F(WriteTargets, ANamedPipeGetsEveryByteAndStaysAPipe) {
  const std::string pipe = Path("pipe.csv");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // More than a pipe holds, so the writer has to wait for the reader on the way.
  const std::string bytes(300'000, 'p');
  std::future<std::string> read = ReadPipe(pipe, bytes.size());
  EXPECT_EQ(WriteWholeFile(pipe, bytes), std::nullopt);
  EXPECT_EQ(read.get(), bytes);
  EXPECT_EQ(TypeOf(pipe), S_IFIFO);
}

TEST_F(WriteTargets, APipeNobodyReadsIsAFailureNotAWait) {
  const std::string pipe = Path("pipe.csv");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto error = WriteWholeFile(pipe, std::string_view("rows"));
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("no program is reading"), std::string::npos) << *error;
  EXPECT_EQ(TypeOf(pipe), S_IFIFO);
}

TEST_F(WriteTargets, CharacterDevicesAreWrittenToAndAFullOneFails) {
  EXPECT_EQ(WriteWholeFile("/dev/null", std::string_view("rows")), std::nullopt);
  EXPECT_EQ(TypeOf("/dev/null"), S_IFCHR);
  if (TypeOf("/dev/full") != S_IFCHR)
    GTEST_SKIP() << "no /dev/full here";
  const auto error = WriteWholeFile("/dev/full", std::string_view("rows"));
  ASSERT_TRUE(error);
  EXPECT_NE(error->find(std::strerror(ENOSPC)), std::string::npos) << *error;
  EXPECT_EQ(TypeOf("/dev/full"), S_IFCHR);
}

TEST_F(WriteTargets, WhatIsNeitherFileNorStreamIsRefusedAndLeftAsItWas) {
  const std::string folder = Path("folder");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string socketPath = Path("socket");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // A link to nothing would have the file made wherever it points.
  const std::string nowhere = Path("nowhere");
  ASSERT_EQ(::symlink(Path("made-through-the-link").c_str(), nowhere.c_str()), 0);

  struct Case {
    std::string path;
    mode_t type;
    const char* said;
  };
  for (const Case& c :
       {Case{folder, S_IFDIR, "it is a folder"}, Case{socketPath, S_IFSOCK, "it is a socket"},
        Case{nowhere, S_IFLNK, "symbolic link to nothing"}}) {
    SCOPED_TRACE(c.path);
    const auto error = WriteWholeFile(c.path, std::string_view("rows"));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(c.said), std::string::npos) << *error;
    EXPECT_EQ(TypeOf(c.path), c.type);
  }
  EXPECT_EQ(TypeOf(Path("made-through-the-link")), 0u);
  ::close(sock);
}

TEST_F(WriteTargets, ALinkToAFileKeepsTheLinkAndReplacesItsTarget) {
  const std::string target = Path("real.csv");
  ASSERT_EQ(WriteWholeFile(target, std::string_view("old")), std::nullopt);
  const std::string link = Path("link.csv");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(WriteWholeFile(link, std::string_view("new")), std::nullopt);
  EXPECT_EQ(TypeOf(link), S_IFLNK);
  EXPECT_EQ(Contents(target), "new");
}

// The raw file and its CSV belong together: a stream that fails leaves the old file as it was;
// one that takes its bytes goes with the new file.
TEST_F(WriteTargets, AFileAndAStreamAreWrittenTogetherOrTheFileStays) {
  const std::string raw = Path("log.qnb");
  ASSERT_EQ(WriteWholeFile(raw, std::string_view("old")), std::nullopt);
  if (TypeOf("/dev/full") == S_IFCHR) {
    const auto error = WriteWholeFiles({{raw, "new"}, {"/dev/full", "rows"}});
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("/dev/full"), std::string::npos) << *error;
    EXPECT_EQ(Contents(raw), "old");
  }

  const std::string pipe = Path("pipe.csv");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::future<std::string> read = ReadPipe(pipe, 4);
  EXPECT_EQ(WriteWholeFiles({{raw, "new"}, {pipe, "rows"}}), std::nullopt);
  EXPECT_EQ(read.get(), "rows");
  EXPECT_EQ(Contents(raw), "new");
  EXPECT_EQ(TypeOf(pipe), S_IFIFO);
}

TEST_F(WriteTargets, AStreamKeepsItsNameWhereAFileGetsQnb) {
  const std::string pipe = Path("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(WithQnbExtension(pipe), pipe);
  EXPECT_EQ(WithQnbExtension("/dev/null"), "/dev/null");
  EXPECT_EQ(WithQnbExtension("-"), "-");
  EXPECT_EQ(WithQnbExtension(Path("block")), Path("block") + ".qnb");
}

} // namespace
} // namespace quillon
