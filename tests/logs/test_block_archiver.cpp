// The log chart window's downloads go into the archive too; an archive that fails is told and
// leaves the window's work alone.
#include "logs/block_archiver.h"
#include "logs/log_flow_fixture.h"
#include "logs/log_sync.h"
#include "logs/logger_lock.h"

#include <algorithm>
#include <utility>

namespace quillon::testing {
namespace {

// Each test starts linked, with a zero read wait and the log record table already fetched, so
// downloads and syncs can run at once.
class BlockArchiverTest : public LogFlowTest {
protected:
  void SetUp() override {
    LogFlowTest::SetUp();
    controller.waits.readSpi = std::chrono::milliseconds(0);
    LinkUp();
    ASSERT_TRUE(controller.FetchLogRecord().ok());
  }

  // Keeps only the archiver's own report lines from the status trace.
  std::vector<std::string> ArchiveTrace() const {
    std::vector<std::string> lines;
    for (const std::string& line : status.trace)
      if (line.starts_with("Archive: "))
        lines.push_back(line);
    return lines;
  }
};

TEST_F(BlockArchiverTest, EveryDownloadedBlockIsStoredOnce) {
  const std::string path = PathIn("archive.sqlite");
  // Constructing the archiver is enough for the chart's downloads to be stored.
  BlockArchiver archiver(link, controller, dialogs, path);
  ASSERT_TRUE(controller.DownloadBlock(0, 1).ok());
  // The same block is downloaded twice; the second store finds all 5376 records already archived
  // and adds none.
  ASSERT_TRUE(controller.DownloadBlock(0, 1).ok());
  const std::vector<std::string> trace = ArchiveTrace();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0], "Archive: segment 0 block 01 stored, 5376 records new, 0 already archived, "
                      "0 conflicting");
  EXPECT_EQ(trace[1], "Archive: segment 0 block 01 stored, 0 records new, 5376 already archived, "
                      "0 conflicting");
  // A file loaded from disk names no block of the logger: nothing more is stored.
  const std::string raw = PathIn("block.qnb");
  ASSERT_TRUE(controller.SaveRawFile(raw).ok());
  ASSERT_TRUE(controller.LoadRawFile(raw).ok());
  EXPECT_EQ(ArchiveTrace().size(), 2u);
  EXPECT_TRUE(dialogs.Boxes().empty());

  auto archive = archive::Archive::Open(path);
  ASSERT_TRUE(archive);
  // Two downloads and a loaded file leave one block row, segment 0 block 1, marked complete.
  const auto blocks = archive->Blocks(LinkedLoggerIdentity(link).mac);
  ASSERT_TRUE(blocks);
  ASSERT_EQ(blocks->size(), 1u);
  EXPECT_EQ(blocks->front().segment, 0);
  EXPECT_EQ(blocks->front().block, 1);
  EXPECT_TRUE(blocks->front().complete);
  const auto logger = archive->Logger(LinkedLoggerIdentity(link).mac);
  EXPECT_EQ(logger->model, (archive::LoggerModel{0xD1, 10}));
  // The stored firmware is the one the link's identity records report.
  EXPECT_EQ(logger->firmware, (archive::FirmwareVersion{link.Records().identity.firmwareMajor,
                                                        link.Records().identity.firmwareMinor}));
  EXPECT_EQ(logger->modelCaption, "");
}

TEST_F(BlockArchiverTest, AFailingArchiveIsToldAndTheChartGoesOn) {
  // A plain file named file sits where the archive's folder would be, so the archive cannot be
  // made under it.
  WriteBytes(PathIn("file"), {1, 2, 3});
  BlockArchiver archiver(link, controller, dialogs, PathIn("file/archive.sqlite"));
  ASSERT_TRUE(controller.DownloadBlock(0, 1).ok());
  // The download itself is whole, a full block length, even though the archive failed.
  EXPECT_EQ(controller.ImageLength(), kLogBlockSize);
  ASSERT_EQ(ArchiveTrace().size(), 1u);
  EXPECT_TRUE(ArchiveTrace()[0].starts_with("Archive: segment 0 block 01 not stored: "))
      << ArchiveTrace()[0];
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Warning);
  EXPECT_NE(dialogs.Boxes()[0].text.find("was downloaded but not stored in the archive"),
            std::string::npos);
  // The image can still be saved after the archive failure.
  EXPECT_TRUE(controller.SaveRawFile(PathIn("block.qnb")).ok());
}

TEST_F(BlockArchiverTest, SyncNowStoresWithItsOwnCountsShowsProgressAndStartsLoggingAgain) {
  ASSERT_EQ(logger->State().logConfig.running, 1);
  // The number of blocks the record table lists, which the sync is expected to read one by one.
  const std::size_t used = TableBlocks(logger->LogRecordTable()).size();
  BlockArchiver archiver(link, controller, dialogs, PathIn("archive.sqlite"));
  ASSERT_TRUE(archiver.LoggerLinked());
  ASSERT_TRUE(archiver.LoggerRecording());
  std::vector<std::pair<qint64, qint64>> progress;
  QObject::connect(&archiver, &BlockArchiver::syncProgress,
                   [&](qint64 done, qint64 total) { progress.emplace_back(done, total); });

  const SyncResult result = archiver.SyncLinkedLogger(true);
  ASSERT_TRUE(result.ok()) << (result.failures.empty() ? result.loggingMessage
                                                       : result.failures.front());
  EXPECT_EQ(result.summary.blocksRead, static_cast<int>(used));
  // The chart window's own store stood aside: every record counts as new, once.
  EXPECT_GT(result.summary.recordsInserted, 0u);
  EXPECT_EQ(result.summary.recordsAlreadyArchived, 0u);
  EXPECT_TRUE(ArchiveTrace().empty());
  // Logging was running before the sync and runs after it, reported as Resumed.
  EXPECT_EQ(result.logging, LoggingAfterSync::Resumed);
  EXPECT_EQ(logger->State().logConfig.running, 1);
  EXPECT_FALSE(archiver.Syncing());

  // Progress is counted in bytes: with three used blocks, the last pair would be 3 × kLogBlockSize
  // over the same.
  const auto total = static_cast<qint64>(used * kLogBlockSize);
  ASSERT_FALSE(progress.empty());
  // Pairs compare by done first, so sorted order means the done count never goes back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), std::make_pair(total, total));
}

TEST_F(BlockArchiverTest, ACancelledSyncKeepsWhatWasStoredAndStillStartsLoggingAgain) {
  // At least three blocks are needed, so cancelling in the second block still leaves blocks
  // unread.
  ASSERT_GE(TableBlocks(logger->LogRecordTable()).size(), 3u);
  const std::string path = PathIn("archive.sqlite");
  BlockArchiver archiver(link, controller, dialogs, path);
  // Cancelled while the second block streams.
  QObject::connect(&archiver, &BlockArchiver::syncProgress, [&](qint64 done, qint64) {
    // Fires once more than one block's bytes are done, that is, during the second block.
    if (done > static_cast<qint64>(kLogBlockSize))
      archiver.CancelSync();
  });
  // The journal is cleared so only the sync's frames are counted below.
  logger->ClearJournal();
  const SyncResult result = archiver.SyncLinkedLogger(true);
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.cancelled);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_NE(result.failures[0].find("the sync was cancelled while"), std::string::npos)
      << result.failures[0];
  EXPECT_EQ(result.summary.blocksRead, 1);
  EXPECT_EQ(result.logging, LoggingAfterSync::Resumed);
  EXPECT_EQ(logger->State().logConfig.running, 1);
  const std::vector<std::uint8_t> commands = Commands();
  // Two block reads went out, the finished first and the cancelled second, yet only the first
  // block is stored.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x58), 2); // Read_SPI_Buffer

  auto archive = archive::Archive::Open(path);
  ASSERT_TRUE(archive);
  const auto blocks = archive->Blocks(LinkedLoggerIdentity(link).mac);
  ASSERT_TRUE(blocks);
  EXPECT_EQ(blocks->size(), 1u);
}

TEST_F(BlockArchiverTest, SyncNowKeepsOutOfAnotherSyncOfTheSameLogger) {
  const std::string path = PathIn("archive.sqlite");
  BlockArchiver archiver(link, controller, dialogs, path);
  LoggerLock held; // as a quillon-cli sync of this logger holds it
  // Take returns an empty string when it holds the lock for this archive's folder and the logger's
  // MAC.
  ASSERT_EQ(held.Take(LoggerLock::FolderFor(path), LinkedLoggerIdentity(link).mac), "");
  logger->ClearJournal();
  const SyncResult result = archiver.SyncLinkedLogger(true);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_NE(result.failures[0].find("is running"), std::string::npos) << result.failures[0];
  // The sync is refused before any frame is sent, so logging is never stopped.
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(logger->State().logConfig.running, 1);
}

// Sync now reads with a reader of its own: the chart window keeps the block it shows.
TEST_F(BlockArchiverTest, SyncNowLeavesTheChartWindowsBlockAlone) {
  BlockArchiver archiver(link, controller, dialogs, PathIn("archive.sqlite"));
  ASSERT_TRUE(controller.DownloadBlock(0, 1).ok());
  const std::vector<std::uint8_t> charted = Content();
  int imageChanges = 0;
  QObject::connect(&controller, &LogChartController::imageChanged, [&] { ++imageChanges; });

  const SyncResult result = archiver.SyncLinkedLogger(true);
  ASSERT_TRUE(result.ok()) << (result.failures.empty() ? result.loggingMessage
                                                       : result.failures.front());
  // More than one block was read, none of them through the chart: no imageChanged signal fired,
  // and the bytes and source are unchanged.
  EXPECT_GT(result.summary.blocksRead, 1);
  EXPECT_EQ(imageChanges, 0);
  EXPECT_EQ(Content(), charted);
  ASSERT_TRUE(controller.ImageSource());
  EXPECT_EQ(controller.ImageSource()->segment, 0);
  EXPECT_EQ(controller.ImageSource()->block, 1);
}

// The chart window's store of a downloaded block keeps out of a sync of the same logger, and
// never stores bytes that are not the block they were asked for; the chart shows them all the
// same.
TEST_F(BlockArchiverTest, TheChartsStoreKeepsToTheSyncLockAndToTheRightBytes) {
  const std::string path = PathIn("archive.sqlite");
  BlockArchiver archiver(link, controller, dialogs, path);
  {
    LoggerLock held; // as a quillon-cli sync of this logger holds it
    ASSERT_EQ(held.Take(LoggerLock::FolderFor(path), LinkedLoggerIdentity(link).mac), "");
    // The lock is held only inside this scope, so the first download's store is refused and the
    // next one is not kept out by it.
    ASSERT_TRUE(controller.DownloadBlock(0, 1).ok());
  }
  sim::Faults shifted;
  shifted.streamShift = kLogBlockSize; // block 3's bytes under block 2's request
  logger->SetFaults(shifted, {.command = 0x58, .firstN = 1});
  // Block 2's download receives block 3's bytes, which the archive refuses while the chart still
  // accepts them.
  ASSERT_TRUE(controller.DownloadBlock(0, 2).ok());

  const std::vector<std::string> trace = ArchiveTrace();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_TRUE(trace[0].starts_with("Archive: segment 0 block 01 not stored: another sync of the "
                                   "logger "))
      << trace[0];
  EXPECT_TRUE(trace[1].starts_with("Archive: segment 0 block 02 not stored: the bytes that came "
                                   "are not that block of the logger (its first record is of "))
      << trace[1];
  // One warning box for each refused store.
  EXPECT_EQ(dialogs.Boxes().size(), 2u);
  auto archive = archive::Archive::Open(path);
  ASSERT_TRUE(archive);
  // Neither download left a block in the archive.
  EXPECT_TRUE(archive->Blocks(LinkedLoggerIdentity(link).mac)->empty());
}

} // namespace
} // namespace quillon::testing
