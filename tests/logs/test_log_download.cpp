// The log download flows against the stand-in logger: Load Record, the lists, the block download
// and how it fails.
#include "log_flow_fixture.h"
#include "support/await_task.h"

#include <QSignalSpy>

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;

// kLogBlockSize is 65536 here, as the traced "Len: 65536" and "RX Size:65536" lines show, so each
// read in these tests asks for one whole block.
constexpr std::uint32_t kBlock = kLogBlockSize;

// A table with segments 0 and 2 in use; segment 2 has blocks 0, 1 and 4, segment 1 only block 3
// (so it is not listed).
void StampGappedTable(sim::StandInLogger& logger) {
  // UpdateLog hands the lambda the log memory and the 1024-byte record table; the memory span is
  // left unused, so only the table changes.
  logger.UpdateLog([](std::span<std::uint8_t>, std::span<std::uint8_t, 1024> table) {
    // Zeroing the whole table first leaves the five stamps below as the only entries set.
    std::fill(table.begin(), table.end(), std::uint8_t{0});
    auto stamp = [&](int segment, int block, std::uint8_t day) {
      // Each segment owns 128 bytes of the table and each block 8 of them: segment 2, block 4 is
      // entry 2 * 128 + 4 * 8 = 288. Only the first six bytes of an entry are written.
      std::uint8_t* entry = table.data() + segment * 128 + block * 8;
      // The six bytes are year, month, day, hour, minute and second as plain numbers: {24, 3, 9,
      // 14, 5, 0} is listed as "2024/03/09-14:05:00" in the list test.
      const std::uint8_t bytes[6] = {24, 3, day, 14, 5, 0};
      std::copy(std::begin(bytes), std::end(bytes), entry);
    };
    stamp(0, 0, 1);
    // Segment 1 is stamped only on block 3, and the list test expects just segments 0 and 2.
    stamp(1, 3, 2);
    stamp(2, 0, 9);
    stamp(2, 1, 10);
    stamp(2, 4, 11);
  });
}

TEST_F(LogFlowTest, LoadRecordStopsARunningLogThenDownloadsTheFirstBlock) {
  LinkUp();
  // LinkUp leaves the session's record of the logger as recording, which is what makes LoadRecord
  // ask to stop it first.
  ASSERT_EQ(records.log.running, 1);
  QSignalSpy stateText(&controller, &LogChartController::logStateText);
  QSignalSpy changed(&controller, &LogChartController::imageChanged);
  // Answers are taken in order: Yes to stopping and loading, then No to the later question about
  // starting logging again.
  dialogs.QueueAnswer(BoxAnswer::Yes);
  dialogs.QueueAnswer(BoxAnswer::No); // leave it stopped
  // Clearing the waits LinkUp recorded leaves only those LoadRecord takes.
  wait.waits.clear();

  const LogFlowResult result = controller.LoadRecord();

  ASSERT_TRUE(result.ok()) << result.message;
  // Three boxes: the stop question, the start-again question, and the note that logging stays
  // stopped.
  ASSERT_EQ(dialogs.Boxes().size(), 3u);
  EXPECT_EQ(dialogs.Boxes()[0].caption, "Data Log is Running!!");
  EXPECT_EQ(dialogs.Boxes()[0].text, "Stop Data Log & Load Record?");
  // Set_Func_Cfg (0xD7) stops the log, the record table (0x60) is read, then one block (0x58); no
  // start is sent because the operator said No.
  EXPECT_EQ(Commands(), Bytes({0xD7, 0x60, 0x58}));
  EXPECT_EQ(Frames()[0].bytes[5], 0) << "Set_Func_Cfg must carry enabled = 0";
  // The read frame: four header bytes, command 0x58, start address 0 in bytes 5 to 8 and the
  // length in bytes 9 to 12 big-endian, 0x00010000 = 65536.
  EXPECT_EQ(Frames()[2].bytes,
            Bytes({0x5A, 0x35, 0x77, 0xA5, 0x58, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                   0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The 300ms wait is the one after the stop; the start-refused case of the last test depends on
  // that.
  EXPECT_EQ(wait.waits, (std::vector<std::chrono::milliseconds>{300ms, 600ms, 600ms}));
  ASSERT_EQ(stateText.size(), 1);
  EXPECT_EQ(stateText[0][0].toString(), "Data Log: Stop");
  EXPECT_EQ(changed.size(), 1);
  EXPECT_TRUE(controller.LogDownloaded());
  // With no fault the image is the first block of the logger's memory, byte for byte.
  EXPECT_EQ(Content(), logger->ReadLogMemory(0, kBlock));
  EXPECT_EQ(controller.ImageDeviceType(), 10);
  EXPECT_EQ(
      TraceFrom("Start Addr:"),
      (std::vector<std::string>{"Start Addr: 0x000000, Len: 65536", "Read SPI to Buffer Len:65536",
                                "buffer size:32768", "RX Size:65536"}));
  EXPECT_EQ(logger->State().logConfig.enabled, 0);
}

TEST_F(LogFlowTest, DecliningTheStopQuestionSendsNothing) {
  LinkUp();
  dialogs.QueueAnswer(BoxAnswer::No);
  // Declined: nothing is sent, no image is made, and the logger keeps its log enabled.
  EXPECT_EQ(controller.LoadRecord().end, LogFlowEnd::Declined);
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(controller.ImageLength(), 0u);
  EXPECT_EQ(logger->State().logConfig.enabled, 1);
}

TEST_F(LogFlowTest, ARefusedStopDownloadsNothingAndDoesNotClaimTheLogStopped) {
  LinkUp();
  QSignalSpy stateText(&controller, &LogChartController::logStateText);
  // Status 0x15 is given only to Set_Func_Cfg (0xD7), so the stop is refused while other commands
  // would still be answered.
  logger->SetFaults({.status = 0x15}, {.command = 0xD7});
  dialogs.QueueAnswer(BoxAnswer::Yes);
  const LogFlowResult result = controller.LoadRecord();
  // After a refused stop nothing else is sent and the panel text is not touched, since the log may
  // still be recording; the second box is an error.
  EXPECT_EQ(result.end, LogFlowEnd::NotStopped);
  EXPECT_EQ(Commands(), Bytes({0xD7}));
  EXPECT_EQ(stateText.size(), 0);
  ASSERT_EQ(dialogs.Boxes().size(), 2u);
  EXPECT_EQ(dialogs.Boxes()[1].kind, BoxKind::Error);
}

// The logger took the stop but its answer broke off: Get-device tells whether it stopped, so a
// stopped logger is never reported as recording on.
TEST_F(LogFlowTest, AStopWhoseAnswerIsLostIsLookedIntoWithGetDevice) {
  // truncateReplyTo = 3 lets the logger act on the command but cuts its reply off after three
  // bytes.
  sim::Faults broken;
  broken.truncateReplyTo = 3;
  {
    SCOPED_TRACE("Get-device shows it stopped: the download goes on");
    LinkUp();
    // firstN = 1 breaks only the first Set_Func_Cfg, so the start sent at the end gets a whole
    // answer.
    logger->SetFaults(broken, {.command = 0xD7, .firstN = 1});
    dialogs.QueueAnswer(BoxAnswer::Yes); // stop and load
    dialogs.QueueAnswer(BoxAnswer::Yes); // start logging again
    const LogFlowResult result = controller.LoadRecord();
    ASSERT_TRUE(result.ok()) << result.message;
    // Get-device (0x21) follows the broken stop and shows the log stopped, so the table and block
    // are read, and after the second Yes the last Set_Func_Cfg starts logging again.
    EXPECT_EQ(Commands(), Bytes({0xD7, 0x21, 0x60, 0x58, 0xD7}));
    EXPECT_EQ(logger->State().logConfig.running, 1);
    EXPECT_EQ(dialogs.Boxes().back().text, "Logging started again.");
  }
  {
    SCOPED_TRACE("Get-device unanswered too: the operator is told it may have stopped");
    logger->ClearJournal();
    dialogs.ClearRecord();
    // The first scope started logging again, so the session reports it recording and LoadRecord
    // asks to stop it once more.
    ASSERT_EQ(records.log.running, 1);
    logger->SetFaults(broken, {.command = 0xD7, .firstN = 1});
    // AddFaults keeps the broken stop and also cuts the first Get-device reply, so the check
    // cannot tell whether the stop took.
    logger->AddFaults(broken, {.command = 0x21, .firstN = 1});
    dialogs.QueueAnswer(BoxAnswer::Yes);
    const LogFlowResult result = controller.LoadRecord();
    EXPECT_EQ(result.end, LogFlowEnd::StopUnknown);
    EXPECT_NE(result.message.find("it may have stopped logging"), std::string::npos)
        << result.message;
    const std::vector<std::uint8_t> commands = Commands();
    // With the stop unknown, no block read (0x58) may go out.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x58), 0);
  }
}

TEST_F(LogFlowTest, ListsFollowTheSegmentNumbersOfATableWithGaps) {
  StampGappedTable(*logger);
  LinkUp();
  // Marking the log stopped in the session lets the flow go to the table without the stop
  // question.
  records.log.running = 0;
  ASSERT_TRUE(controller.FetchLogRecord().ok());

  const auto& segments = controller.SegmentEntries();
  // Segment 1 is left out and segment 2 keeps its own number, so list position 1 holds segment
  // number 2.
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].text, "[0] 2024/03/01-14:05:00");
  EXPECT_EQ(segments[1].segment, 2);
  EXPECT_EQ(segments[1].text, "[2] 2024/03/09-14:05:00");
  // Blocks are asked for by segment number, not by list position.
  const auto blocks = controller.BlockEntries(segments[1].segment);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[2].block, 4);
  EXPECT_EQ(blocks[2].text, "(04) 2024/03/11-14:05:00");

  logger->ClearJournal();
  ASSERT_TRUE(controller.DownloadBlock(segments[1].segment, blocks[2].block).ok());
  // Blocks are 0x10000 bytes and a segment has 16 of them (128 / 8 table bytes), so segment 2,
  // block 4 starts at 2 * 0x100000 + 4 * 0x10000 = 0x240000; byte 6 is the second of the four
  // big-endian address bytes.
  EXPECT_EQ(Frames().back().bytes[6], 0x24) << "segment 2, block 4 starts at 0x240000";
  EXPECT_EQ(Content(), logger->ReadLogMemory(0x240000, kBlock));
  EXPECT_EQ(TraceFrom("Start Addr:").front(), "Start Addr: 0x240000, Len: 65536");
}

TEST_F(LogFlowTest, ARefusedShortOrMissingRecordTableStopsLoadRecord) {
  LinkUp();
  records.log.running = 0;
  ASSERT_TRUE(controller.FetchLogRecord().ok());
  // The table and lists from a good fetch are kept to check that no failed fetch replaces them.
  const LogRecordTable before = controller.RecordTable();
  const auto segmentsBefore = controller.SegmentEntries();
  // A refused table, a reply cut off after 100 bytes, and no answer at all.
  const sim::Faults faults[] = {{.status = 0x15}, {.truncateReplyTo = 100}, {.noReply = true}};
  for (const sim::Faults& fault : faults) {
    logger->SetFaults(fault, {.command = 0x60});
    logger->ClearJournal();
    dialogs.ClearRecord();
    const LogFlowResult result = controller.LoadRecord();
    EXPECT_EQ(result.end, LogFlowEnd::NoTable);
    EXPECT_EQ(Commands(), Bytes({0x60})) << "nothing downloaded from the old table";
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(controller.RecordTable(), before);
    EXPECT_EQ(controller.SegmentEntries().size(), segmentsBefore.size());
    EXPECT_EQ(session.pendingCommand, 0) << "a failed table request blocks no later command";
    EXPECT_FALSE(session.replyTimedOut);
  }
  // The trace line is looked for once, after all three failures.
  EXPECT_TRUE(Traced("Get Log Record fail!!"));
}

TEST_F(LogFlowTest, ARefusedReadLeavesImageGaugeAndTraceAlone) {
  LinkUp();
  records.log.running = 0;
  QSignalSpy gauge(&controller, &LogChartController::progressStarted);
  // refuseRead makes the logger decline the block read request itself, before any data flows.
  logger->SetFaults({.refuseRead = true});
  const LogFlowResult result = controller.DownloadBlock(0, 0);
  EXPECT_EQ(result.end, LogFlowEnd::NotAccepted);
  EXPECT_FALSE(controller.ReadAccepted());
  // No gauge starts and the trace holds only the request's "Start Addr:" line, so nothing was
  // logged as received.
  EXPECT_EQ(gauge.size(), 0);
  EXPECT_EQ(TraceFrom("Start Addr:").size(), 1u);
  EXPECT_EQ(controller.ImageLength(), 0u);
  EXPECT_FALSE(controller.LogDownloaded());
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_NE(dialogs.Boxes()[0].text.find("did not accept"), std::string::npos);
  // pendingCommand back at 0: the refused read leaves no command awaiting an answer.
  EXPECT_EQ(session.pendingCommand, 0);
}

TEST_F(LogFlowTest, ACutStreamLeavesThePreviousBlockWhole) {
  LinkUp();
  records.log.running = 0;
  // The first good download gives the image that every failed read below must leave as it was.
  ASSERT_TRUE(controller.DownloadBlock(0, 0).ok());
  const std::vector<std::uint8_t> before = Content();
  QSignalSpy changed(&controller, &LogChartController::imageChanged);

  // Cuts from before the first byte to one short of the full 65536, each once as a clean close and
  // once as a reset.
  for (const std::size_t cut : {0u, 1u, 12u, 32768u, 65535u}) {
    for (const bool reset : {false, true}) {
      SCOPED_TRACE(std::to_string(cut) + (reset ? " reset" : " closed"));
      sim::Faults faults;
      (reset ? faults.streamResetAfter : faults.streamCloseAfter) = cut;
      logger->SetFaults(faults);
      dialogs.ClearRecord();
      const LogFlowResult result = controller.DownloadBlock(0, 1);
      EXPECT_EQ(result.end, LogFlowEnd::StreamFailed);
      EXPECT_EQ(Content(), before);
      ASSERT_EQ(dialogs.Boxes().size(), 1u);
      EXPECT_NE(dialogs.Boxes()[0].text.find("unchanged"), std::string::npos);
      // rfind at position 0 is a prefix test: the trace ends with the RX Size line even when the
      // stream failed.
      EXPECT_EQ(status.trace.back().rfind("RX Size:", 0), 0u) << status.trace.back();
    }
  }
  // None of the ten failed reads signals a changed image.
  EXPECT_EQ(changed.size(), 0);
}

TEST_F(LogFlowTest, AStalledStreamTimesOutAndExtraBytesAreNotTaken) {
  LinkUp();
  // The idle timeout is shortened so that the endless stall at byte 40000 fails the read in about
  // 200ms.
  timing.streamIdleTimeout = 200ms;
  logger->SetFaults({.streamStallAt = 40000, .streamStallFor = sim::kForever});
  // ReadSpiToBuffer returns the count of bytes read, or kReadStreamFailed, and a failed read
  // leaves the image empty.
  EXPECT_EQ(controller.ReadSpiToBuffer(0, kBlock), kReadStreamFailed);
  EXPECT_NE(controller.LastReadFailure().find("stalled"), std::string::npos);
  EXPECT_EQ(controller.ImageLength(), 0u);

  // 300 bytes follow the block, sent in chunks of 1000: the read still returns 65536 and the trace
  // counts no more.
  logger->SetFaults({.streamExtra = 300, .streamChunk = 1000});
  EXPECT_EQ(controller.ReadSpiToBuffer(0x10000, kBlock), static_cast<int>(kBlock));
  EXPECT_EQ(Content(), logger->ReadLogMemory(0x10000, kBlock));
  EXPECT_EQ(status.trace.back(), "RX Size:65536");
}

TEST_F(LogFlowTest, NothingElseCrossesTheWireDuringAStreamAndClosingCancelsIt) {
  LinkUp();
  records.log.running = 0;
  session.mainWindowActive = true;
  // Chunks of 4096 with 5ms pauses spread the stream over many progress signals.
  logger->SetFaults({.streamChunk = 4096, .streamChunkPause = 5ms});
  int ticksDuringStream = 0;
  // Each progress signal tries to put a Get_Device, 40 supervision ticks and a resend on the wire
  // in mid-stream; the expected commands show that none of them goes out.
  QObject::connect(&controller, &LogChartController::progressChanged, [&](qint64 done, qint64) {
    link.QueueCommand(cmd::Get_Device, 0, 0);
    for (int i = 0; i < 40; ++i)
      Await(link.SupervisionTick());
    link.ResendTick();
    ++ticksDuringStream;
    // Cancel once half the block has come in, as closing the window does.
    if (done >= 32768)
      controller.CancelDownload();
  });
  const LogFlowResult result = controller.DownloadBlock(0, 0);
  // More than one signal means the queued work had several chances to go out.
  EXPECT_GT(ticksDuringStream, 1);
  EXPECT_EQ(result.end, LogFlowEnd::Cancelled);
  EXPECT_TRUE(dialogs.Boxes().empty()) << "closing the window is not a failure to report";
  EXPECT_EQ(Commands(), Bytes({0x58}));
  EXPECT_EQ(controller.ImageLength(), 0u);
  EXPECT_FALSE(session.streamHeld);
}

TEST_F(LogFlowTest, ALogStoppedForTheDownloadIsStartedAgainOnlyWhenTheOperatorSaysSo) {
  LinkUp();
  // The configuration the logger reports; every field shows in the bytes that start it again.
  const auto recordAsBefore = [this] {
    // Clears the previous case's faults before the configuration is set and read back.
    logger->SetFaults({});
    logger->Update([](sim::DeviceState& s) {
      s.logConfig.enabled = 1;
      s.logConfig.recordMode = 0;
      s.logConfig.fullAction = 0;
      s.logConfig.startDate = 0x240509;
      s.logConfig.startTime = 0x140500;
      s.logConfig.endDate = 0x241231;
      s.logConfig.endTime = 0x235959;
      s.logConfig.intervalSeconds = 3600;
    });
    // Get-device reads the configuration back, so the session sees the log recording and
    // LoadRecord will ask to stop it.
    ASSERT_TRUE(Await(link.RequestDevice()).ok());
    ASSERT_EQ(records.log.running, 1);
  };
  // The expected start frame: enabled 1, the two zero mode bytes, dates and times as the digits of
  // their hex constants (0x240509 gives 24 05 09), and interval 3600 as three big-endian bytes, 00
  // 0E 10.
  const std::vector<std::uint8_t> startAgain =
      Bytes({0x5A, 0x35, 0x77, 0xA5, 0xD7, 1,    0,    0,    0x24, 0x05, 0x09, 0x14,
             0x05, 0x00, 0x24, 0x12, 0x31, 0x23, 0x59, 0x59, 0x00, 0x0E, 0x10});
  enum class Fault { None, ReadRefused, TableRefused, StartRefused };
  struct Case {
    const char* name;
    Fault fault;
    BoxAnswer answer;
    std::vector<std::uint8_t> sent;
    BoxKind lastKind;
    std::string lastText; // its beginning
    std::uint8_t enabledAfter;
    const char* panel;
  };
  const std::string started = "Logging started again.";
  // A refused table still leads to the start-again question (D7, 60, D7, no read); only a refused
  // start leaves the logger disabled and the panel at Stop.
  const Case cases[] = {
      {"downloaded, yes", Fault::None, BoxAnswer::Yes, Bytes({0xD7, 0x60, 0x58, 0xD7}),
       BoxKind::Information, started, 1, "Data Log: Recording"},
      {"downloaded, no", Fault::None, BoxAnswer::No, Bytes({0xD7, 0x60, 0x58}), BoxKind::Warning,
       "Logging stays stopped", 0, "Data Log: Stop"},
      {"read refused, yes", Fault::ReadRefused, BoxAnswer::Yes, Bytes({0xD7, 0x60, 0x58, 0xD7}),
       BoxKind::Information, started, 1, "Data Log: Recording"},
      {"table refused, yes", Fault::TableRefused, BoxAnswer::Yes, Bytes({0xD7, 0x60, 0xD7}),
       BoxKind::Information, started, 1, "Data Log: Recording"},
      {"start refused", Fault::StartRefused, BoxAnswer::Yes, Bytes({0xD7, 0x60, 0x58, 0xD7}),
       BoxKind::Error, "Logging could not be started again: ", 0, "Data Log: Stop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recordAsBefore();
    if (c.fault == Fault::ReadRefused)
      logger->SetFaults({.refuseRead = true});
    if (c.fault == Fault::TableRefused)
      logger->SetFaults({.status = 0x15}, {.command = 0x60});
    // Refuse the second Set_Func_Cfg only: the stop before it is accepted.
    wait.settle = [&](std::chrono::milliseconds d) {
      // The 300ms settle follows the stop, so the refusal set here hits only the start sent after
      // it; in every other case the lambda does nothing.
      if (c.fault == Fault::StartRefused && d == 300ms)
        logger->SetFaults({.status = 0x15}, {.command = 0xD7});
    };
    logger->ClearJournal();
    dialogs.ClearRecord();
    QSignalSpy panel(&controller, &LogChartController::logStateText);
    // The first answer is Yes to stopping; the second is the case's answer to starting again.
    dialogs.QueueAnswer(BoxAnswer::Yes);
    dialogs.QueueAnswer(c.answer);

    controller.LoadRecord();

    EXPECT_EQ(Commands(), c.sent);
    // Frame 0 is the stop in every case, carrying enabled 0.
    EXPECT_EQ(Frames()[0].bytes[5], 0);
    if (c.answer == BoxAnswer::Yes) {
      EXPECT_EQ(Frames().back().bytes, startAgain);
    }
    const auto& boxes = dialogs.Boxes();
    ASSERT_GE(boxes.size(), 3u);
    // The start-again question is the second-to-last box, just before the outcome.
    const ShownBox& question = boxes[boxes.size() - 2];
    EXPECT_EQ(question.kind, BoxKind::Question);
    EXPECT_EQ(question.caption, "Load Record");
    EXPECT_EQ(question.text,
              "Logging was stopped for the download. Start logging again with its previous "
              "settings?");
    EXPECT_EQ(boxes.back().kind, c.lastKind);
    EXPECT_EQ(boxes.back().caption, "Load Record");
    // A prefix test, since some outcome texts go on with details.
    EXPECT_EQ(boxes.back().text.rfind(c.lastText, 0), 0u) << boxes.back().text;
    EXPECT_EQ(logger->State().logConfig.enabled, c.enabledAfter);
    ASSERT_FALSE(panel.isEmpty());
    EXPECT_EQ(panel.back()[0].toString(), c.panel);
  }
}

} // namespace
} // namespace quillon::testing
