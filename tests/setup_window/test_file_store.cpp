/*
 * Checks the file store flow against a simulated logger. Send puts a header frame on the wire
 * carrying the path, length and byte sum, then sends the content as a stream while moving the
 * transfer gauge and the result text. Delete sends a single fixed-size frame. Each test sets
 * faults on the logger (a refusal status, no reply, a cut or closed stream), then compares the
 * journal of what reached it, the recorded waits, the session flags and the stored files. The
 * journal and waits build up across a test's cases, so loops clear both before each case.
 */
#include "setup_fixture.h"

namespace quillon::testing {
namespace {

using FileStoreTest = SetupFlowTest;

// Builds n bytes of i*7+3 truncated to 8 bits (3, 10, 17, ...), so neighbouring bytes differ and a
// piece out of place or repeated would change the stream.
std::vector<std::uint8_t> Content(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

TEST_F(FileStoreTest, HeaderThenContentInPiecesWithTheGauge) {
  struct Case {
    std::size_t size;
    std::size_t gaugeMaximum;
    std::vector<std::size_t> progress; // the gauge after each piece
  };
  // Content goes out in 1024-byte pieces, so 2500 bytes reach the gauge at 1024, 2048 and 2500.
  // The expected maximum is the size itself below 1024 and the size less 1024 from there: 2500 -
  // 1024 = 1476, and 1024 gives 0.
  const Case cases[] = {
      {1, 1, {1}},
      {1023, 1023, {1023}},
      {1024, 0, {1024}},
      {1025, 1, {1024, 1025}},
      {2500, 1476, {1024, 2048, 2500}},
  };
  // An empty interval lets the gauge report after every piece, so progress gets one entry per
  // piece plus the starting reset.
  timing.progressInterval = {}; // every piece shows
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    logger->ClearJournal();
    wait.waits.clear();
    std::vector<std::size_t> progress;
    // Serves as the connection's context object; destroying it at the end of the iteration drops
    // the connection, so the lambda never touches this case's progress vector afterwards.
    const QObject listening; // ends the connection with this case
    QObject::connect(&flows.gauge, &TransferGauge::changed, &listening,
                     [&] { progress.push_back(flows.gauge.progress); });
    const std::vector<std::uint8_t> content = Content(c.size);
    ASSERT_TRUE(flows.files.Send("/local/locate.cfg", content).ok());

    // The header sum is the plain byte total in 32 bits, wrapping on overflow.
    std::uint32_t sum = 0;
    for (std::uint8_t b : content)
      sum += b;
    const std::vector<Seen> expected = {
        {Seen::Kind::Frame,
         FileHeader("/local/locate.cfg", static_cast<std::uint32_t>(c.size), sum)},
        {Seen::Kind::Stream, content}};
    EXPECT_EQ(Wire(), expected);
    // A single 1500 ms wait follows the content, whatever its size.
    EXPECT_EQ(Waits(), std::vector<int>{1500});
    EXPECT_EQ(flows.gauge.maximum, c.gaugeMaximum);
    EXPECT_TRUE(flows.gauge.red);
    ASSERT_FALSE(progress.empty());
    progress.erase(progress.begin()); // the reset when the transfer begins
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(status.result, "Transfer Length => " + std::to_string(c.size));
  }
}

// "abc" sums to 97 + 98 + 99 = 294 = 0x126, which the header frame holds big-endian in bytes 9 to
// 12; the iterator range stops at 13 because its end is exclusive.
TEST_F(FileStoreTest, ChecksumOfAbcTravelsInBytesNineToTwelve) {
  ASSERT_TRUE(flows.files.Send("/local/locate.cfg", Text("abc")).ok());
  const std::vector<Seen> wire = Wire();
  ASSERT_FALSE(wire.empty());
  const std::vector<std::uint8_t> sum(wire[0].bytes.begin() + 9, wire[0].bytes.begin() + 13);
  EXPECT_EQ(sum, Bytes({0x00, 0x00, 0x01, 0x26}));
  EXPECT_EQ(StoredFile("/local/locate.cfg"), Text("abc"));
}

TEST_F(FileStoreTest, RefusedHeaderSendsNoContent) {
  // With status 0x15 on the Send_File reply the flow stops after the header: no stream, no wait,
  // the stream released and no time-out flagged.
  logger->SetFaults(Fault([](sim::Faults& f) { f.status = 0x15; }), On(cmd::Send_File));
  const FlowResult result = flows.files.Send("/local/locate.cfg", Text("Lab 3"));
  EXPECT_EQ(result.end, FlowResult::End::Failed);
  EXPECT_NE(result.message.find("refused (status 0x15)"), std::string::npos) << result.message;
  EXPECT_EQ(Wire().size(), 1u); // the header only
  EXPECT_TRUE(Waits().empty());
  EXPECT_FALSE(session.streamHeld);
  EXPECT_FALSE(session.replyTimedOut);
}

TEST_F(FileStoreTest, UnansweredHeaderSendsNoContentAndIsNotResent) {
  // The reply to the first Send_File is dropped; the ticks below run past the re-send limit to
  // show the header is never sent again.
  logger->SetFaults(Fault([](sim::Faults& f) { f.noReply = true; }), On(cmd::Send_File, 1));
  EXPECT_FALSE(flows.files.Send("/local/locate.cfg", Text("Lab 3")).ok());
  EXPECT_FALSE(session.replyTimedOut);
  for (int i = 0; i < timing.rxTimeoutLimit + 2; ++i)
    link.ResendTick();
  EXPECT_EQ(Wire().size(), 1u);
}

TEST_F(FileStoreTest, StreamCutPartWayIsAFailure) {
  // Large enough that the pieces after the cut cannot all vanish into socket buffers.
  const std::vector<std::uint8_t> content = Content(8 * 1024 * 1024);
  // The logger resets the stream after 1024 of 8388608 bytes (8 MiB); the message must name the
  // full length and no file may be stored.
  logger->SetFaults(Fault([](sim::Faults& f) { f.streamResetAfter = 1024; }), On(cmd::Send_File));
  const FlowResult result = flows.files.Send("/local/locate.cfg", content);
  EXPECT_EQ(result.end, FlowResult::End::Failed);
  EXPECT_NE(result.message.find("of 8388608 bytes"), std::string::npos) << result.message;
  EXPECT_FALSE(session.streamHeld);
  EXPECT_EQ(logger->State().files.count("/local/locate.cfg"), 0u);
}

// A short settings file goes out in one write that the logger's system acknowledges whole, so
// only how the logger ends the connection tells whether it took the file: a reset (a close with
// bytes left unread is one) is a failure; taking every byte and closing first is not.
TEST_F(FileStoreTest, ShortFileTheLoggerDoesNotTakeWholeIsAFailure) {
  struct Case {
    const char* what;
    std::optional<std::size_t> closeAfter, resetAfter;
    bool ok;
  };
  // closeAfter and resetAfter choose how the logger ends the stream; with neither set it reads all
  // 11 bytes normally.
  const Case cases[] = {
      {"reads 5 of 11 bytes and closes", 5, {}, false},
      {"takes the file", {}, {}, true},
      {"resets after the last byte", {}, 11, false},
      {"takes all 11 bytes and closes first", 11, {}, true},
  };
  const std::vector<std::uint8_t> content = Text("Lab 3 north");
  ASSERT_EQ(content.size(), 11u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A reset ends the wait at once; a clean close lets it run out.
    timing.streamEndWait = std::chrono::milliseconds(c.ok ? 500 : 5000);
    // The stored file is erased before each case, so a passing case cannot lean on a file an
    // earlier case left behind.
    logger->Update([](sim::DeviceState& s) { s.files.erase("/local/locate.cfg"); });
    logger->SetFaults(Fault([&](sim::Faults& f) {
                        f.streamCloseAfter = c.closeAfter;
                        f.streamResetAfter = c.resetAfter;
                      }),
                      On(cmd::Send_File, 1));
    const FlowResult result = flows.files.Send("/local/locate.cfg", content);
    EXPECT_EQ(result.ok(), c.ok) << result.message;
    if (c.ok) {
      EXPECT_EQ(StoredFile("/local/locate.cfg"), content);
    } else {
      EXPECT_NE(result.message.find("Writing /local/locate.cfg: the logger"), std::string::npos)
          << result.message;
    }
    EXPECT_FALSE(session.streamHeld);
  }
}

TEST_F(FileStoreTest, DeleteAndItsReply) {
  // A file is planted first so the delete has something to remove.
  logger->Update([](sim::DeviceState& s) { s.files["/local/sta_ip.cfg"] = {1, 2, 3}; });
  ASSERT_TRUE(flows.files.Delete("/local/sta_ip.cfg").ok());
  EXPECT_EQ(status.result, "Kill file in Flash Done!");
  // A successful reply leaves no pending command for the supervision tick.
  EXPECT_EQ(session.pendingCommand, 0);
  EXPECT_EQ(logger->State().files.count("/local/sta_ip.cfg"), 0u);
  const std::vector<Seen> wire = Wire();
  ASSERT_EQ(wire.size(), 1u);
  // The delete frame is 40 bytes: byte 4 holds the command 0x5D, byte 16 the name length (17 for
  // "/local/sta_ip.cfg"), and bytes 17 to 33 the name itself.
  ASSERT_EQ(wire[0].bytes.size(), 40u);
  EXPECT_EQ(wire[0].bytes[4], 0x5D);
  EXPECT_EQ(wire[0].bytes[16], 17);
  EXPECT_EQ(std::string(wire[0].bytes.begin() + 17, wire[0].bytes.begin() + 34),
            "/local/sta_ip.cfg");

  // A refusal says so and leaves the pending code for the supervision tick.
  logger->SetFaults(Fault([](sim::Faults& f) { f.status = 0x15; }), On(cmd::Del_File));
  status.result.clear();
  EXPECT_FALSE(flows.files.Delete("/local/sta_ip.cfg").ok());
  EXPECT_EQ(session.pendingCommand, cmd::Del_File);
  EXPECT_EQ(status.result, "Del File: /local/sta_ip.cfg");
}

TEST_F(FileStoreTest, NameThatDoesNotFitSendsNothing) {
  // A 44-character name for Send and a 24-character name for Delete are both rejected before
  // anything reaches the wire or takes the stream.
  const std::string longName(44, 'n');
  EXPECT_FALSE(flows.files.Send(longName, Text("x")).ok());
  EXPECT_FALSE(flows.files.Delete(std::string(24, 'n')).ok());
  EXPECT_TRUE(Wire().empty());
  EXPECT_FALSE(session.streamHeld);
}

} // namespace
} // namespace quillon::testing
