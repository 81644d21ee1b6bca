// quillon-cli report run as a program: raw files and an archive range to a PDF, read back with
// pdftotext for the identity, the summary figures worked out by hand and each block's SHA-256.
#include "archive/archive.h"
#include "core/sha256.h"
#include "report/pdf_text.h"
#include "report/raw_block_fixture.h"
#include "archive/zone_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <regex>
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
    out = QString::fromUtf8(cli.readAllStandardOutput()).toStdString();
    return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
  }
  void Write(const QString& name, const std::vector<std::uint8_t>& bytes) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }
  std::string Text(const QString& pdf) { return testing::PdfText(dir.filePath(pdf)).value_or(""); }

  QByteArray Bytes(const QString& name) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // An archive holding one block of logger 00:0E:C6:01:02:03.
  QString ArchiveWithOneBlock() {
    const QString path = dir.filePath("archive.sqlite");
    auto opened = archive::Archive::Open(path.toStdString());
    EXPECT_TRUE(opened) << opened.error();
    archive::DownloadedBlock block;
    block.segment = 0;
    block.block = 1;
    block.stamp = "2026/11/15-10:00:00";
    block.bytes = Block({{15, 10, 0, 50, 800}, {15, 10, 1, 90, 810}}, 1);
    block.deviceType = 1;
    EXPECT_TRUE(opened->Store({"00:0e:c6:01:02:03", archive::LoggerModel{0xD1, 1},
                               archive::FirmwareVersion{1, 5}, "Lab", 60},
                              std::span(&block, 1)));
    EXPECT_TRUE(opened->RecordEvent({"ana", "lab-pc", "test", "1"},
                                    {"00:0E:C6:01:02:03", "archive import", {}, {}, {}}));
    return path;
  }

  QTemporaryDir dir;
  std::string err;
  std::string out;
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
  const archive::LoggerIdentity logger{"00:0e:c6:01:02:03", archive::LoggerModel{0xD1, 10},
                                       archive::FirmwareVersion{1, 5}, "Cold room 2", 60};
  ASSERT_TRUE(opened->Store(logger, std::span(&block, 1)));

  ASSERT_EQ(Cli({"report", "--pdf", "r.pdf", "--logger", "00:0E:C6:01:02:03", "--archive", path,
                 "--from", "2026-11-15", "--to", "2026-11-16", "--limit", "temperature_c:2..8"}),
            0)
      << err;
  const std::string text = Text("r.pdf");
  for (const char* identity : {"QN-22S-THL", "00:0E:C6:01:02:03", "01.05", "Cold room 2"})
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

TEST_F(CliReport, SignedForReviewThenApprovalEachAsANewVersion) {
  const QString path = ArchiveWithOneBlock();
  ASSERT_EQ(Cli({"report", "--pdf", "week.pdf", "--logger", "00:0E:C6:01:02:03", "--archive",
                 path, "--sign", "Ana Müller", "--meaning", "review"}),
            0)
      << err;
  ASSERT_EQ(Cli({"report", "sign", "week.pdf", "--name", "Bo Lind", "--meaning", "approval",
                 "--archive", path}),
            0)
      << err;
  EXPECT_HAS(out, "week-signed-2.pdf");
  const QByteArray reviewed = Bytes("week.pdf");
  const QByteArray approved = Bytes("week-signed-2.pdf");
  // The version signed is kept whole, as the new version's first bytes too.
  ASSERT_GT(approved.size(), reviewed.size());
  EXPECT_EQ(approved.left(reviewed.size()), reviewed);

  const std::string text = Text("week-signed-2.pdf");
  for (const char* line :
       {"Signature 1: review", "Name: Ana Müller", "Meaning: I have reviewed this report.",
        "Signature 2: approval", "Name: Bo Lind", "Meaning: I approve this report.",
        "Page 1 of 3", "Page 3 of 3", "Audit events of this logger in the period",
        "ana@lab-pc archive import", "Chain head:", "quillon-cli audit verify"})
    EXPECT_HAS(text, line);
  const std::regex signedAt(R"(Signed at: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), signedAt),
                          std::sregex_iterator()),
            2)
      << text;
  EXPECT_HAS(text, "OS user: ");
  const auto digest = [](const QByteArray& bytes) {
    return archive::DigestHex(Sha256(ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              static_cast<std::size_t>(bytes.size()))));
  };
  EXPECT_HAS(text, "Signs the version with SHA-256 " + digest(reviewed));

  // Each signing is an event naming both versions; the chain still holds.
  ASSERT_EQ(Cli({"audit", "list", "--archive", path}), 0) << err;
  const std::size_t approval = out.rfind(": report signed");
  ASSERT_NE(approval, std::string::npos) << out;
  const std::string event = out.substr(approval);
  EXPECT_HAS(event, "\"sha256\":\"" + digest(reviewed) + "\""); // before: the version signed
  EXPECT_HAS(event, "\"sha256\":\"" + digest(approved) + "\""); // after: the new one
  EXPECT_HAS(event, "\"meaning\":\"approval\"");
  ASSERT_EQ(Cli({"audit", "verify", "--archive", path}), 0) << err;
  EXPECT_HAS(out, "intact");
}

TEST_F(CliReport, OnlyARecordedUnchangedReportIsSigned) {
  const QString path = ArchiveWithOneBlock();
  ASSERT_EQ(Cli({"report", "--pdf", "r.pdf", "--logger", "00:0E:C6:01:02:03", "--archive", path}),
            0)
      << err;
  QByteArray altered = Bytes("r.pdf");
  altered[altered.size() / 2] = static_cast<char>(altered[altered.size() / 2] ^ 1);
  Write("altered.pdf", std::vector<std::uint8_t>(altered.begin(), altered.end()));
  Write("block.qnb", Block({{15, 10, 0, 50, 800}}, 1));
  ASSERT_EQ(Cli({"report", "block.qnb", "--pdf", "foreign.pdf"}), 0) << err;
  Write("text.pdf", {'%', 'P', 'D', 'F'});

  for (const char* file : {"altered.pdf", "foreign.pdf", "text.pdf"}) {
    EXPECT_EQ(Cli({"report", "sign", file, "--name", "Ana", "--meaning", "review", "--archive",
                   path}),
              1)
        << file;
    EXPECT_HAS(err, "is not a report recorded in this archive's audit trail");
    EXPECT_TRUE(QDir(dir.path()).entryList({"*-signed-*"}).isEmpty()) << file;
  }
  // A name the block cannot print is refused before anything is written.
  EXPECT_EQ(Cli({"report", "sign", "r.pdf", "--name", "Ανδρέας", "--meaning", "review",
                 "--archive", path}),
            1);
  EXPECT_HAS(err, "cannot be printed");
  // The signed version never replaces a file silently.
  Write("r-signed-1.pdf", {'x'});
  EXPECT_EQ(
      Cli({"report", "sign", "r.pdf", "--name", "Ana", "--meaning", "review", "--archive", path}),
      1);
  EXPECT_HAS(err, "exists already");
  EXPECT_EQ(Bytes("r-signed-1.pdf"), QByteArray("x"));
}

} // namespace
} // namespace quillon
