// The sync of a logger into the archive (a SQLite file, and a PostgreSQL server the executable
// starts), against the stand-in logger on 127.0.0.1: what it reads (the frames the logger
// received), what it stores, and what it does to the logger's logging.
#include "archive/archive_fixture.h"
#include "logs/log_flow_fixture.h"
#include "logs/block_archiver.h"
#include "logs/log_sync.h"
#include "logs/logger_lock.h"

#include "archive/local_zone.h"
#include "core/instants.h"
#include "core/record_series.h"
#include "support/await_task.h"

#include <set>

namespace quillon::testing {
namespace {

constexpr std::uint8_t kReadSpiBuffer = 0x58;
constexpr std::uint8_t kSetFuncCfg = 0xD7;

class LogSyncTest : public LogFlowTest, public ::testing::WithParamInterface<archive::Engine> {
protected:
  void SetUp() override {
    LogFlowTest::SetUp();
    controller.waits.readSpi = std::chrono::milliseconds(0);
    controller.waits.stopLogging = std::chrono::milliseconds(0);
    // The logger's clock moves only when a test moves it.
    logger->Update([](sim::DeviceState& s) { s.freezeClock = true; });
    LinkUp();
    std::string location = PathIn("archive.sqlite");
    if (GetParam() == archive::Engine::Postgres) {
      auto& server = archive::test::SharedPostgresServer();
      if (!server.running()) {
        if (std::getenv("QUILLON_REQUIRE_POSTGRES") != nullptr)
          FAIL() << "PostgreSQL is required here: " << server.problem();
        GTEST_SKIP() << "no PostgreSQL server: " << server.problem();
      }
      const auto uri = server.CreateDatabase("sync_" + std::to_string(++databases));
      ASSERT_TRUE(uri) << server.problem();
      location = *uri;
    }
    auto opened = archive::Archive::Open(location);
    ASSERT_TRUE(opened) << opened.error();
    store.emplace(std::move(*opened));
    archiveLocation = location;
  }

  // Eight days at the logger's minute: at least one block begins and is completed.
  void CompleteANewBlock() { logger->AdvanceTime(std::chrono::hours(8 * 24)); }

  // The logger's clock is the test PC's (set by Get-device), years before the records the
  // stand-in logger begins with: a log that goes on in time starts from an empty memory.
  void StartWithAnEmptyLog() {
    logger->UpdateLog([](std::span<std::uint8_t> memory, std::span<std::uint8_t, 1024> table) {
      std::fill(memory.begin(), memory.end(), kErasedByte);
      std::fill(table.begin(), table.end(), std::uint8_t{0});
    });
    CompleteANewBlock();
  }

  std::size_t CountOf(std::uint8_t command) const {
    const std::vector<std::uint8_t> commands = Commands();
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
  }

  SyncResult Sync(SyncOptions options = {.stopLogging = true}) {
    logger->ClearJournal();
    LogSync sync(link, controller, *store);
    return sync.Run(options);
  }

  // Start addresses of the blocks the logger was asked for.
  std::vector<std::uint32_t> BlocksRead() const {
    std::vector<std::uint32_t> starts;
    for (const auto& frame : Frames()) {
      if (frame.command == kReadSpiBuffer)
        starts.push_back(std::uint32_t(frame.bytes[5]) << 24 | frame.bytes[6] << 16 |
                         frame.bytes[7] << 8 | frame.bytes[8]);
    }
    return starts;
  }

  std::uint32_t NewestBlockStart() const {
    const LogRecordTable table = logger->LogRecordTable();
    const std::vector<TableBlock> blocks = TableBlocks(table);
    const TableBlock newest = *BlockBeingWritten(blocks);
    return BlockStartAddress(newest.segment, newest.block);
  }

  // The times of every written record in the logger's memory.
  std::set<LoggerSeconds> LoggerRecordTimes() const {
    std::set<LoggerSeconds> times;
    for (const TableBlock& used : TableBlocks(logger->LogRecordTable())) {
      RecordSeries series;
      AppendBlockRecords(
          logger->ReadLogMemory(BlockStartAddress(used.segment, used.block), kLogBlockSize),
          series);
      times.insert(series.time.begin(), series.time.end());
    }
    return times;
  }

  std::size_t ArchivedRecords() {
    const auto summary = store->Logger(LinkedLoggerIdentity(link).mac);
    return summary ? summary->recordCount : 0;
  }

  std::optional<archive::Archive> store;
  std::string archiveLocation;
  static inline int databases = 0;
};

TEST_P(LogSyncTest, ASecondSyncReadsOnlyTheBlockBeingWritten) {
  const std::size_t used = TableBlocks(logger->LogRecordTable()).size();
  const SyncResult first = Sync();
  ASSERT_TRUE(first.ok()) << first.failures.front();
  EXPECT_EQ(first.summary.blocksRead, static_cast<int>(used));
  EXPECT_EQ(first.summary.blocksSkipped, 0);
  EXPECT_EQ(first.summary.recordsInserted, LoggerRecordTimes().size());
  EXPECT_EQ(ArchivedRecords(), LoggerRecordTimes().size());
  EXPECT_EQ(first.logging, LoggingAfterSync::LeftStopped);
  EXPECT_EQ(logger->State().logConfig.running, 0);

  const SyncResult second = Sync();
  ASSERT_TRUE(second.ok()) << second.failures.front();
  EXPECT_EQ(BlocksRead(), std::vector<std::uint32_t>{NewestBlockStart()});
  EXPECT_EQ(second.summary.blocksRead, 1);
  EXPECT_EQ(second.summary.blocksSkipped, static_cast<int>(used) - 1);
  EXPECT_EQ(second.summary.recordsInserted, 0u);
  EXPECT_GT(second.summary.recordsAlreadyArchived, 0u);
  EXPECT_EQ(second.summary.recordsConflicting, 0u);
  // It was stopped already: nothing was sent about logging.
  EXPECT_EQ(second.logging, LoggingAfterSync::Untouched);
  const std::vector<std::uint8_t> commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), kSetFuncCfg), 0);
}

TEST_P(LogSyncTest, ResumedLoggingAddsOnlyTheNewRecordsNextTime) {
  StartWithAnEmptyLog();
  const SyncResult first = Sync({.stopLogging = true, .resumeLogging = true});
  ASSERT_TRUE(first.ok()) << (first.failures.empty() ? first.loggingMessage : first.failures[0]);
  EXPECT_EQ(first.logging, LoggingAfterSync::Resumed);
  EXPECT_EQ(logger->State().logConfig.running, 1);
  const std::size_t archived = ArchivedRecords();

  logger->AdvanceTime(std::chrono::minutes(30));
  // Those of the half hour, and any the logger wrote as it started again after the first sync.
  const std::size_t written = LoggerRecordTimes().size() - archived;
  ASSERT_GE(written, 30u);
  const SyncResult second = Sync({.stopLogging = true, .resumeLogging = true});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.summary.recordsInserted, written);
  EXPECT_EQ(second.summary.recordsConflicting, 0u);
  EXPECT_EQ(ArchivedRecords(), LoggerRecordTimes().size());
  // No block was completed since: read while it records, never stopped.
  EXPECT_EQ(CountOf(kSetFuncCfg), 0u);
  EXPECT_EQ(second.logging, LoggingAfterSync::Untouched);
  EXPECT_EQ(logger->State().logConfig.running, 1);

  // A block completed since the last sync: stopped before it is read, started after the last.
  CompleteANewBlock();
  const SyncResult third = Sync({.stopLogging = true, .resumeLogging = true});
  ASSERT_TRUE(third.ok());
  const std::vector<std::uint8_t> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(std::find(commands.begin(), commands.end(), kSetFuncCfg) -
                std::find(commands.begin(), commands.end(), kReadSpiBuffer),
            -2); // Set_Func_Cfg, Get_Log_Record, Read_SPI_Buffer
  EXPECT_EQ(commands.front(), 0x60); // the table is read before anything is stopped
  EXPECT_EQ(commands.back(), 0x21);
  EXPECT_EQ(third.logging, LoggingAfterSync::Resumed);
  EXPECT_EQ(ArchivedRecords(), LoggerRecordTimes().size());
}

// A timer's syncs of a logger with nothing new read only the block being written, whatever the
// sync does with the logging: a block stored while it was written is marked complete once it is
// read again unchanged, and a recording logger is not stopped for nothing.
TEST_P(LogSyncTest, TenSyncsReadOnlyWhatIsNew) {
  StartWithAnEmptyLog();
  for (const bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "stop-resume" : "stop");
    logger->Update([](sim::DeviceState& s) { s.logConfig.enabled = 1; });
    ASSERT_TRUE(Await(link.RequestDevice()).ok());
    CompleteANewBlock();
    std::uint32_t writingWhenRead = 0;
    for (int run = 1; run <= 10; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const SyncResult result = Sync({.stopLogging = true, .resumeLogging = resume});
      ASSERT_TRUE(result.ok()) << (result.failures.empty() ? result.loggingMessage
                                                           : result.failures.front());
      const std::vector<std::uint32_t> read = BlocksRead();
      EXPECT_EQ(result.summary.blocksRead, static_cast<int>(read.size()));
      if (run == 1) {
        EXPECT_GT(read.size(), 1u);
        EXPECT_EQ(CountOf(kSetFuncCfg), resume ? 2u : 1u);
      } else {
        // The block being written, and once more the one that was when the last run read it,
        // if the logger has gone on to another since (the restart after the first run began a
        // new segment): complete now, unchanged, and read without a stop.
        std::vector<std::uint32_t> expected{NewestBlockStart()};
        if (writingWhenRead != NewestBlockStart())
          expected.insert(expected.begin(), writingWhenRead);
        EXPECT_EQ(read, expected);
        if (run >= 3) {
          EXPECT_EQ(read.size(), 1u);
        }
        EXPECT_EQ(CountOf(kSetFuncCfg), 0u);
      }
      EXPECT_EQ(ArchivedRecords(), LoggerRecordTimes().size());
      ASSERT_FALSE(read.empty());
      writingWhenRead = read.back();
      logger->AdvanceTime(std::chrono::minutes(15));
    }
    EXPECT_EQ(logger->State().logConfig.running, resume ? 1 : 0);
  }
}

// Another reader on the logger's data channel: every request is answered with the next block's
// bytes. None of them is stored under the wrong label or marked complete; the sync fails and says
// why, and the next sync reads them all.
TEST_P(LogSyncTest, BytesOfAnotherBlockAreNeverStored) {
  sim::Faults shifted;
  shifted.streamShift = kLogBlockSize;
  logger->SetFaults(shifted, {.command = kReadSpiBuffer});
  const SyncResult first = Sync();
  logger->ClearFaults();
  EXPECT_FALSE(first.ok());
  EXPECT_EQ(first.summary.blocksRead, 0);
  ASSERT_FALSE(first.failures.empty());
  EXPECT_NE(first.failures[0].find(" are not that block (its first record is "),
            std::string::npos)
      << first.failures[0];
  EXPECT_TRUE(store->Blocks(LinkedLoggerIdentity(link).mac)->empty());
  EXPECT_EQ(ArchivedRecords(), 0u);

  const SyncResult second = Sync();
  ASSERT_TRUE(second.ok()) << second.failures.front();
  EXPECT_EQ(ArchivedRecords(), LoggerRecordTimes().size());
}

// A sync killed after it stopped the logger left a note in the archive: the next run starts the
// logger again and says so.
TEST_P(LogSyncTest, AStopAnEarlierSyncDidNotUndoIsUndone) {
  StartWithAnEmptyLog();
  const std::string mac = LinkedLoggerIdentity(link).mac;
  // What a stop-resume sync killed after its stop leaves: the note, and a logger that does not
  // record.
  ASSERT_TRUE(Sync({.stopLogging = true}).ok());
  ASSERT_TRUE(store->NoteSyncStop(mac, 1'765'000'000).ok());
  ASSERT_EQ(records.log.running, 0);

  const SyncResult result = Sync({.stopLogging = true});
  ASSERT_TRUE(result.ok()) << result.failures.front();
  EXPECT_NE(result.earlierStopUndone.find("logging was started again: a sync stopped it at "),
            std::string::npos)
      << result.earlierStopUndone;
  EXPECT_EQ(logger->State().logConfig.running, 1);
  EXPECT_EQ(store->SyncStop(mac).value(), std::nullopt);
  EXPECT_EQ(CountOf(kSetFuncCfg), 1u);

  // Logging runs: nothing more is owed, and nothing is said.
  const SyncResult again = Sync({.stopLogging = true});
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again.earlierStopUndone.empty());
  EXPECT_EQ(CountOf(kSetFuncCfg), 0u);
}

// Two PCs sharing a PostgreSQL archive, each with its own lock folder: the archive's lock of the
// logger keeps the second out before it sends anything.
TEST_P(LogSyncTest, ASecondPcsSyncOfTheSameLoggerStopsWithAMessage) {
  if (GetParam() != archive::Engine::Postgres)
    GTEST_SKIP() << "a SQLite archive is not shared between PCs";
  auto firstPc = archive::Archive::Open(archiveLocation);
  ASSERT_TRUE(firstPc) << firstPc.error();
  LoggerLock held;
  ASSERT_EQ(held.Take(folder.path().toStdString(), LinkedLoggerIdentity(link).mac, &*firstPc), "");

  QTemporaryDir otherFolder;
  const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", otherFolder.path().toUtf8());
  BlockArchiver secondPc(link, controller, dialogs, archiveLocation);
  logger->ClearJournal();
  const SyncResult result = secondPc.SyncLinkedLogger(true);
  qputenv("XDG_RUNTIME_DIR", runtimeBefore);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_NE(result.failures[0].find("is running on another PC or user sharing the archive"),
            std::string::npos)
      << result.failures[0];
  EXPECT_EQ(CountOf(kSetFuncCfg) + CountOf(kReadSpiBuffer), 0u);
  EXPECT_EQ(logger->State().logConfig.running, 1);
}

// The memory wrapped round: segment 0 block 0 holds new records under a new stamp. The sync
// reads it; the records it overwrote stay in the archive.
TEST_P(LogSyncTest, AnOverwrittenBlockIsReadAndTheOldRecordsStay) {
  ASSERT_TRUE(Sync().ok());
  const std::size_t archived = ArchivedRecords();
  const std::uint32_t newestStart = NewestBlockStart();
  const std::vector<std::uint8_t> newest = logger->ReadLogMemory(newestStart, kLogBlockSize);
  const TableBlock writing = *BlockBeingWritten(TableBlocks(logger->LogRecordTable()));
  logger->UpdateLog([&](std::span<std::uint8_t> memory, std::span<std::uint8_t, 1024> table) {
    // Records a year later than the newest block's, with their stamp.
    std::vector<std::uint8_t> block = newest;
    for (std::size_t page = 0; page < kLogBlockSize; page += kLogPageSize)
      for (std::size_t k = 0; k < kRecordsPerPage; ++k)
        if (block[page + k * kLogRecordSize] != kErasedByte)
          block[page + k * kLogRecordSize] += 2; // year + 1 (bits 7-1)
    std::copy(block.begin(), block.end(), memory.begin());
    table[0] = static_cast<std::uint8_t>(writing.stamp[0] + 1);
    std::copy(writing.stamp.begin() + 1, writing.stamp.end(), table.begin() + 1);
  });
  const SyncResult second = Sync();
  ASSERT_TRUE(second.ok()) << second.failures.front();
  // The block that was being written at the last sync, then the one being written now.
  EXPECT_EQ(BlocksRead(), (std::vector<std::uint32_t>{newestStart, 0}));
  RecordSeries overwritten;
  AppendBlockRecords(newest, overwritten);
  EXPECT_EQ(second.summary.recordsInserted, overwritten.size());
  EXPECT_EQ(ArchivedRecords(), archived + overwritten.size());
}

// The block being written changed one record under the same stamp and time: the new value goes
// beside the original as a conflict.
TEST_P(LogSyncTest, ARecordChangedUnderTheSameStampIsAConflict) {
  ASSERT_TRUE(Sync().ok());
  const std::uint32_t newest = NewestBlockStart();
  logger->UpdateLog([&](std::span<std::uint8_t> memory, std::span<std::uint8_t, 1024>) {
    memory[newest + 6] ^= 0x01; // the first record's temperature, one tenth off
  });
  const SyncResult second = Sync();
  ASSERT_TRUE(second.ok()) << second.failures.front();
  EXPECT_EQ(second.summary.recordsConflicting, 1u);
  EXPECT_EQ(second.summary.recordsInserted, 0u);
  EXPECT_EQ(store->Logger(LinkedLoggerIdentity(link).mac)->conflictCount, 1u);
}

// A stream cut midway stores nothing of its block; the other blocks are stored, and the next
// sync reads the block again.
TEST_P(LogSyncTest, ACutStreamStoresNothingOfItsBlock) {
  sim::Faults cut;
  cut.streamCloseAfter = 30000;
  logger->SetFaults(cut, {.command = kReadSpiBuffer, .firstN = 1});
  const SyncResult first = Sync();
  EXPECT_FALSE(first.ok());
  ASSERT_EQ(first.failures.size(), 1u);
  EXPECT_NE(first.failures[0].find("was not read: "), std::string::npos) << first.failures[0];
  const std::uint32_t cutStart = BlocksRead().front();
  const auto stored = store->Blocks(LinkedLoggerIdentity(link).mac);
  ASSERT_TRUE(stored);
  for (const archive::ArchivedBlock& block : *stored)
    EXPECT_NE(BlockStartAddress(block.segment, block.block), cutStart);
  EXPECT_EQ(first.summary.blocksRead + 1, static_cast<int>(BlocksRead().size()));
  // Still told, though the sync failed.
  EXPECT_EQ(first.logging, LoggingAfterSync::LeftStopped);

  const SyncResult second = Sync();
  ASSERT_TRUE(second.ok());
  const std::vector<std::uint32_t> read = BlocksRead();
  EXPECT_NE(std::find(read.begin(), read.end(), cutStart), read.end());
  EXPECT_EQ(ArchivedRecords(), LoggerRecordTimes().size());
}

TEST_P(LogSyncTest, ARecordingLoggerIsLeftAloneWithoutStopLogging) {
  const SyncResult refused = Sync({});
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.failures.at(0).find("--stop-logging"), std::string::npos);
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(refused.logging, LoggingAfterSync::Untouched);
  EXPECT_EQ(ArchivedRecords(), 0u);
}

// Starting logging again is checked: a refused configuration or a silent Get-device leaves the
// logger reported as NOT logging, and the sync fails, though every block was stored.
TEST_P(LogSyncTest, AResumeThatDoesNotTakeIsAFailure) {
  struct Case {
    const char* name;
    std::uint8_t command;
    sim::Faults faults;
    const char* message;
  };
  sim::Faults refuse;
  refuse.status = 0x15;
  sim::Faults silent;
  silent.noReply = true;
  const Case cases[] = {
      {"restart refused", kSetFuncCfg, refuse, "did not take its log configuration back"},
      {"check unanswered", 0x21, silent, "did not answer Get-device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logger->Update([](sim::DeviceState& s) { s.logConfig.enabled = 1; });
    CompleteANewBlock();
    ASSERT_TRUE(Await(link.RequestDevice()).ok());
    ASSERT_EQ(records.log.running, 1);
    // The stop is answered, the start is not; Get-device goes only once, for the check.
    if (c.command == kSetFuncCfg) {
      logger->SetFaults({}, {.command = c.command, .firstN = 1});
      logger->AddFaults(c.faults, {.command = c.command});
    } else {
      logger->SetFaults(c.faults, {.command = c.command});
    }
    const SyncResult result = Sync({.stopLogging = true, .resumeLogging = true});
    logger->ClearFaults();
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.failures.empty()) << result.failures.front();
    EXPECT_EQ(result.logging, LoggingAfterSync::NotResumed);
    EXPECT_NE(result.loggingMessage.find(c.message), std::string::npos) << result.loggingMessage;
    EXPECT_EQ(ArchivedRecords(), LoggerRecordTimes().size());
  }
}

// A stop whose answer is lost may still have been taken: Get-device tells, and a stop that took
// is a stop: the sync goes on, and the logger is started again when asked.
TEST_P(LogSyncTest, AStopWhoseAnswerIsLostIsLookedInto) {
  sim::Faults silent;
  silent.truncateReplyTo = 3; // taken, but the answer breaks off
  for (const bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resume" : "no resume");
    logger->Update([](sim::DeviceState& s) { s.logConfig.enabled = 1; });
    CompleteANewBlock();
    ASSERT_TRUE(Await(link.RequestDevice()).ok());
    ASSERT_EQ(records.log.running, 1);
    logger->SetFaults(silent, {.command = kSetFuncCfg, .firstN = 1});
    const SyncResult result = Sync({.stopLogging = true, .resumeLogging = resume});
    EXPECT_TRUE(result.failures.empty()) << result.failures.front();
    EXPECT_EQ(result.logging, resume ? LoggingAfterSync::Resumed : LoggingAfterSync::LeftStopped);
    EXPECT_EQ(logger->State().logConfig.running, resume ? 1 : 0);
    EXPECT_GT(result.summary.blocksRead, 0);
  }
}

// Neither the stop nor Get-device answered: the logger may have stopped. That is said and
// nothing is read; asked once more, Get-device tells, and logging is started again when asked.
TEST_P(LogSyncTest, AStopAndAGetDeviceBothUnansweredAreSaidAndUndoneWhenAsked) {
  sim::Faults broken;
  broken.truncateReplyTo = 3;
  struct Case {
    unsigned unansweredGetDevice;
    bool resume;
    LoggingAfterSync logging;
    std::uint8_t running;
  };
  for (const Case c : {Case{1, false, LoggingAfterSync::LeftStopped, 0},
                       Case{1, true, LoggingAfterSync::Resumed, 1},
                       Case{2, false, LoggingAfterSync::Unknown, 0}}) {
    SCOPED_TRACE(std::to_string(c.unansweredGetDevice) + (c.resume ? " resume" : ""));
    logger->Update([](sim::DeviceState& s) { s.logConfig.enabled = 1; });
    CompleteANewBlock();
    ASSERT_TRUE(Await(link.RequestDevice()).ok());
    ASSERT_EQ(records.log.running, 1);
    logger->SetFaults(broken, {.command = kSetFuncCfg, .firstN = 1});
    logger->AddFaults(broken, {.command = 0x21, .firstN = c.unansweredGetDevice});
    const SyncResult result = Sync({.stopLogging = true, .resumeLogging = c.resume});
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_NE(result.failures[0].find("it may have stopped logging"), std::string::npos)
        << result.failures[0];
    EXPECT_EQ(result.logging, c.logging) << result.loggingMessage;
    EXPECT_EQ(logger->State().logConfig.running, c.running);
    EXPECT_EQ(result.summary.blocksRead, 0);
  }
}

QUILLON_ARCHIVE_ENGINES(LogSyncTest);


// Each block a sync stores keeps how far the logger's clock was off the PC's in that run.
TEST_P(LogSyncTest, StoredBlocksKeepTheLoggersClockOffset) {
  const std::int64_t now = std::time(nullptr);
  const std::int64_t pcWall = now + archive::LocalZone{}.UtcOffsetAt(now);
  logger->Update([&](sim::DeviceState& s) {
    s.deviceClock = std::chrono::sys_seconds(std::chrono::seconds(pcWall + 95));
  });
  ASSERT_TRUE(Sync().ok());
  const auto blocks = store->Blocks(LinkedLoggerIdentity(link).mac).value();
  ASSERT_FALSE(blocks.empty());
  for (const archive::ArchivedBlock& block : blocks) {
    ASSERT_TRUE(block.clockOffsetSeconds);
    EXPECT_GE(*block.clockOffsetSeconds, 90);
    EXPECT_LE(*block.clockOffsetSeconds, 95);
    EXPECT_EQ(block.zoneName, archive::LocalZoneName());
  }
}

TEST(ClockOffsetSeconds, LoggerClockAgainstThePcsWallClock) {
  const std::int64_t at = 1'790'000'000;
  const std::int64_t wall = at + archive::LocalZone{}.UtcOffsetAt(at) - kLoggerEpochUnix;
  const LoggerClockFields f = FromLoggerSeconds(wall + 61);
  const DeviceClockBcd ahead = {ToBcd(f.year - 2000), ToBcd(f.month), ToBcd(f.day),
                                ToBcd(f.hour),        ToBcd(f.minute), ToBcd(f.second)};
  EXPECT_EQ(ClockOffsetSeconds(ahead, at), 61);
  EXPECT_EQ(ClockOffsetSeconds({0x26, 0x04, 0x31, 0x10, 0x00, 0x00}, at), std::nullopt);
  EXPECT_EQ(ClockOffsetSeconds({0x26, 0x13, 0x01, 0x10, 0x00, 0x00}, at), std::nullopt);
  EXPECT_EQ(ClockOffsetSeconds({0x26, 0x0A, 0x01, 0x10, 0x00, 0x00}, at), std::nullopt);
}

} // namespace
} // namespace quillon::testing
