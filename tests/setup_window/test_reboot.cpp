#include "setup_fixture.h"

#include <numeric>

namespace quillon::testing {
namespace {

// The logger restarts on M4_Reset and refuses every connection while it is down.
class RebootTest : public SetupFlowTest {
protected:
  void SetUp() override {
    SetupFlowTest::SetUp();
    RecordResults();
  }
  void Down(std::chrono::milliseconds time) {
    logger->SetFaults(Fault([&](sim::Faults& f) { f.rebootDowntime = time; }), On(cmd::M4_Reset));
  }
  std::size_t Entries(sim::JournalEntry::Kind kind, std::uint8_t command = 0) const {
    const auto journal = logger->Journal();
    return static_cast<std::size_t>(
        std::count_if(journal.begin(), journal.end(), [&](const sim::JournalEntry& e) {
          return e.kind == kind && (command == 0 || e.command == command);
        }));
  }
  // Nothing of the probes is left for the re-send timer to report or send.
  void ExpectNothingLeftBehind() {
    EXPECT_EQ(session.pendingCommand, 0);
    EXPECT_FALSE(session.replyTimedOut);
    const std::size_t frames = logger->Frames().size();
    for (int i = 0; i < 2 * (timing.rxTimeoutLimit + 1); ++i)
      link.ResendTick();
    EXPECT_EQ(std::count(results.begin(), results.end(), "Retry transfer 1"), 0);
    EXPECT_EQ(logger->Frames().size(), frames);
  }
  void RecordResults() {
    QObject::connect(&presenter, &MainPresenter::changed, [this] {
      if (results.empty() || results.back() != status.result)
        results.push_back(status.result);
    });
  }
  std::vector<std::string> results;
};

TEST_F(RebootTest, CompleteOnlyOnceTheLoggerAnswersAgain) {
  // Down until the second probe: the first one meets the restarting logger.
  Down(std::chrono::hours(1));
  wait.settle = [this](std::chrono::milliseconds) {
    if (wait.waits.size() == 2)
      logger->EndDowntime();
  };
  const unsigned reboots = logger->State().rebootCount;
  const FlowResult result = flows.maintenance.RebootDeviceAndWait();
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(logger->State().rebootCount, reboots + 1);
  // Asked while it was down, and answered once it was back.
  EXPECT_GE(Entries(sim::JournalEntry::Kind::Refused), 1u);
  EXPECT_EQ(Entries(sim::JournalEntry::Kind::Frame, cmd::Get_Device), 1u);
  const auto sent =
      std::find(results.begin(), results.end(), "Reboot sent, waiting for the logger");
  EXPECT_NE(sent, results.end());
  EXPECT_EQ(std::find(sent, results.end(), "Get Device"), results.end() - 1);
  const std::vector<int> waits = Waits();
  ASSERT_GE(waits.size(), 2u);
  EXPECT_EQ(waits.front(), 3000);
  EXPECT_TRUE(std::all_of(waits.begin() + 1, waits.end(), [](int w) { return w == 1000; }));
  ExpectNothingLeftBehind();
}

TEST_F(RebootTest, SaysSoWhenTheLoggerDoesNotComeBack) {
  Down(std::chrono::hours(1));
  flows.maintenance.waits.rebootBound = std::chrono::milliseconds(5000);
  const FlowResult result = flows.maintenance.RebootDeviceAndWait();
  EXPECT_EQ(result.end, FlowResult::End::Failed);
  EXPECT_EQ(
      result.message.rfind("The reboot was sent, but the logger has not answered since (5 s)", 0),
      0u)
      << result.message;
  EXPECT_EQ(status.result, "No answer from the logger since the reboot");
  // Within the bound: the first probe after 3 s, then one a second, 5 s in all at most.
  const std::vector<int> waits = Waits();
  ASSERT_GE(waits.size(), 2u);
  EXPECT_EQ(waits.front(), 3000);
  EXPECT_LE(std::accumulate(waits.begin(), waits.end(), 0), 5000);
  // Each probe was refused (the client may try its connect more than once).
  logger->WaitForEntries(1 + waits.size(), std::chrono::milliseconds(2000));
  EXPECT_GE(Entries(sim::JournalEntry::Kind::Refused), waits.size());
  EXPECT_EQ(Entries(sim::JournalEntry::Kind::Frame, cmd::Get_Device), 0u);
  ExpectNothingLeftBehind();
}

TEST_F(RebootTest, NothingToWaitForWhenTheRebootWasNotSent) {
  inventory.SetSingleWifi("1", {"10.0.0.5"});
  EXPECT_EQ(flows.maintenance.RebootDeviceAndWait().end, FlowResult::End::HostCheckFailed);
  EXPECT_TRUE(Waits().empty());
  EXPECT_TRUE(logger->Journal().empty());
}

TEST_F(RebootTest, ARebootLeavesNoCodePendingThatNothingWillAnswer) {
  ASSERT_TRUE(flows.maintenance.RebootDevice().ok());
  EXPECT_EQ(session.pendingCommand, 0);
  EXPECT_FALSE(session.replyTimedOut);
}

} // namespace
} // namespace quillon::testing
