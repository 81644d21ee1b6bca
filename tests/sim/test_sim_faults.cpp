// The stand-in logger's fault knobs, its robustness against broken clients, and its lifecycle.

#include "sim_test_support.h"

#include <functional>

using namespace quillon::sim;
using namespace quillon::sim::testing;
using namespace std::chrono;

namespace {

const Bytes kLiveData = Frame(0xD8);
// Start 0, length 0x10000: the 32 bytes ReadBlockRequest(0, 0x10000) builds; a normal answer is
// followed by a 65536-byte stream.
const Bytes kReadFirstBlock = Frame(0x58, {0, 0, 0, 0, 0, 1, 0, 0}, 32);

TEST_F(LoggerTest, EachCommandFaultShapesTheReply) {
  const struct {
    const char* what;
    Faults faults;
    // Each check gets the reply and the time the exchange took.
    std::function<void(const Received&, milliseconds)> check;
  } cases[] = {
      {"no reply", WithFault([](Faults& f) { f.noReply = true; }),
       [](const Received& r, milliseconds) {
         EXPECT_TRUE(r.bytes.empty());
         EXPECT_FALSE(r.closed) << "the connection is held open";
       }},
      {"wrong magic", WithFault([](Faults& f) { f.wrongMagic = true; }),
       [](const Received& r, milliseconds) {
         EXPECT_EQ(r.bytes.size(), 92u);
         // Only the four magic bytes are reversed; code D8 and status 06 follow as usual.
         EXPECT_EQ(At(r.bytes, 0, 6), "A5 77 35 5A D8 06");
       }},
      {"status", WithFault([](Faults& f) { f.status = 0x15; }),
       [](const Received& r, milliseconds) { EXPECT_EQ(Hex(r.bytes), "5A 35 77 A5 D8 15"); }},
      {"delay", WithFault([](Faults& f) { f.replyDelay = 250ms; }),
       [](const Received& r, milliseconds elapsed) {
         EXPECT_EQ(r.bytes.size(), 92u);
         EXPECT_GE(elapsed, 250ms);
       }},
      {"truncate", WithFault([](Faults& f) { f.truncateReplyTo = 10; }),
       [](const Received& r, milliseconds) {
         // The first 10 bytes of the 92-byte reply: head, status and four data bytes.
         EXPECT_EQ(Hex(r.bytes), "5A 35 77 A5 D8 06 00 00 FF C4");
       }},
      {"pad", WithFault([](Faults& f) { f.padReplyTo = 5000; }),
       [](const Received& r, milliseconds) {
         ASSERT_EQ(r.bytes.size(), 5000u);
         // Bytes past the real 92-byte reply are zeros.
         EXPECT_TRUE(
             std::all_of(r.bytes.begin() + 92, r.bytes.end(), [](auto b) { return b == 0; }));
       }},
      {"drop", WithFault([](Faults& f) { f.dropConnection = true; }),
       [](const Received& r, milliseconds) {
         EXPECT_TRUE(r.bytes.empty());
         EXPECT_TRUE(r.closed);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logger_.SetFaults(c.faults);
    const auto began = steady_clock::now();
    // The 400ms quiet ends the no-reply case, whose connection stays open, without waiting for a
    // close.
    const Received r = Exchange(Port(), kLiveData, 400ms);
    c.check(r, duration_cast<milliseconds>(steady_clock::now() - began));
    // Clearing per case makes the normal-service check and the next case start with no faults.
    logger_.SetFaults({});
    EXPECT_EQ(Ask(kLiveData).size(), 92u) << "served normally again";
  }
}

TEST_F(LoggerTest, RefusedStatusIsNotActedOn) {
  logger_.SetFaults(WithFault([](Faults& f) { f.status = 0x15; }));
  EXPECT_EQ(Hex(Ask(Frame(0xD0, {1, 1}))), "5A 35 77 A5 D0 15");
  EXPECT_EQ(Hex(Ask(Frame(0x33, {0x20, 0x01, 0x02}))), "5A 35 77 A5 33 15 20");
  // outputBits stays 0, so a request answered with status 15 changed no state; only the 0x33 reply
  // echoes its first payload byte.
  EXPECT_EQ(logger_.State().outputBits, 0);
}

TEST_F(LoggerTest, EachStreamFaultShapesTheLogStream) {
  const struct {
    const char* what;
    Faults faults;
    std::uint8_t status;
    std::size_t streamed;
  } cases[] = {
      {"refuse read", WithFault([](Faults& f) { f.refuseRead = true; }), 0x15, 0},
      {"stall at once", WithFault([](Faults& f) { f.streamStallAt = 0; }), 0x06, 0},
      {"stall after", WithFault([](Faults& f) { f.streamStallAt = 1000; }), 0x06, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logger_.SetFaults(c.faults);
    // Byte 5 is the status of the read request; the stream itself comes on a later connection.
    EXPECT_EQ(Ask(kReadFirstBlock).at(5), c.status);
    // 300ms quiet ends the read at a stall, where the connection stays open.
    const Received stream = ReadStream(Port(), 300ms);
    EXPECT_EQ(stream.bytes.size(), c.streamed);
    EXPECT_FALSE(stream.closed) << "nothing tells the reader the data will not come";
    logger_.SetFaults({});
  }
  // With faults cleared the same read yields the full 65536 bytes.
  EXPECT_EQ(Ask(kReadFirstBlock).at(5), 0x06);
  EXPECT_EQ(ReadStream(Port()).bytes.size(), 65536u);
}

TEST_F(LoggerTest, BrokenClientsDoNotStopTheLogger) {
  const struct {
    const char* what;
    Bytes sent;
    const char* reply; // nullptr: closed without a reply
  } cases[] = {
      {"garbage", TextBytes("GET / HTTP/1.0\r\n\r\n"), nullptr},
      {"half a magic", Bytes{0x5A, 0x35}, nullptr},
      {"truncated request", Frame(0xD7, {1, 0, 1}), nullptr},
      {"garbage after a request", Concat(Frame(0x1D, {0, 0}), TextBytes("xyz")),
       "5A 35 77 A5 1D 06"},
  };
  { Client closedAtOnce(Port()); }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing per case makes Frames()[0] this case's bytes.
    logger_.ClearJournal();
    const auto began = steady_clock::now();
    // The 1500ms quiet is longer than the 1s limit below, so passing needs the logger to close,
    // not the quiet timeout.
    const Received r = Exchange(Port(), c.sent, 1500ms);
    EXPECT_TRUE(r.closed);
    EXPECT_LT(steady_clock::now() - began, 1s) << "a broken request is given up quickly";
    EXPECT_EQ(Hex(r.bytes), c.reply ? c.reply : "");
    ASSERT_TRUE(logger_.WaitForFrames(1, 1s));
    // The journal keeps the bytes as received, the trailing xyz included, even when the request
    // before it was answered.
    EXPECT_EQ(logger_.Frames()[0].bytes, c.sent);
    EXPECT_EQ(Ask(kLiveData).size(), 92u);
  }
}

TEST(StandInLoggerStreams, ACommandDuringAPendingTransferIsServedAndAnExpiredOneIsDropped) {
  Options options = FastOptions();
  options.streamWait = 300ms;
  StandInLogger logger(options);
  ASSERT_TRUE(logger.Start());
  const Bytes content = TextBytes("Hall");
  const auto sum = static_cast<std::uint8_t>(ByteSum(content) - 0x100); // 0x181
  // Payload: length 4, sum 0x0181 big-endian, name length 17; then the 17-byte name and zero-fill
  // to 60.
  Bytes header = Frame(0x5F, {0, 0, 0, 4, 0, 0, 0x01, sum, 0, 0, 0, 17}, 17);
  header = Concat(header, TextBytes("/local/locate.cfg"));
  header.resize(60, 0);

  // A command in between is a command, and the content still finds its way afterwards.
  ASSERT_EQ(Exchange(logger.Port(), header).bytes.at(5), 0x06);
  // Served as a command although a transfer is pending.
  EXPECT_EQ(Exchange(logger.Port(), kLiveData).bytes.size(), 92u);
  // The content comes on its own connection after the command and is stored under the header's
  // name.
  SendOnly(logger.Port(), content);
  ASSERT_EQ(logger.State().files.count("/local/locate.cfg"), 1u);

  // After the wait runs out, the next connection is an ordinary one.
  ASSERT_EQ(Exchange(logger.Port(), kReadFirstBlock).bytes.at(5), 0x06);
  // 400ms outlasts the 300ms streamWait, so the pending read is dropped and the next connection
  // streams nothing.
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(ReadStream(logger.Port(), 200ms).bytes.empty());
}

TEST(StandInLoggerLifecycle, StopsPromptlyWhateverItsClientsAreDoing) {
  for (int i = 0; i < 10; ++i) {
    const auto began = steady_clock::now();
    {
      StandInLogger logger(FastOptions(i % 2 == 0 ? 10 : 1));
      ASSERT_TRUE(logger.Start());
      // With no replies, held keeps a connection open after a full frame; silent sends nothing and
      // halfway sends three magic bytes.
      logger.SetFaults(WithFault([](Faults& f) { f.noReply = true; }));
      Client held(logger.Port());
      held.Send(kLiveData);
      Client silent(logger.Port());
      Client halfway(logger.Port());
      halfway.Send(Bytes{0x5A, 0x35, 0x77});
      // Waits until held's frame is received, so teardown comes mid-exchange; the clients,
      // declared after the logger, are destroyed before it.
      ASSERT_TRUE(logger.WaitForFrames(1, 1s));
    }
    // The whole block, logger teardown included, must finish within 1s.
    EXPECT_LT(steady_clock::now() - began, 1s) << "round " << i;
  }
}

TEST(StandInLoggerLifecycle, ReportsAPortInUseAndCanRestart) {
  StandInLogger first(FastOptions());
  ASSERT_TRUE(first.Start());
  Options taken = FastOptions();
  taken.port = first.Port();
  StandInLogger second(taken);
  // A second logger on the port the first holds fails Start, with an error naming the listen
  // failure.
  EXPECT_FALSE(second.Start());
  EXPECT_NE(second.Error().find("cannot listen"), std::string::npos) << second.Error();

  Options bad = FastOptions();
  bad.listenAddress = "not-an-address";
  StandInLogger third(bad);
  // An address that does not parse also fails Start.
  EXPECT_FALSE(third.Start());

  first.Stop();
  // Stop frees the port, so the same object can Start and serve again.
  ASSERT_TRUE(first.Start());
  EXPECT_EQ(Exchange(first.Port(), kLiveData).bytes.size(), 92u);
}

TEST(StandInLoggerConsole, PrintsOneLinePerHandledCommand) {
  Options options = FastOptions();
  options.printLines = true;
  StandInLogger logger(options);
  ASSERT_TRUE(logger.Start());
  ::testing::internal::CaptureStdout();
  Exchange(logger.Port(), Frame(0x21, {0, 0}));
  const std::string out = ::testing::internal::GetCapturedStdout();
  // In 7: the head plus the two payload bytes of 0x21; out 290: the reply length.
  EXPECT_EQ(out, "0x21 Get_Device in 7 out 290\n");
}

} // namespace
