// quillon-cli report run as a program: raw files and an archive range to a PDF, read back with
// pdftotext for the identity, the summary figures worked out by hand and each block's SHA-256.
#include "archive/archive.h"
#include "core/sha256.h"
#include "report/pdf_text.h"
#include "report/raw_block_fixture.h"
#include "archive/zone_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

using testing::Block;

class CliReport : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testing::HavePdfToText())
      GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_TRUE(dir.isValid());
  }

  int Cli(const QStringList& arguments) {
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    cli.start(QUILLON_CLI_EXE, arguments);
    if (!cli.waitForFinished(60000))
      return -1;
    err = QString::fromUtf8(cli.readAllStandardError()).toStdString();
    return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
  }
  void Write(const QString& name, const std::vector<std::uint8_t>& bytes) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }
  std::string Text(const QString& pdf) { return testing::PdfText(dir.filePath(pdf)).value_or(""); }

  QTemporaryDir dir;
  std::string err;
};

#define EXPECT_HAS(text, what)                                                                     \
  EXPECT_NE((text).find(what), std::string::npos) << (what) << " in\n" << (text)

TEST_F(CliReport, RawFilesInAnyOrderWithALimit) {
  // Two blocks, given later one first; 20.0, 22.0 and 24.0 °C a minute apart, then 30.0 a day on.
  const auto first =
      Block({{15, 10, 0, 200, 500}, {15, 10, 1, 220, 500}, {15, 10, 2, 240, 500}}, 1);
  const auto second = Block({{16, 10, 2, 300, 400}}, 1);
  Write("a.qnb", first);
  Write("b.qnb", second);
  ASSERT_EQ(Cli({"report", "b.qnb", "a.qnb", "--pdf", "r.pdf", "--limit", "temperature_c:..23"}), 0)
      << err;
  const std::string text = Text("r.pdf");
  EXPECT_HAS(text, "QN-20S-TH");
  EXPECT_HAS(text, "Records: 4, 2026-11-15T10:00:00 to 2026-11-16T10:02:00");
  // Minimum 20.0 at 10:00, maximum 30.0 the next day. The two records above 23 are two runs,
  // ended by the gap of a day, a minute each; the last ends where the records end.
  EXPECT_HAS(text, "20.0 2026-11-15T10:00:00 30.0 2026-11-16T10:02:00");
  EXPECT_HAS(text, "1 2026-11-15T10:02:00 2026-11-15T10:03:00 00:01:00 24.0 2026-11-15T10:02:00");
  EXPECT_HAS(text, "2 2026-11-16T10:02:00 2026-11-16T10:02:00 00:01:00 30.0 2026-11-16T10:02:00");
  EXPECT_HAS(text, "2026-11-15T10:02:00 2026-11-16T10:02:00 1 d 00:00:00");
  for (const auto* block : {&first, &second})
    EXPECT_HAS(text, archive::DigestHex(Sha256(*block)));
  EXPECT_HAS(text, "a.qnb");
}

TEST_F(CliReport, ArchiveRangeNamesTheLoggerAndItsBlocks) {
  // Stored and reported in one zone: times carry its offset, and the report names it.
  archive::test::ScopedZone zone("Europe/Berlin");
  const QString path = dir.filePath("archive.sqlite");
  auto opened = archive::Archive::Open(path.toStdString());
  ASSERT_TRUE(opened) << opened.error();
  archive::DownloadedBlock block;
  block.segment = 2;
  block.block = 5;
  block.stamp = "2026/11/15-10:00:00";
  block.bytes = Block(
      {{15, 10, 0, 50, 800}, {15, 10, 1, 90, 810}, {15, 10, 2, 70, 820}, {17, 9, 0, 60, 800}}, 10);
  block.deviceType = 10;
  const archive::LoggerIdentity logger{"00:0e:c6:01:02:03", "QN-22S-THL", "FW: V01.05",
                                       "Cold room 2", 60};
  ASSERT_TRUE(opened->Store(logger, std::span(&block, 1)));

  ASSERT_EQ(Cli({"report", "--pdf", "r.pdf", "--logger", "00:0E:C6:01:02:03", "--archive", path,
                 "--from", "2026-11-15", "--to", "2026-11-16", "--limit", "temperature_c:2..8"}),
            0)
      << err;
  const std::string text = Text("r.pdf");
  for (const char* identity : {"QN-22S-THL", "00:0E:C6:01:02:03", "FW: V01.05", "Cold room 2"})
    EXPECT_HAS(text, identity);
  // The range leaves the record of the 17th out: 5.0, 9.0, 7.0 °C; 9.0 is above 8 for a minute.
  EXPECT_HAS(text, "From: 2026-11-15T00:00:00+01:00");
  EXPECT_HAS(text, "To: 2026-11-16T23:59:59+01:00");
  EXPECT_HAS(text, "Records: 3,");
  EXPECT_HAS(text, "5.0 2026-11-15T10:00:00+01:00 9.0 2026-11-15T10:01:00+01:00 7.00");
  EXPECT_HAS(text, "2026-11-15T10:01:00+01:00 2026-11-15T10:02:00+01:00 00:01:00 9.0");
  EXPECT_HAS(text, "zone Europe/Berlin");
  EXPECT_HAS(text, "Logger clock: not measured");
  // The hash is that of the block's saved .qnb file (marker 1 and device type 10 in bytes 254
  // and 255), which sha256sum of the file prints.
  std::vector<std::uint8_t> saved = block.bytes;
  saved[254] = 1;
  saved[255] = 10;
  EXPECT_HAS(text,
             "segment 2 block 05 2026/11/15-10:00:00 " + archive::DigestHex(Sha256(saved)));

  // A logger the archive does not hold: a clear failure and no file.
  EXPECT_EQ(
      Cli({"report", "--pdf", "none.pdf", "--logger", "00:0E:C6:09:09:09", "--archive", path}), 1);
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(QFile::exists(dir.filePath("none.pdf")));
}

TEST_F(CliReport, NothingToReportIsAFailureWithoutAFile) {
  Write("a.qnb", Block({}, 1));
  EXPECT_EQ(Cli({"report", "a.qnb", "--pdf", "r.pdf"}), 1);
  EXPECT_HAS(err, "no records");
  EXPECT_FALSE(QFile::exists(dir.filePath("r.pdf")));
  EXPECT_EQ(Cli({"report", "missing.qnb", "--pdf", "r.pdf"}), 1);
  EXPECT_HAS(err, "missing.qnb");
}

} // namespace
} // namespace quillon
