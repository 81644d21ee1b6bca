// Raw log files and CSV: the bytes written, the names, what a failed write or load leaves.
#include "log_flow_fixture.h"
#include "logs/log_files.h"

#include <QSignalSpy>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::testing {
namespace {

// A block with three written records and one erased between them: the example record, one with
// humidity 0, and one below freezing with light.
std::vector<std::uint8_t> KnownBlock(std::uint8_t deviceType) {
  // Unwritten bytes are 0xFF, the erased value the third record shows; records are 12 bytes each,
  // packed from offset 0.
  std::vector<std::uint8_t> block(kLogBlockSize, 0xFF);
  // Bytes 5-6 are signed temperature in tenths: 0x00FD = 253 gives 25.3 C and 0xFFCE = -50 gives
  // -5.0 C. Bytes 7-8 are humidity (0x020D = 525 gives 52.5) and bytes 10-11 lux (0x04D2 = 1234
  // gives 123.4), as the expected CSV shows.
  const std::vector<std::vector<std::uint8_t>> records = {
      Bytes({0x30, 0xA9, 0x0E, 0x05, 0x00, 0x00, 0xFD, 0x02, 0x0D, 0x00, 0x00, 0x00}),
      Bytes({0x30, 0xA9, 0x0E, 0x05, 0x01, 0x00, 0xFD, 0x00, 0x00, 0x00, 0x00, 0x00}),
      Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
      Bytes({0x30, 0xA9, 0x0E, 0x05, 0x03, 0xFF, 0xCE, 0x01, 0xF4, 0x00, 0x04, 0xD2}),
  };
  for (std::size_t k = 0; k < records.size(); ++k)
    std::copy(records[k].begin(), records[k].end(), block.begin() + static_cast<long>(k * 12));
  // Bytes 254 and 255 lie past the four records; byte 255 is the device type LoadRawFile reports.
  block[254] = 1;
  block[255] = deviceType;
  return block;
}

TEST_F(LogFlowTest, CsvOfAKnownBlockByteForByte) {
  struct Case {
    std::uint8_t deviceType;
    std::string expected;
  };
  // Type 10 writes a Lux column and type 1 leaves it out; humidity 0 gives a dew point of Err, and
  // the erased third record gives no row.
  const Case cases[] = {
      {10, "Date,Time,Temp C,Temp F,Humidity,Dew Point,Lux\r\n"
           "2024/05/09,14:05:00,25.3,77.5,52.5,14.9,0.0\r\n"
           "2024/05/09,14:05:01,25.3,77.5,0.0,Err,0.0\r\n"
           "2024/05/09,14:05:03,-5.0,23.0,50.0,-13.8,123.4\r\n"},
      {1, "Date,Time,Temp C,Temp F,Humidity,Dew Point\r\n"
          "2024/05/09,14:05:00,25.3,77.5,52.5,14.9\r\n"
          "2024/05/09,14:05:01,25.3,77.5,0.0,Err\r\n"
          "2024/05/09,14:05:03,-5.0,23.0,50.0,-13.8\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.deviceType));
    WriteBytes(PathIn("known.qnb"), KnownBlock(c.deviceType));
    ASSERT_TRUE(controller.LoadRawFile(PathIn("known.qnb")).ok());
    // The loaded file's type also becomes the session's.
    EXPECT_EQ(controller.ImageDeviceType(), c.deviceType);
    EXPECT_EQ(session.deviceType, c.deviceType);
    // Clearing the trace keeps only what SaveCsvFile writes: one TempC line per written record,
    // the EOF line with the block length, then the path.
    status.trace.clear();
    ASSERT_TRUE(controller.SaveCsvFile(PathIn("known.csv")).ok());
    EXPECT_EQ(ReadText(PathIn("known.csv")), c.expected);
    EXPECT_EQ(status.trace,
              (std::vector<std::string>{"TempC=>00FD:00FD", "TempC=>00FD:00FD", "TempC=>FFCE:FFCE",
                                        "EOF Len:65536", PathIn("known.csv")}));
  }
}

TEST_F(LogFlowTest, ADownloadedBlockSavesAndLoadsBackUnchanged) {
  LinkUp();
  records.log.running = 0;
  // With the log marked stopped, LoadRecord downloads the first block without a stop.
  ASSERT_TRUE(controller.LoadRecord().ok());
  const std::vector<std::uint8_t> block = Content();

  // SaveRawFile adds .qnb to the bare name day1.
  ASSERT_TRUE(controller.SaveRawFile(PathIn("day1")).ok());
  const std::vector<std::uint8_t> file = ReadBytes(PathIn("day1.qnb"));
  ASSERT_EQ(file.size(), kLogBlockSize);
  // The file is the block with bytes 254 and 255 set to 1 and the image's type, 0x0A = 10; every
  // other byte is the block's.
  EXPECT_EQ(file[254], 0x01);
  EXPECT_EQ(file[255], 0x0A);
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 254, block.begin()));
  EXPECT_TRUE(std::equal(file.begin() + 256, file.end(), block.begin() + 256));
  EXPECT_TRUE(Traced("File Len65536"));
  EXPECT_TRUE(Traced("File " + PathIn("day1.qnb") + " Write Done"));

  // Another model linked later does not relabel the content already held.
  session.deviceType = 1;
  // The type written comes from the held image, not from the session changed just above, and the
  // upper-case extension is kept.
  ASSERT_TRUE(controller.SaveRawFile(PathIn("again.QNB")).ok());
  EXPECT_EQ(ReadBytes(PathIn("again.QNB"))[255], 0x0A);

  ASSERT_TRUE(controller.SaveCsvFile(PathIn("day1.csv")).ok());
  const std::string csv = ReadText(PathIn("day1.csv"));

  QSignalSpy changed(&controller, &LogChartController::imageChanged);
  // Loading the saved file signals once and gives back its bytes, and its CSV matches the one
  // saved before.
  ASSERT_TRUE(controller.LoadRawFile(PathIn("day1.qnb")).ok());
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(Content(), file);
  EXPECT_EQ(controller.ImageDeviceType(), 10);
  ASSERT_TRUE(controller.SaveCsvFile(PathIn("reloaded.csv")).ok());
  EXPECT_EQ(ReadText(PathIn("reloaded.csv")), csv);
  EXPECT_TRUE(Traced("Open FileLength => 65536"));
}

TEST_F(LogFlowTest, LoadTakesWholeFilesThatFitAndLeavesTheImageOtherwise) {
  WriteBytes(PathIn("start.qnb"), KnownBlock(10));
  ASSERT_TRUE(controller.LoadRawFile(PathIn("start.qnb")).ok());
  struct Case {
    std::size_t size;
    bool loads;
  };
  // Empty and 9437185 bytes (one past 9 MiB) are refused; 256 and 65536 bytes load, so content
  // shorter than a whole block is taken.
  for (const Case c : {Case{0, false}, Case{256, true}, Case{65536, true}, Case{9437185, false}}) {
    SCOPED_TRACE(c.size);
    std::vector<std::uint8_t> bytes(c.size, 0x30);
    // Byte 255 = 1 is the type checked after a load; the 0-byte case has no such byte.
    if (c.size > 255)
      bytes[255] = 1;
    const std::vector<std::uint8_t> before = Content();
    WriteBytes(PathIn("sized.qnb"), bytes);
    dialogs.ClearRecord();
    const LogFlowResult result = controller.LoadRawFile(PathIn("sized.qnb"));
    EXPECT_EQ(result.ok(), c.loads) << result.message;
    if (c.loads) {
      EXPECT_EQ(Content(), bytes);
      EXPECT_EQ(controller.ImageDeviceType(), 1);
      EXPECT_TRUE(dialogs.Boxes().empty());
    } else {
      EXPECT_EQ(Content(), before);
      ASSERT_EQ(dialogs.Boxes().size(), 1u);
      EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    }
  }
  const std::vector<std::uint8_t> before = Content();
  // A missing file and a folder both fail and leave the image unchanged.
  EXPECT_EQ(controller.LoadRawFile(PathIn("missing.qnb")).end, LogFlowEnd::FileFailed);
  EXPECT_EQ(controller.LoadRawFile(folder.path().toStdString()).end, LogFlowEnd::FileFailed);
  EXPECT_EQ(Content(), before);
}

TEST_F(LogFlowTest, NothingIsSavedWithoutContentAndAFailedWriteKeepsTheOldFile) {
  // Before anything is loaded there is no content, and neither save creates a file.
  EXPECT_EQ(controller.SaveRawFile(PathIn("empty")).end, LogFlowEnd::NoContent);
  EXPECT_EQ(controller.SaveCsvFile(PathIn("empty.csv")).end, LogFlowEnd::NoContent);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(PathIn("empty.qnb"))));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(PathIn("empty.csv"))));

  WriteBytes(PathIn("known.qnb"), KnownBlock(1));
  ASSERT_TRUE(controller.LoadRawFile(PathIn("known.qnb")).ok());
  status.trace.clear();
  const std::string nowhere = PathIn("no-such-folder/x.qnb");
  // A path inside a folder that does not exist fails with an error box and without the Write Done
  // trace.
  EXPECT_EQ(controller.SaveRawFile(nowhere).end, LogFlowEnd::FileFailed);
  EXPECT_FALSE(Traced("File " + nowhere + " Write Done"));
  EXPECT_EQ(dialogs.Boxes().back().kind, BoxKind::Error);

  // A name that is a folder cannot be replaced: the folder and its contents stay.
  ASSERT_TRUE(QDir(folder.path()).mkdir("taken.csv"));
  EXPECT_EQ(controller.SaveCsvFile(PathIn("taken.csv")).end, LogFlowEnd::FileFailed);
  EXPECT_TRUE(QFileInfo(QString::fromStdString(PathIn("taken.csv"))).isDir());
}

// A named pipe chosen as a log file is refused at once: opening it would wait for a writer.
TEST_F(LogFlowTest, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
  const std::string pipe = PathIn("pipe.qnb");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The read runs on its own thread so that a blocking open can be timed out here.
  auto read = std::async(std::launch::async, [&] { return ReadRawLogFile(pipe); });
  // If the read is stuck, opening the pipe for writing releases it; the future from std::async
  // would otherwise block in its destructor and the test would never end.
  if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Let the waiting open go, so that the test ends and says what happened.
    const int writer = ::open(pipe.c_str(), O_WRONLY);
    ::close(writer);
    FAIL() << "the read waited for a writer";
  }
  const FileRead result = read.get();
  EXPECT_FALSE(result.ok());
  // The error names the path as a named pipe.
  EXPECT_NE(result.error.find("is a named pipe, not a file"), std::string::npos) << result.error;
}

TEST(LogFiles, RawNamesAlwaysEndInQnb) {
  EXPECT_EQ(WithQnbExtension("/logs/day1"), "/logs/day1.qnb");
  EXPECT_EQ(WithQnbExtension("/logs/day1.qnb"), "/logs/day1.qnb");
  EXPECT_EQ(WithQnbExtension("/logs/day1.QNB"), "/logs/day1.QNB");
  EXPECT_EQ(WithQnbExtension("/logs/chart.bmp"), "/logs/chart.bmp.qnb");
}

} // namespace
} // namespace quillon::testing
