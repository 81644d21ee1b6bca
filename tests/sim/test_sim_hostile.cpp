// The hostile mode: its draws (reproducible, bounded, every kind) and a hostile logger on a port.

#include "sim/hostile_dice.h"
#include "sim/replies.h"
#include "sim_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace quillon::sim;
using namespace quillon::sim::testing;
using namespace std::chrono;

namespace {

// The four bytes that open every well-formed reply in these tests; HasMagic checks a reply against
// them.
constexpr std::uint8_t kMagicBytes[4] = {0x5A, 0x35, 0x77, 0xA5};
// Draws cycle through these commands by index, so the same index always uses the same command.
constexpr std::uint8_t kCommands[] = {0x21, 0xD8, 0x60, 0x25, 0xD0, 0x33, 0x58, 0xD7};

bool HasMagic(std::span<const std::uint8_t> reply) {
  return reply.size() >= 4 &&
         std::equal(std::begin(kMagicBytes), std::end(kMagicBytes), reply.begin());
}

// A stand-in for the reply of a carried-out request: the envelope and a counting pattern.
Bytes NormalReply(std::uint8_t command) {
  // After the envelope, each added byte equals its own position, which makes every cut or
  // extension visible. Past position 255 the values wrap.
  Bytes reply = Envelope(command, 0x06);
  while (reply.size() < AcceptedReplyLength(command)) {
    reply.push_back(static_cast<std::uint8_t>(reply.size()));
  }
  return reply;
}

std::vector<HostileReply> ReplyKinds(const HostileMode& mode, std::size_t count) {
  std::vector<HostileReply> kinds;
  for (std::size_t i = 0; i < count; ++i) {
    // Only the kinds are kept, so two seeds can be compared draw by draw.
    kinds.push_back(PlanHostileReply(mode, i, kCommands[i % std::size(kCommands)]).kind);
  }
  return kinds;
}

TEST(HostileDice, TheSameSeedGivesTheSameDrawsWhateverElseRuns) {
  const HostileMode mode{.seed = 7};
  // Bundles every output drawn for index i: the reply plan, the reply bytes built from it, and the
  // stream plan.
  const auto Draw = [&](std::size_t i) {
    const std::uint8_t command = kCommands[i % std::size(kCommands)];
    const HostileReplyPlan plan = PlanHostileReply(mode, i, command);
    const HostileStreamPlan stream = PlanHostileStream(mode, i, 65536, i % 2 == 0);
    return std::tuple(plan.kind, plan.wait, plan.dripPiece,
                      HostileReplyBytes(plan, command, NormalReply(command)), stream.kind,
                      stream.faults);
  };
  std::vector<decltype(Draw(0))> forward;
  for (std::size_t i = 0; i < 300; ++i) {
    forward.push_back(Draw(i));
  }
  // Backwards, with the C library's generator and another seed's draws in between.
  std::srand(12345);
  // Counts i from 299 down to 0, so each draw is repeated out of its first order.
  for (std::size_t i = 300; i-- > 0;) {
    static_cast<void>(std::rand());
    // A draw under another seed comes before each repeat; equal results show no state carries over
    // between draws.
    static_cast<void>(PlanHostileReply(HostileMode{.seed = i}, i, 0x21));
    EXPECT_EQ(Draw(i), forward[i]) << "draw " << i;
  }
  // A different seed must change at least one of the 300 kinds.
  EXPECT_NE(ReplyKinds(mode, 300), ReplyKinds(HostileMode{.seed = 8}, 300));
}

TEST(HostileDice, EveryKindOccursAndTwoFifthsAreNormal) {
  const HostileMode mode{.seed = 1};
  HostileStats drawn;
  for (std::size_t i = 0; i < 400; ++i) {
    ++drawn.replies[static_cast<std::size_t>(
        PlanHostileReply(mode, i, kCommands[i % std::size(kCommands)]).kind)];
    ++drawn.streams[static_cast<std::size_t>(PlanHostileStream(mode, i, 4096, i % 2 == 0).kind)];
  }
  for (std::size_t k = 0; k < kHostileReplyKinds; ++k) {
    EXPECT_GT(drawn.replies[k], 0u) << HostileReplyName(static_cast<HostileReply>(k));
  }
  for (std::size_t k = 0; k < kHostileStreamKinds; ++k) {
    EXPECT_GT(drawn.streams[k], 0u) << HostileStreamName(static_cast<HostileStream>(k));
  }
  // Over 400 draws, 120..200 Normal replies is 30..50 %, around the two fifths the name states.
  EXPECT_GE(drawn.Replies(HostileReply::Normal), 120u); // 30 %
  EXPECT_LE(drawn.Replies(HostileReply::Normal), 200u); // 50 %
}

// Each kind of reply has its shape, and none is longer than the bound or waits past the hold.
TEST(HostileDice, RepliesHaveTheirShapeAndStayBounded) {
  const HostileMode mode{.seed = 99, .longestHold = 400ms};
  for (std::size_t i = 0; i < 2000; ++i) {
    const std::uint8_t command = kCommands[i % std::size(kCommands)];
    const Bytes normal = NormalReply(command);
    const HostileReplyPlan plan = PlanHostileReply(mode, i, command);
    const Bytes reply = HostileReplyBytes(plan, command, normal);
    const std::size_t usual = normal.size();
    const auto isPrefixOf = [](const Bytes& a, const Bytes& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.begin() + static_cast<long>(a.size()));
    };
    // Hex writes three characters per byte, so characters 12..13 are byte 4, the command.
    SCOPED_TRACE(std::string(HostileReplyName(plan.kind)) + " for " + Hex(normal).substr(12, 2));
    ASSERT_LE(reply.size(), kHostileLongestReply);
    ASSERT_LE(plan.wait, mode.longestHold);
    switch (plan.kind) {
    case HostileReply::Normal:
    case HostileReply::Delayed:
      EXPECT_EQ(reply, normal);
      break;
    case HostileReply::Drip: {
      EXPECT_EQ(reply, normal);
      ASSERT_GE(plan.dripPiece, 1u);
      // Rounds up: a 92-byte reply in 10-byte pieces gives 10 pieces, hence 9 waits between them.
      // Their total must stay within the hold.
      const std::size_t pieces = (usual + plan.dripPiece - 1) / plan.dripPiece;
      EXPECT_LE(plan.wait * static_cast<long>(pieces - 1), mode.longestHold);
      break;
    }
    case HostileReply::RandomStatus:
    case HostileReply::WrongCommand:
      ASSERT_GE(reply.size(), 6u);
      EXPECT_TRUE(HasMagic(reply));
      // Byte 4 still equals the command only for RandomStatus; WrongCommand must change it.
      EXPECT_EQ(reply[4] == command, plan.kind == HostileReply::RandomStatus);
      EXPECT_LE(reply.size(), usual + 3);
      // Together with the line above, the size stays within three bytes of the usual length,
      // either way.
      EXPECT_GE(reply.size() + 3, usual);
      break;
    case HostileReply::WrongMagic:
      EXPECT_FALSE(HasMagic(reply));
      // Four-iterator std::equal also requires equal lengths, so only the magic may differ.
      EXPECT_TRUE(std::equal(reply.begin() + 4, reply.end(), normal.begin() + 4, normal.end()));
      break;
    case HostileReply::Truncated:
      EXPECT_LT(reply.size(), usual);
      EXPECT_TRUE(isPrefixOf(reply, normal));
      break;
    case HostileReply::OverLong:
      EXPECT_GT(reply.size(), usual);
      EXPECT_TRUE(isPrefixOf(normal, reply));
      break;
    case HostileReply::Silent:
    case HostileReply::Closed:
    case HostileReply::Reset:
      EXPECT_TRUE(reply.empty());
      EXPECT_FALSE(plan.Executes());
      break;
    }
  }
}

// Streams of any announced length: offsets inside it, extra and written-back bytes bounded,
// every wait within the hold, and a paced stream in a bounded number of pieces.
TEST(HostileDice, StreamPlansStayBounded) {
  const HostileMode mode{.seed = 3, .longestHold = 500ms};
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{9'437'184}}) {
    for (std::size_t i = 0; i < 400; ++i) {
      const HostileStreamPlan plan = PlanHostileStream(mode, i, length, i % 2 == 0);
      const Faults& f = plan.faults;
      SCOPED_TRACE(std::string(HostileStreamName(plan.kind)) + " of " + std::to_string(length));
      // max keeps length 0 from wrapping, so every offset must then be 0. value_or(0) lets unset
      // faults pass.
      const std::size_t lastOffset = std::max<std::size_t>(length, 1) - 1;
      EXPECT_LE(f.streamCloseAfter.value_or(0), lastOffset);
      EXPECT_LE(f.streamResetAfter.value_or(0), lastOffset);
      EXPECT_LE(f.streamStallAt.value_or(0), lastOffset);
      if (f.streamStallAt) {
        EXPECT_LE(f.streamStallFor, mode.longestHold);
      }
      EXPECT_LE(f.streamExtra, kHostileLongestExtra);
      EXPECT_LE(f.streamWriteBack, kHostileLongestExtra);
      if (f.streamChunk != 0) {
        // Rounds up the number of pieces; every pause together must fit within the hold.
        const std::size_t pieces = (length + f.streamChunk - 1) / f.streamChunk;
        EXPECT_LE(pieces, 16384u);
        EXPECT_LE(f.streamChunkPause * static_cast<long>(pieces), mode.longestHold);
      }
      // A plan has no faults exactly when its kind is Whole.
      EXPECT_EQ(f == Faults{}, plan.kind == HostileStream::Whole);
    }
  }
}

// A hostile logger on a port, for the tests below.
class HostileLoggerTest : public ::testing::Test {
protected:
  void StartWith(HostileMode mode) {
    // The mode is kept so a test can redraw the same plans the logger draws.
    mode_ = mode;
    Options options = FastOptions();
    options.hostile = mode;
    logger_ = std::make_unique<StandInLogger>(options);
    ASSERT_TRUE(logger_->Start()) << logger_->Error();
  }
  std::uint16_t Port() const { return logger_->Port(); }

  HostileMode mode_;
  std::unique_ptr<StandInLogger> logger_;
};

// Requests from several clients at once: each gets its drawn answer at a bounded length and
// within a bounded time, and the counters are exactly the draws of that many requests.
TEST_F(HostileLoggerTest, CountsAreTheDrawsAndEveryAnswerIsBounded) {
  StartWith({.seed = 11, .longestHold = 150ms});
  constexpr std::size_t kThreads = 4;
  constexpr std::size_t kEach = 75;
  const Bytes requests[] = {Frame(0x21, {0, 0}), Frame(0xD8), Frame(0x60), Frame(0xD0, {1, 0})};
  std::vector<std::thread> threads;
  // Each thread writes only its own string; the strings are checked on the main thread after the
  // joins.
  std::vector<std::string> problems(kThreads);
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < kEach; ++i) {
        const auto began = steady_clock::now();
        const Received got = Exchange(Port(), requests[(t + i) % std::size(requests)]);
        const auto took = steady_clock::now() - began;
        // Every exchange must end with the logger closing the connection, no longer than the
        // longest reply, and within 1.5 s.
        if (!got.closed || got.bytes.size() > kHostileLongestReply || took > 1500ms) {
          problems[t] += "request " + std::to_string(i) + ": " + std::to_string(got.bytes.size()) +
                         " bytes, " + (got.closed ? "closed" : "left open") + "; ";
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const std::string& problem : problems) {
    EXPECT_EQ(problem, "");
  }
  HostileStats drawn;
  // Every index is redrawn with 0x21, while the requests mix four commands. The equality therefore
  // relies on the kind of draw i not depending on the command, and on indices 0..299 being drawn
  // whatever order the threads run in.
  for (std::size_t i = 0; i < kThreads * kEach; ++i) {
    ++drawn.replies[static_cast<std::size_t>(PlanHostileReply(mode_, i, 0x21).kind)];
  }
  const HostileStats counted = logger_->Hostility();
  EXPECT_EQ(counted.replies, drawn.replies) << counted.Summary();
  // None of these requests opens a stream, so no stream may have been counted.
  EXPECT_EQ(counted.TotalStreams(), 0u);
}

// Log reads and content sends, one after the other, until every kind of stream has been met in
// both directions; what arrives never exceeds the read plus the longest extra.
TEST_F(HostileLoggerTest, EveryKindOfStreamIsMetInBothDirections) {
  StartWith({.seed = 5, .longestHold = 100ms});
  constexpr std::uint32_t kLength = 4096;
  const Bytes content(kLength, 'q');
  const Bytes header = ContentHeader(0x5F, "/local/locate.cfg", content, 60);
  // Accepted means at least six bytes: magic, the echoed command and status 0x06.
  const auto accepted = [](const Received& reply, std::uint8_t code) {
    return reply.bytes.size() >= 6 && HasMagic(reply.bytes) && reply.bytes[4] == code &&
           reply.bytes[5] == 0x06;
  };
  const auto allMet = [&] {
    const HostileStats s = logger_->Hostility();
    return std::all_of(s.streams.begin(), s.streams.end(), [](auto n) { return n > 0; });
  };
  // Ends early once every stream kind has been counted; 300 rounds is the limit.
  for (int round = 0; round < 300 && !allMet(); ++round) {
    // The block stream is read only after an accepted 0x58; what arrives may exceed the request by
    // at most the longest extra.
    if (accepted(Exchange(Port(), ReadBlockRequest(0, kLength), 300ms), 0x58)) {
      const Received stream = ReadStream(Port(), 300ms);
      EXPECT_LE(stream.bytes.size(), kLength + kHostileLongestExtra);
    }
    if (accepted(Exchange(Port(), header, 300ms), 0x5F)) {
      Client client(Port());
      // For a content send, whatever the logger writes back on this connection is bounded by the
      // longest extra.
      client.Send(content);
      EXPECT_LE(client.Read(300ms).bytes.size(), kHostileLongestExtra);
    }
  }
  EXPECT_TRUE(allMet()) << logger_->Hostility().Summary();
}

// The first seed whose draws satisfy the condition.
HostileMode FindSeed(milliseconds hold, const std::function<bool(const HostileMode&)>& wanted) {
  // The loop has no bound; it ends only when a seed satisfies the condition.
  for (std::uint64_t seed = 0;; ++seed) {
    if (wanted({.seed = seed, .longestHold = hold})) {
      return {.seed = seed, .longestHold = hold};
    }
  }
}

TEST_F(HostileLoggerTest, StopIsPromptWithDripsStallsAndSilenceInFlight) {
  constexpr std::size_t kRequests = 8; // Get_Log_Record, after one log read
  const HostileMode mode = FindSeed(5s, [](const HostileMode& m) {
    // Index 0 belongs to the log read: its reply must be Normal so the stream starts, and the
    // stream must stall for at least 2 s.
    const auto stream = PlanHostileStream(m, 0, 4096, true);
    if (PlanHostileReply(m, 0, 0x58).kind != HostileReply::Normal ||
        stream.kind != HostileStream::Stalled || stream.faults.streamStallFor < 2s) {
      return false;
    }
    bool longDrip = false;
    bool silent = false;
    bool delayed = false;
    // Indices 1..8 are the 0x60 requests. Among them the seed must hold a drip whose waits sum
    // past 2 s, a silence over 2 s and a delay over 2 s.
    for (std::size_t i = 1; i <= kRequests; ++i) {
      const HostileReplyPlan plan = PlanHostileReply(m, i, 0x60);
      longDrip |= plan.kind == HostileReply::Drip &&
                  plan.wait * static_cast<long>(kLogRecordReplySize / plan.dripPiece) > 2s;
      silent |= plan.kind == HostileReply::Silent && plan.wait > 2s;
      delayed |= plan.kind == HostileReply::Delayed && plan.wait > 2s;
    }
    return longDrip && silent && delayed;
  });
  StartWith(mode);
  // Six bytes is the accepted envelope, so the stream follows on the next connection.
  ASSERT_EQ(Exchange(Port(), ReadBlockRequest(0, 4096)).bytes.size(), 6u);
  Client stream(Port());
  stream.Read(200ms); // up to the stall
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < kRequests; ++i) {
    clients.emplace_back([&] { Exchange(Port(), Frame(0x60), 10s); });
  }
  // Nine replies drawn (the log read plus eight) means every request is in flight.
  ASSERT_TRUE(Eventually([&] { return logger_->Hostility().TotalReplies() == kRequests + 1; }));
  std::this_thread::sleep_for(50ms);
  const auto began = steady_clock::now();
  logger_->Stop();
  // The waits in flight exceed 2 s, so a stop within 500 ms shows that none of them is waited out.
  EXPECT_LT(steady_clock::now() - began, 500ms);
  for (std::thread& client : clients) {
    // The clients' 10 s exchanges must also end once the logger has stopped.
    client.join();
  }
}

} // namespace
