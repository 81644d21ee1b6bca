// Fault sets aimed at one command or at its first requests, replies in two pieces, the checksum
// and reboot knobs of the setup flows, odd model values, and the journal's times.

#include "sim_test_support.h"

#include <cmath>
#include <limits>

using namespace quillon::sim;
using namespace quillon::sim::testing;
using namespace std::chrono;

namespace {

const Bytes kLiveData = Frame(0xD8);
const Bytes kGetDevice = Frame(0x21, {0, 0});
const Bytes kChecksum = Frame(0x25, {0, 0, 0, 0});
const Bytes kLogConfig =
    Frame(0xD7, {1, 0, 1, 0x24, 0x01, 0x01, 0, 0, 0, 0x24, 0x12, 0x31, 0x23, 0x59, 0x59, 0, 0, 60});
const Bytes kReadBlock = ReadBlockRequest(0, 0x10000);

// What one request got: its status byte, or "-" when nothing came back.
std::string Outcome(const Received& r) {
  // Byte 5 follows the magic and the command code; a reply of five bytes or fewer, none included,
  // counts as "-".
  return r.bytes.size() > 5 ? Hex(std::span(r.bytes).subspan(5, 1)) : "-";
}

TEST_F(LoggerTest, AimedFaultsHitOnlyTheirCommandAndTheirFirstRequests) {
  // Each case clears the faults, adds its sets in order, then sends its requests on fresh
  // connections and checks each status; a set with firstN counts only the requests it matches, so
  // an earlier request of another command leaves the count whole.
  const struct {
    const char* what;
    std::vector<AimedFaults> sets;
    std::vector<std::pair<Bytes, const char*>> requests; // request, expected outcome
  } cases[] = {
      {"silent for the first checksum query, the re-send is answered",
       {{{.noReply = true}, {.command = 0x25, .firstN = 1}}},
       {{kLiveData, "06"}, {kChecksum, "-"}, {kChecksum, "06"}, {kChecksum, "06"}}},
      {"status 15 to Set_Func_Cfg only",
       {{{.status = 0x15}, {.command = 0xD7}}},
       {{kLogConfig, "15"}, {kLiveData, "06"}, {kLogConfig, "15"}, {kGetDevice, "06"}}},
      {"refuse only the first read",
       {{{.refuseRead = true}, {.command = 0x58, .firstN = 1}}},
       {{kReadBlock, "15"}, {kReadBlock, "06"}}},
      {"first two requests of any command",
       {{{.status = 0x15}, {.firstN = 2}}},
       {{kLiveData, "15"}, {kGetDevice, "15"}, {kLiveData, "06"}}},
      {"a set aimed at a command comes first; an empty one answers normally",
       {{{.status = 0x15}, {}}, {{}, {.command = 0xD8, .firstN = 1}}},
       {{kLiveData, "06"}, {kLiveData, "15"}, {kGetDevice, "15"}}},
      {"sets for one command apply in the order added",
       {{{.status = 0x15}, {.command = 0xD8, .firstN = 1}},
        {{.status = 0x16}, {.command = 0xD8, .firstN = 1}}},
       {{kLiveData, "15"}, {kLiveData, "16"}, {kLiveData, "06"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing first keeps counts left over from the previous case from reaching this one.
    logger_.ClearFaults();
    for (const AimedFaults& set : c.sets) {
      logger_.AddFaults(set.faults, set.target);
    }
    for (const auto& [request, expected] : c.requests) {
      // The 200ms quiet bounds the wait on a silent reply; answered requests finish well inside
      // it.
      EXPECT_EQ(Outcome(Exchange(Port(), request, 200ms)), expected) << Hex(request);
      // request[4] is the command code; a read answered with 06 is followed by a separate
      // connection that must carry all 0x10000 bytes asked for.
      if (request[4] == 0x58 && expected == std::string("06")) {
        EXPECT_EQ(ReadStream(Port()).bytes.size(), 0x10000u);
      }
    }
  }
}

TEST_F(LoggerTest, FaultSetsReportWhatIsLeftAndSetFaultsReplacesThem) {
  // firstN 2 aimed at D8: one D8 request uses one, so the set reports one left, while the unaimed
  // delay set stays in force.
  logger_.SetFaults({.status = 0x15}, {.command = 0xD8, .firstN = 2});
  logger_.AddFaults({.replyDelay = 10ms});
  Ask(kLiveData);
  auto sets = logger_.FaultSets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].target.firstN, std::optional<unsigned>(1));
  EXPECT_EQ(logger_.CurrentFaults().replyDelay, 10ms);

  logger_.SetFaults({.wrongMagic = true});
  sets = logger_.FaultSets();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_TRUE(sets[0].faults.wrongMagic);
  // SetFaults with an empty set leaves no sets at all rather than one empty set, and CurrentFaults
  // then equals a default Faults.
  logger_.SetFaults({});
  EXPECT_TRUE(logger_.FaultSets().empty());
  EXPECT_EQ(logger_.CurrentFaults(), Faults{});
}

TEST_F(LoggerTest, ASplitReplyArrivesInTwoPiecesWithThePauseBetween) {
  const struct {
    const char* what;
    Bytes request;
    std::size_t splitAt;
    std::size_t length;
  } cases[] = {
      {"status before data", kLiveData, 6, 92},
      {"record table in two halves", Frame(0x60), 515, 1030},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Split at 6 puts the head and status in the first piece and the other 86 bytes of the 92-byte
    // live reply in the second; 515 halves the 1030-byte record table reply.
    logger_.SetFaults({.splitReplyAt = c.splitAt, .splitPause = 150ms});
    Client client(Port());
    client.Send(c.request);
    // The limit stops this read at exactly splitAt bytes, so the first piece is measured alone.
    const Received first = client.Read(1000ms, c.splitAt);
    const auto firstAt = steady_clock::now();
    // A 50ms look inside the 150ms pause must find nothing; the next read then runs until the
    // logger closes.
    const Received early = client.Read(50ms);
    const Received rest = client.Read(1000ms);
    const auto restAt = steady_clock::now();
    EXPECT_EQ(first.bytes.size(), c.splitAt);
    EXPECT_TRUE(early.bytes.empty()) << "nothing more before the pause ends";
    EXPECT_EQ(first.bytes.size() + rest.bytes.size(), c.length);
    EXPECT_TRUE(rest.closed);
    // 10ms under the pause leaves room for timer granularity.
    EXPECT_GE(restAt - firstAt, 140ms);
  }
  // A split point equal to the 92-byte reply length leaves nothing beyond it, so the 1s pause is
  // never taken.
  logger_.SetFaults({.splitReplyAt = 92, .splitPause = 1s});
  const auto began = steady_clock::now();
  EXPECT_EQ(Ask(kLiveData).size(), 92u);
  EXPECT_LT(steady_clock::now() - began, 900ms) << "a reply no longer than the split goes whole";
}

TEST_F(LoggerTest, WrongChecksumReportsTheImageSumPlusOne) {
  logger_.Update([](DeviceState& s) { s.firmwareSlot = {0x10, 0x20, 0xFF}; }); // sum 0x012F
  logger_.SetFaults({.wrongChecksum = true}, {.command = 0x25, .firstN = 1});
  // Bytes 6 to 9 carry the sum big-endian: 0x012F + 1 = 0x0130 for the one aimed request, then the
  // true 0x012F.
  EXPECT_EQ(Hex(Ask(kChecksum)), "5A 35 77 A5 25 06 00 00 01 30");
  EXPECT_EQ(Hex(Ask(kChecksum)), "5A 35 77 A5 25 06 00 00 01 2F");
}

TEST_F(LoggerTest, ARebootKeepsTheLoggerUnreachableForItsDowntime) {
  const struct {
    const char* what;
    Bytes request;
  } cases[] = {{"M4_Reset", Frame(0x2D)}, {"Kill_Flash_Config", Frame(0x5E, {1})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Long enough that a loaded machine still meets the logger inside it.
    logger_.SetFaults({.rebootDowntime = 1000ms});
    logger_.ClearJournal();
    const unsigned reboots = logger_.State().rebootCount;
    // The assert follows without waiting, so the reboot must already be counted when SendOnly
    // returns.
    SendOnly(Port(), c.request);
    ASSERT_EQ(logger_.State().rebootCount, reboots + 1);
    // During the downtime a connection is closed without a byte.
    const Received during = Exchange(Port(), kLiveData, 500ms);
    EXPECT_TRUE(during.bytes.empty());
    EXPECT_TRUE(during.closed);
    // After ClearJournal the reboot request is the first frame, and its time marks the start of
    // the downtime.
    const JournalEntry reboot = logger_.Frames().at(0);
    // Polls until a full 92-byte live reply comes back.
    ASSERT_TRUE(Eventually([&] { return Exchange(Port(), kLiveData, 200ms).bytes.size() == 92; }));
    const auto journal = logger_.Journal();
    const auto refused = std::find_if(journal.begin(), journal.end(), [](const JournalEntry& e) {
      return e.kind == JournalEntry::Kind::Refused;
    });
    ASSERT_NE(refused, journal.end());
    const auto served = journal.back();
    // 990ms allows 10ms under the 1000ms downtime for clock slack.
    EXPECT_GE(served.connectedAt - reboot.at, 990ms) << "served again only after the downtime";
  }
  // Across both cases exactly one factory reset is counted.
  EXPECT_EQ(logger_.State().factoryResetCount, 1u);
}

TEST_F(LoggerTest, ARebootCanRefuseACountOfConnectionsInsteadOfATime) {
  // Here the reboot counts refused connections instead of time: two are refused, the third is
  // served.
  logger_.SetFaults({.rebootRefusals = 2}, {.command = 0x2D});
  logger_.ClearJournal();
  SendOnly(Port(), Frame(0x2D));
  for (int i = 0; i < 2; ++i) {
    const Received during = Exchange(Port(), kLiveData, 500ms);
    EXPECT_TRUE(during.bytes.empty() && during.closed) << i;
  }
  EXPECT_EQ(Exchange(Port(), kLiveData).bytes.size(), 92u);
  const auto journal = logger_.Journal();
  EXPECT_EQ(
      std::count_if(journal.begin(), journal.end(),
                    [](const JournalEntry& e) { return e.kind == JournalEntry::Kind::Refused; }),
      2);
}

TEST_F(LoggerTest, RepliesReportOddModelValuesAsTheyAreSet) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const std::uint8_t slide : {0, 255}) {
    SCOPED_TRACE(slide);
    logger_.Update([&](DeviceState& s) {
      s.logConfig.enabled = 1;
      s.logConfig.recordMode = 1;
      s.logConfig.startDate = 0x991399; // month 13 does not exist
      s.logConfig.startTime = 0x256161;
      s.logConfig.endDate = 0xFFFFFF;
      s.logConfig.reportedRunning = 1; // reported although the schedule cannot run
      s.outputRules[0] = {9, 7, nan, -nan};
      s.outputRules[1] = {5, 0, std::numeric_limits<float>::infinity(), 1e30f};
      s.pageFlags = 0xFF;
      s.slideSeconds = slide;
    });
    logger_.AdvanceTime(120s);
    const Bytes device = Ask(kGetDevice);
    const Bytes live = Ask(kLiveData);
    const std::string slideHex = slide == 0 ? "00" : "FF";
    EXPECT_EQ(At(device, 246, 4), "01 01 01 01");
    EXPECT_EQ(At(device, 255, 9), "99 13 99 25 61 61 FF FF FF");
    // Floats go out big-endian in IEEE-754 form: NaN 7F C0 00 00, -NaN FF C0 00 00, +infinity 7F
    // 80 00 00, 1e30f 71 49 F2 CA.
    EXPECT_EQ(At(device, 270, 20), "09 07 7F C0 00 00 FF C0 00 00 05 00 7F 80 00 00 71 49 F2 CA");
    // pageFlags 0xFF then slideSeconds, checked for both slide 0 and 255.
    EXPECT_EQ(At(device, 208, 2), "FF " + slideHex);
    EXPECT_EQ(At(live, 22, 2), "FF " + slideHex);
    EXPECT_EQ(At(live, 64, 2), "01 01");
    // Live data carries the same 20 rule bytes as the device reply.
    EXPECT_EQ(At(live, 72, 20), At(device, 270, 20));
    const DeviceState state = logger_.State();
    EXPECT_EQ(state.logConfig.running, 0) << "the model itself does not record";
    EXPECT_TRUE(std::isnan(state.outputRules[0].lower));
  }
}

TEST_F(LoggerTest, JournalTimesFollowTheOrderAndShowTheWaits) {
  logger_.ClearJournal();
  Client slow(Port());
  std::this_thread::sleep_for(120ms); // the client takes its time to talk
  slow.Send(kLiveData);
  slow.Read(1000ms);
  Ask(kGetDevice);
  const auto frames = logger_.Frames();
  ASSERT_EQ(frames.size(), 2u);
  // The 120ms sleep falls between connect and frame, so at minus connectedAt must show it, less
  // 10ms slack.
  EXPECT_GE(frames[0].at - frames[0].connectedAt, 110ms);
  // The second connection opens only after the first frame, and each frame lies between its own
  // connection and now.
  EXPECT_LE(frames[0].at, frames[1].connectedAt);
  EXPECT_LE(frames[1].connectedAt, frames[1].at);
  EXPECT_LE(frames[1].at, steady_clock::now());
}

} // namespace
