// Many links in one thread: each owns its socket, timers and state, so fifty of them can poll and
// download at once against fifty stand-in loggers, and every reply reaches the link that asked.
#include "link/link.h"
#include "platform/loopback_network_inventory.h"
#include "platform/qt_tcp_client.h"
#include "sim/stand_in_logger.h"
#include "support/await_task.h"
#include "support/fixed_clock.h"
#include "support/recording_wait.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace quillon::testing {
namespace {

constexpr int kLinks = 50;
constexpr std::uint32_t kBlockStart = 0x130000;
constexpr std::uint32_t kBlockLength = 0x10000;

// One logger with its own link; the logger's readings, address and log block carry its number.
struct LinkedPair {
  explicit LinkedPair(int number) : number(number), logger(sim::Options{}) {}

  bool Start() {
    if (!logger.Start())
      return false;
    logger.Update([this](sim::DeviceState& s) {
      s.freezeReadings = true;
      s.temperatureC = static_cast<std::int16_t>(100 + number);
      s.mac[5] = static_cast<std::uint8_t>(number);
    });
    logger.UpdateLog([this](std::span<std::uint8_t> memory, std::span<std::uint8_t, 1024>) {
      std::fill_n(memory.begin() + kBlockStart, 16, static_cast<std::uint8_t>(number));
    });
    link.UseAddress("127.0.0.1", "127.0.0.");
    link.UsePort(logger.Port());
    return true;
  }

  // Asks who the logger is, polls its readings, then holds the link and downloads one block.
  QCoro::Task<> PollAndDownload() {
    device = co_await link.RequestDevice();
    live = co_await link.RequestLiveData();
    auto hold = link.HoldForStream();
    if (!hold)
      co_return;
    const Reply reply =
        co_await hold->Send({cmd::Read_SPI_Buffer, [](Frame& f) {
                               return BuildReadSpiBuffer(f, kBlockStart, kBlockLength);
                             }});
    announced = reply.outcome;
    if (announced.ok())
      stream = co_await hold->ReceiveStream(kBlockLength, block);
    done = true;
  }

  int number;
  sim::StandInLogger logger;
  DeviceRecords records;
  QtTcpClient client;
  LoopbackNetworkInventory inventory;
  FixedClock clock{{2023, 12, 31, 23, 59, 58, 0}};
  Timing timing;
  RecordingWait wait;
  Link link{records, client, inventory, clock, timing, wait};

  Outcome device;
  Outcome live;
  Outcome announced;
  StreamResult stream{StreamEnd::NoData, 0, {}};
  std::vector<std::uint8_t> block;
  bool done = false;
};

QCoro::Task<> AllEnded(std::vector<QCoro::Task<>>& flows) {
  for (auto& flow : flows)
    co_await flow;
}

TEST(ManyLinks, FiftyLinksPollAndDownloadAtOnceInOneThread) {
  std::vector<std::unique_ptr<LinkedPair>> pairs;
  for (int i = 0; i < kLinks; ++i) {
    pairs.push_back(std::make_unique<LinkedPair>(i));
    ASSERT_TRUE(pairs.back()->Start()) << pairs.back()->logger.Error();
  }

  std::vector<QCoro::Task<>> flows;
  for (auto& pair : pairs)
    flows.push_back(pair->PollAndDownload());
  // Each flow has only begun: it waits for its connection while the others start theirs.
  EXPECT_TRUE(std::none_of(pairs.begin(), pairs.end(), [](const auto& p) { return p->done; }));

  Await(AllEnded(flows));
  ASSERT_TRUE(std::all_of(pairs.begin(), pairs.end(), [](const auto& p) { return p->done; }));
  for (const auto& pair : pairs) {
    SCOPED_TRACE("link " + std::to_string(pair->number));
    EXPECT_EQ(pair->device.kind, OutcomeKind::Accepted) << pair->device.Describe();
    EXPECT_EQ(pair->live.kind, OutcomeKind::Accepted) << pair->live.Describe();
    EXPECT_EQ(pair->announced.kind, OutcomeKind::Accepted) << pair->announced.Describe();
    EXPECT_TRUE(pair->stream.ok()) << pair->stream.Describe(kBlockLength);
    EXPECT_EQ(pair->records.identity.mac[5], pair->number);
    EXPECT_DOUBLE_EQ(pair->records.readings.temperatureC, (100 + pair->number) / 10.0);
    EXPECT_EQ(pair->block, pair->logger.ReadLogMemory(kBlockStart, kBlockLength));
    ASSERT_GE(pair->block.size(), 1u);
    EXPECT_EQ(pair->block.front(), pair->number);
  }
}

} // namespace
} // namespace quillon::testing
