// Raw data connections: exactly N bytes in or out, a clear end when the peer stops early, and
// nothing else on the wire while a stream holds the link.
#include "link_fixture.h"
#include "support/await_task.h"

#include <QTimer>

#include <numeric>

namespace quillon::testing {
namespace {

constexpr std::uint32_t kBlock = 0x10000;

Request ReadBlock() {
  return {cmd::Read_SPI_Buffer, [](Frame& f) { return BuildReadSpiBuffer(f, 0x130000, kBlock); }};
}

Request FileHeader(const std::vector<std::uint8_t>& content) {
  return {cmd::Send_File, [&content](Frame& f) {
            return BuildSendFile(f, "/local/locate.cfg", static_cast<std::uint32_t>(content.size()),
                                 static_cast<std::uint32_t>(ByteSum(content)));
          }};
}

class Streams : public LinkTest {
public:
  void SetUp() override {
    LinkTest::SetUp();
    timing.streamIdleTimeout = std::chrono::milliseconds(300);
    LinkUp();
  }

  // Announces one log block and receives it while holding the link.
  StreamResult ReceiveBlock(std::vector<std::uint8_t>& into) {
    auto hold = link.HoldForStream();
    EXPECT_TRUE(hold);
    if (!hold)
      return {StreamEnd::ConnectFailed, 0, {}};
    const Outcome announced = Await(hold->Send(ReadBlock())).outcome;
    EXPECT_EQ(announced.kind, OutcomeKind::Accepted) << announced.Describe();
    return Await(hold->ReceiveStream(kBlock, into));
  }

  // Announces a settings file and sends its content while holding the link.
  StreamResult SendFile(const std::vector<std::uint8_t>& content) {
    auto hold = link.HoldForStream();
    EXPECT_TRUE(hold);
    if (!hold)
      return {StreamEnd::ConnectFailed, 0, {}};
    EXPECT_EQ(Await(hold->Send(FileHeader(content))).outcome.kind, OutcomeKind::Accepted);
    return Await(hold->SendStream(content));
  }

  // The content of a file the logger stored; empty when it has none by that name.
  std::vector<std::uint8_t> StoredContent(const std::string& name) const {
    const sim::DeviceState state = logger->State();
    const auto found = state.files.find(name);
    return found == state.files.end() ? std::vector<std::uint8_t>{} : found->second;
  }

  const std::vector<std::uint8_t> sentinel = std::vector<std::uint8_t>(7, 0xAB);
};

TEST_F(Streams, ReceivesExactlyTheBlockEvenWhenMoreFollows) {
  logger->SetFaults({.streamExtra = 500}, {.command = cmd::Read_SPI_Buffer});
  std::vector<std::uint8_t> image = sentinel;
  std::size_t progressed = 0;
  auto hold = link.HoldForStream();
  ASSERT_TRUE(hold);
  ASSERT_TRUE(Await(hold->Send(ReadBlock())).outcome.ok());
  const StreamResult result =
      Await(hold->ReceiveStream(kBlock, image, [&](std::size_t start, std::size_t end) {
        EXPECT_EQ(start, progressed);
        progressed = end;
      }));
  EXPECT_TRUE(result.ok()) << result.Describe(kBlock);
  EXPECT_EQ(result.bytes, kBlock);
  EXPECT_EQ(progressed, kBlock);
  EXPECT_EQ(image, logger->ReadLogMemory(0x130000, kBlock));
}

TEST_F(Streams, ACutStreamFailsAndLeavesTheImageAsItWas) {
  for (const bool reset : {false, true}) {
    for (const std::size_t at : {0UL, 1UL, 1023UL, 1024UL, 32768UL, kBlock - 1UL}) {
      SCOPED_TRACE((reset ? "reset after " : "closed after ") + std::to_string(at));
      sim::Faults cut;
      (reset ? cut.streamResetAfter : cut.streamCloseAfter) = at;
      logger->SetFaults(cut, {.command = cmd::Read_SPI_Buffer});
      std::vector<std::uint8_t> image = sentinel;
      const StreamResult result = ReceiveBlock(image);
      EXPECT_EQ(result.end, StreamEnd::ClosedEarly) << result.Describe(kBlock);
      EXPECT_LE(result.bytes, at);
      EXPECT_EQ(image, sentinel);
      EXPECT_FALSE(session.busy);
      EXPECT_FALSE(session.streamHeld);
    }
  }
}

TEST_F(Streams, AStalledStreamTimesOut) {
  logger->SetFaults({.streamStallAt = 1024}, {.command = cmd::Read_SPI_Buffer});
  std::vector<std::uint8_t> image = sentinel;
  const StreamResult result = ReceiveBlock(image);
  EXPECT_EQ(result.end, StreamEnd::TimedOut) << result.Describe(kBlock);
  EXPECT_EQ(result.bytes, 1024U);
  EXPECT_EQ(image, sentinel);
  EXPECT_NE(result.Describe(kBlock).find("stalled after 1024 of 65536 bytes"), std::string::npos);
}

TEST_F(Streams, NothingElseCrossesTheWireWhileAStreamHoldsTheLink) {
  logger->SetFaults({.streamChunk = 8192, .streamChunkPause = std::chrono::milliseconds(15)},
                    {.command = cmd::Read_SPI_Buffer});
  // Every kind of sender tries its luck while the block streams in.
  QTimer meddler;
  int attempts = 0;
  QObject::connect(&meddler, &QTimer::timeout, [&] {
    ++attempts;
    session.supervisionTicks = kSupervisionStep;
    session.replyTimedOut = true;
    session.rxTimeoutTicks = session.rxTimeoutLimit;
    Await(link.SupervisionTick());
    link.ResendTick();
    main.ToggleOutput(1);
    EXPECT_EQ(Await(link.RequestLiveData()).kind, OutcomeKind::Busy);
    EXPECT_EQ(main.SendSensorOffsets().kind, OutcomeKind::Busy);
  });
  meddler.start(5);
  std::vector<std::uint8_t> image;
  const StreamResult result = ReceiveBlock(image);
  meddler.stop();
  ASSERT_TRUE(result.ok()) << result.Describe(kBlock);
  EXPECT_GT(attempts, 3);

  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].command, cmd::Read_SPI_Buffer);

  // Once released, the queued click goes out on the next tick.
  session.supervisionTicks = 0;
  session.replyTimedOut = false;
  Await(link.SupervisionTick());
  ASSERT_EQ(Frames().size(), 2U);
  EXPECT_EQ(Frames()[1].command, cmd::Set_DO);
}

TEST_F(Streams, SendsContentInPiecesOfAtMost1024) {
  for (const std::size_t size : {1UL, 1023UL, 1024UL, 1025UL, 2500UL}) {
    SCOPED_TRACE(size);
    logger->ClearJournal();
    std::vector<std::uint8_t> content(size);
    std::iota(content.begin(), content.end(), std::uint8_t{0x20});
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    auto hold = link.HoldForStream();
    ASSERT_TRUE(hold);
    ASSERT_TRUE(Await(hold->Send(FileHeader(content))).outcome.ok());
    const StreamResult result = Await(hold->SendStream(
        content, [&](std::size_t start, std::size_t end) { pieces.emplace_back(start, end); }));
    ASSERT_TRUE(result.ok()) << result.Describe(size);
    const auto journal = logger->Journal();
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal.back().kind, sim::JournalEntry::Kind::Stream);
    EXPECT_EQ(journal.back().bytes, content);
    ASSERT_FALSE(pieces.empty());
    for (const auto& [start, end] : pieces)
      EXPECT_LE(end - start, kStreamPiece);
    EXPECT_EQ(pieces.back().second, size);
  }
}

TEST_F(Streams, ASendCutByTheLoggerFails) {
  const std::vector<std::uint8_t> content(2 * 1024 * 1024, 0x5A);
  logger->SetFaults({.streamResetAfter = 4096}, {.command = cmd::Send_File});
  const StreamResult result = SendFile(content);
  // Seen as a failed write, or, when every piece fitted in the socket buffers, by the missing
  // acknowledgement at the end.
  EXPECT_TRUE(result.end == StreamEnd::WriteFailed || result.end == StreamEnd::ClosedEarly)
      << result.Describe(content.size());
  EXPECT_FALSE(session.busy);
}

TEST_F(Streams, ASlowLoggerIsGivenTimeWhileItTakesBytes) {
  // It takes the content about a second after the last write, far beyond the idle time-out
  // (300 ms); each byte it takes is progress.
  const std::vector<std::uint8_t> content(48 * 1024, 0x5A);
  logger->SetFaults({.streamReadRate = 48 * 1024}, {.command = cmd::Send_File});
  const StreamResult slow = SendFile(content);
  EXPECT_TRUE(slow.ok()) << slow.Describe(content.size());
  EXPECT_EQ(StoredContent("/local/locate.cfg"), content);

  // One that stops taking bytes fails once no byte was acknowledged for the idle time-out, and
  // the failure says so: nothing closed.
  logger->SetFaults({.streamStallAt = 16 * 1024, .streamReadRate = 48 * 1024},
                    {.command = cmd::Send_File});
  const StreamResult stalled = SendFile(content);
  const std::string text = stalled.Describe(content.size());
  EXPECT_EQ(stalled.end, StreamEnd::TimedOut) << text;
  EXPECT_LT(stalled.bytes, content.size());
  EXPECT_NE(text.find("no progress for 300 ms"), std::string::npos) << text;
  EXPECT_EQ(text.find("closed"), std::string::npos) << text;
  EXPECT_FALSE(session.busy);
}

TEST_F(Streams, OnlyOneHoldAtATime) {
  auto first = link.HoldForStream();
  ASSERT_TRUE(first);
  EXPECT_FALSE(link.HoldForStream());
  first.reset();
  EXPECT_TRUE(link.HoldForStream());
}

} // namespace
} // namespace quillon::testing
