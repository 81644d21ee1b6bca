// Faults of the raw data connections: the log stream the logger sends after Read_SPI_Buffer and
// the content it receives after a Send_File or Send_MCUImg header.

#include "sim_test_support.h"

#include <memory>
#include <optional>

using namespace quillon::sim;
using namespace quillon::sim::testing;
using namespace std::chrono;

namespace {

// A short log read keeps each case quick, and the three cut points used below (0, 1 and kLength -
// 1) stay cheap to check against memory_.
constexpr std::size_t kLength = 4096; // a short log read keeps each case quick
// The log read request that ReadLog sends first: kLength bytes from address 0x20000.
const Bytes kRead = ReadBlockRequest(0x20000, kLength);
// The name that SendContent announces with Send_File; Stored reports whether the logger kept a
// file under it.
const std::string kFile = "/local/locate.cfg";

// Byte i is 'a' + i % 26, so the letters repeat every 26 bytes (byte 27 is 'b'). A shifted, cut or
// doubled stream therefore differs from the original.
Bytes Content(std::size_t size) {
  Bytes content(size);
  for (std::size_t i = 0; i < size; ++i) {
    content[i] = static_cast<std::uint8_t>('a' + i % 26);
  }
  return content;
}

// Walks the journal from its newest entry back and returns the first of the given kind, or nullptr
// if there is none. The pointer points into the vector passed in, so that vector must still be
// alive when the pointer is used.
const JournalEntry* Last(const std::vector<JournalEntry>& journal, JournalEntry::Kind kind) {
  for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
    if (it->kind == kind) {
      return &*it;
    }
  }
  return nullptr;
}

class StreamFaultTest : public LoggerTest {
protected:
  // Holds the stream a client received for one log read, and how long the read took.
  struct LogRead {
    Received stream;
    milliseconds took{}; // from connecting to the end of the read
  };

  // Asks for kLength bytes at 0x20000 and reads the stream until it ends or goes quiet.
  LogRead ReadLog(milliseconds quiet = 400ms) {
    // The logger must acknowledge the request (byte 5 is 0x06) before it opens a stream. The clock
    // starts after this reply, so took covers only connecting and reading.
    EXPECT_EQ(Ask(kRead).at(5), 0x06);
    const auto began = steady_clock::now();
    // The stream uses a second connection to the same port, opened after the request has been
    // acknowledged.
    Client client(Port());
    // Read returns once the logger closes the stream or nothing has arrived for the quiet period.
    // took is filled in afterwards.
    LogRead read{client.Read(quiet), {}};
    read.took = duration_cast<milliseconds>(steady_clock::now() - began);
    return read;
  }

  // Under these faults, announces a content with Send_File to a logger without files and writes
  // it on a connection of its own; what the logger writes back is read before closing.
  Received SendContent(const Faults& faults, const Bytes& content, milliseconds quiet = 300ms) {
    // The faults are set before the header is sent, so they apply to the stream that this header
    // announces.
    logger_.SetFaults(faults);
    // With no files, Stored can be true only if this content was kept.
    logger_.Update([](DeviceState& s) { s.files.clear(); });
    // Clearing the journal means LastStream can only find this send's stream.
    logger_.ClearJournal();
    // Send_File header (command 0x5F) for kFile. Byte 5 of the reply must be 0x06, the
    // acknowledgement, before the content connection is opened.
    EXPECT_EQ(Ask(ContentHeader(0x5F, kFile, content, 60)).at(5), 0x06);
    Client client(Port());
    client.Send(content);
    // Returns whatever the logger writes back on the content connection. It is empty unless a
    // fault such as streamWriteBack makes the logger write.
    return client.Read(quiet);
  }

  JournalEntry LastStream() {
    // The logger journals a stream on its own schedule, so the check retries until an entry
    // appears. The journal is then copied into a local vector, because Last returns a pointer into
    // the vector it is given.
    EXPECT_TRUE(Eventually([&] { return Last(logger_.Journal(), JournalEntry::Kind::Stream); }));
    const auto journal = logger_.Journal();
    const JournalEntry* entry = Last(journal, JournalEntry::Kind::Stream);
    // If no entry ever appeared, the expectation above has already failed, and an empty entry is
    // returned so the caller can go on.
    return entry ? *entry : JournalEntry{};
  }

  // True only if exactly one file named kFile exists in the logger's state.
  bool Stored() { return logger_.State().files.count(kFile) == 1; }

  void SetUp() override {
    LoggerTest::SetUp();
    // Takes a copy of 100 bytes more than a log read covers. The cut tests compare against its
    // first n bytes, and the streamExtra test compares against the whole copy.
    memory_ = logger_.ReadLogMemory(0x20000, kLength + 100);
  }

  Bytes memory_;
};

TEST_F(StreamFaultTest, ALogStreamEndsWhereItIsCut) {
  // Cuts before the first byte, after the first byte and one byte short of the end, each once with
  // an orderly close and once with a reset.
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, kLength - 1}) {
    for (const bool reset : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (reset ? " reset" : " closed"));
      Faults faults;
      (reset ? faults.streamResetAfter : faults.streamCloseAfter) = n;
      logger_.SetFaults(faults);
      const Received stream = ReadLog().stream;
      // The client gets exactly the first n bytes of log memory, in order.
      EXPECT_EQ(stream.bytes, Bytes(memory_.begin(), memory_.begin() + static_cast<long>(n)));
      EXPECT_TRUE(stream.closed);
      // The reset flag tells an abortive close apart from an orderly one. closed is true in both
      // cases.
      EXPECT_EQ(stream.reset, reset);
      const auto journal = logger_.Journal();
      ASSERT_NE(Last(journal, JournalEntry::Kind::SentStream), nullptr);
      // The logger's own journal also records exactly n bytes sent.
      EXPECT_EQ(Last(journal, JournalEntry::Kind::SentStream)->sentBytes, n);
    }
  }
}

TEST_F(StreamFaultTest, ALogStreamStallsAtAnOffset) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, kLength - 1}) {
    SCOPED_TRACE(n);
    // With a duration, the stream pauses at offset n and then goes on. All kLength bytes arrive,
    // and the read takes at least the 150 ms pause.
    logger_.SetFaults({.streamStallAt = n, .streamStallFor = 150ms});
    const LogRead paused = ReadLog();
    EXPECT_EQ(paused.stream.bytes, Bytes(memory_.begin(), memory_.begin() + kLength));
    EXPECT_TRUE(paused.stream.closed);
    EXPECT_GE(paused.took, 150ms);

    // Without streamStallFor, the stream stops at n and stays open. The read ends only because of
    // its 200 ms quiet period, with n bytes received.
    logger_.SetFaults({.streamStallAt = n});
    const LogRead held = ReadLog(200ms);
    EXPECT_EQ(held.stream.bytes.size(), n);
    EXPECT_FALSE(held.stream.closed) << "held until the reader gives up";
  }
}

TEST_F(StreamFaultTest, ALogStreamCanOvershootComeInPiecesOrBeRefused) {
  // The logger sends 100 bytes past the requested range, which matches the kLength + 100 bytes
  // copied into memory_.
  logger_.SetFaults({.streamExtra = 100});
  EXPECT_EQ(ReadLog().stream.bytes, memory_) << "the memory after the range follows";

  // 4096 bytes in pieces of 1024 make four pieces with three 60 ms pauses between them, so the
  // read takes at least 180 ms.
  logger_.SetFaults({.streamChunk = 1024, .streamChunkPause = 60ms});
  const LogRead pieces = ReadLog();
  EXPECT_EQ(pieces.stream.bytes.size(), kLength);
  EXPECT_GE(pieces.took, 180ms) << "three pauses between four pieces";

  // Cleared so that the Refused entry checked below belongs to this connection.
  logger_.ClearJournal();
  logger_.SetFaults({.refuseStream = true});
  const Received refused = ReadLog().stream;
  EXPECT_TRUE(refused.bytes.empty());
  EXPECT_TRUE(refused.closed);
  EXPECT_NE(Last(logger_.Journal(), JournalEntry::Kind::Refused), nullptr);
  // Faults are cleared first so that the next request is not refused as well.
  logger_.SetFaults({});
  EXPECT_EQ(Ask(Frame(0xD8)).size(), 92u) << "the expectation went with the refused connection";
}

TEST_F(StreamFaultTest, AContentStreamEndsWhereItIsCut) {
  // 3000 bytes, so that content.size() - 1 is 2999.
  const Bytes content = Content(3000);
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, content.size() - 1}) {
    for (const bool reset : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (reset ? " reset" : " closed"));
      Faults faults;
      (reset ? faults.streamResetAfter : faults.streamCloseAfter) = n;
      // In every case SendContent's read ends with the connection closed by the logger.
      EXPECT_TRUE(SendContent(faults, content).closed);
      // The logger journals exactly the first n content bytes it read before the cut.
      EXPECT_EQ(LastStream().bytes, Bytes(content.begin(), content.begin() + static_cast<long>(n)));
      // A cut content is not kept as a file.
      EXPECT_FALSE(Stored());
    }
  }
}

TEST_F(StreamFaultTest, AContentStreamStallsAtAnOffset) {
  const Bytes content = Content(3000);
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, content.size() - 1}) {
    SCOPED_TRACE(n);
    // A 10 ms quiet period lets the client write and move on. How long the logger took is measured
    // from its journal times, not from this call.
    SendContent({.streamStallAt = n, .streamStallFor = 200ms}, content, 10ms);
    const JournalEntry paused = LastStream();
    EXPECT_EQ(paused.bytes, content);
    // connectedAt and at are the journal's times for the connection and for the end of the stream.
    EXPECT_GE(paused.at - paused.connectedAt, 200ms) << "the rest was read after the pause";
    EXPECT_TRUE(Stored());

    // Without a duration, the logger stops reading at offset n. The client still writes
    // everything, then leaves.
    SendContent({.streamStallAt = n}, content, 10ms); // writes it all and leaves
    EXPECT_EQ(LastStream().bytes.size(), n) << "nothing was read after the stall";
    EXPECT_FALSE(Stored());
  }
}

TEST_F(StreamFaultTest, AContentStreamIsReadInPiecesOrAnsweredWithJunk) {
  const Bytes content = Content(3000);
  // 3000 bytes read in pieces of 1000 make three pieces with two 80 ms pauses between them, so at
  // least 160 ms.
  SendContent({.streamChunk = 1000, .streamChunkPause = 80ms}, content, 10ms);
  const JournalEntry slow = LastStream();
  EXPECT_EQ(slow.bytes, content);
  EXPECT_GE(slow.at - slow.connectedAt, 160ms) << "two pauses before the last piece";
  EXPECT_TRUE(Stored());

  // At 6000 bytes a second, 3000 bytes take about 500 ms. The check asks for at least 400 ms.
  SendContent({.streamReadRate = 6000}, content, 10ms);
  const JournalEntry paced = LastStream();
  EXPECT_EQ(paced.bytes, content);
  EXPECT_GE(paced.at - paced.connectedAt, 400ms) << "3000 bytes at 6000 a second";

  // The logger writes five 0xEE bytes back on the content connection. A 200 ms quiet period gives
  // the client time to catch them.
  const Received junk = SendContent({.streamWriteBack = 5}, content, 200ms);
  EXPECT_EQ(Hex(junk.bytes), "EE EE EE EE EE");
  EXPECT_TRUE(Stored()) << "the content is stored all the same";

  // A refused content connection is closed, the refusal is journaled and no file is stored.
  EXPECT_TRUE(SendContent({.refuseStream = true}, content).closed);
  EXPECT_NE(Last(logger_.Journal(), JournalEntry::Kind::Refused), nullptr);
  EXPECT_FALSE(Stored());
}

TEST_F(StreamFaultTest, StreamFaultsFollowTheAimOfTheAnnouncingRequest) {
  // The second argument aims the fault: only streams announced by command 0x58 (the log read, as
  // in the table of invalid requests) are hit, and with firstN 1 only the first of them.
  logger_.SetFaults({.streamCloseAfter = 10}, {.command = 0x58, .firstN = 1});
  EXPECT_EQ(ReadLog().stream.bytes.size(), 10u);
  // The fault was used up by the first read, so this one receives the full kLength bytes.
  EXPECT_EQ(ReadLog().stream.bytes.size(), kLength) << "the second read streams whole";

  // A firmware image announced with Send_MCUImg is not hit by a fault aimed at Send_File.
  logger_.SetFaults({.streamCloseAfter = 10}, {.command = 0x5F});
  // The fault is now aimed at 0x5F, so this image announced with 0x5A must arrive whole even
  // though streamCloseAfter is 10.
  const Bytes image = Content(2000);
  ASSERT_EQ(Ask(ContentHeader(0x5A, "mcuimg.bin", image, 40)).at(5), 0x06);
  // Writes the image and closes without reading any reply.
  SendOnly(Port(), image);
  // The firmware slot holds all 2000 bytes, so the close-after-10 fault did not apply to this
  // stream.
  EXPECT_EQ(logger_.State().firmwareSlot, image);
}

TEST_F(StreamFaultTest, AStreamStartsAfterTheWaitOfItsClient) {
  // The journal is cleared, so Frames().at(0) below is this test's header frame.
  logger_.ClearJournal();
  const Bytes content = Content(12);
  ASSERT_EQ(Ask(ContentHeader(0x5F, kFile, content, 60)).at(5), 0x06);
  std::this_thread::sleep_for(150ms); // the utility waits between header and content
  // The content connection is opened only after the 150 ms wait.
  SendOnly(Port(), content);
  const JournalEntry stream = LastStream();
  const JournalEntry header = logger_.Frames().at(0);
  // The stream's connection time is at least the wait after the header frame's time. The stream
  // also cannot end before it was connected.
  EXPECT_GE(stream.connectedAt - header.at, 150ms);
  EXPECT_LE(stream.connectedAt, stream.at);
}

TEST(StandInLoggerStreamLifecycle, StopsPromptlyWithStalledStreamsInBothDirections) {
  // out and in are declared before logger, so they are destroyed after it. The logger is also
  // reset explicitly while both connections are still open.
  std::optional<Client> out; // outlive the logger: it must not wait for them
  std::optional<Client> in;
  auto logger = std::make_unique<StandInLogger>(FastOptions());
  ASSERT_TRUE(logger->Start());
  // Without a duration, each stream stops after one byte and stays open.
  logger->SetFaults({.streamStallAt = 1});
  ASSERT_EQ(Exchange(logger->Port(), kRead).bytes.at(5), 0x06);
  out.emplace(logger->Port());
  // The log stream delivers its one byte and then holds the connection open.
  EXPECT_EQ(out->Read(300ms, 1).bytes.size(), 1u);
  const Bytes content = Content(100);
  ASSERT_EQ(Exchange(logger->Port(), ContentHeader(0x5F, kFile, content, 60)).bytes.at(5), 0x06);
  in.emplace(logger->Port());
  // The content connection stalls after its first byte too, so the logger holds this connection as
  // well.
  in->Send(content);
  std::this_thread::sleep_for(100ms); // the content connection is taken and held
  const auto began = steady_clock::now();
  // Destroying the logger while both streams are stalled must finish in under 500 ms.
  logger.reset();
  EXPECT_LT(steady_clock::now() - began, 500ms);
}

} // namespace
