// Files written onto a filesystem that fills up: the write is reported, the old files stay as
// they were and nothing half-written is left. Needs root for a size-limited tmpfs.
#include "logs/log_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quillon {
namespace {

class FullDisk : public ::testing::Test {
public:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root to mount a small filesystem";
    ASSERT_TRUE(scratch_.isValid());
    root_ = scratch_.path().toStdString();
    if (mount("quillon-full", root_.c_str(), "tmpfs", 0, "size=96k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_)
      umount2(root_.c_str(), MNT_DETACH);
  }

  std::string Path(const char* name) const { return root_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

private:
  QTemporaryDir scratch_;
  std::string root_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AFailedWriteIsReportedAndTheOldFilesStay) {
  const std::string oldRaw(65536, 'r');
  const std::string oldCsv = "Date,Time\r\n";
  ASSERT_FALSE(WriteWholeFile(Path("log.qnb"), oldRaw));
  ASSERT_FALSE(WriteWholeFile(Path("log.csv"), oldCsv));

  // The raw block fits again beside the old one only just; its CSV does not.
  const std::string newRaw(20000, 'n');
  const std::string newCsv(64 * 1024, 'c');
  const auto error = WriteWholeFiles({{Path("log.qnb"), newRaw}, {Path("log.csv"), newCsv}});
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("log.csv"), std::string::npos) << *error;

  EXPECT_EQ(Read(Path("log.qnb")), oldRaw);
  EXPECT_EQ(Read(Path("log.csv")), oldCsv);
  EXPECT_EQ(QDir(QString::fromStdString(Path(""))).entryList(QDir::Files | QDir::Hidden).size(), 2);

  // A single file too big for what is left fails the same way.
  EXPECT_TRUE(WriteWholeFile(Path("log.csv"), std::string(80 * 1024, 'x')));
  EXPECT_EQ(Read(Path("log.csv")), oldCsv);
}

} // namespace
} // namespace quillon
