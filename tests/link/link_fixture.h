#pragma once
// A link wired to a stand-in logger on 127.0.0.1, with short timings and ticks driven by hand.

#include "link/link.h"
#include "main_window/main_controller.h"
#include "main_window/main_presenter.h"
#include "platform/qt_tcp_client.h"
#include "sim/stand_in_logger.h"
#include "support/await_task.h"
#include "support/fixed_clock.h"
#include "support/recording_wait.h"
#include "support/scripted_network_inventory.h"
#include "support/session_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillon::testing {

inline Timing ShortTiming() {
  Timing t;
  t.connectTimeout = std::chrono::milliseconds(1000);
  t.replyWaitRounds = 30; // 300 ms without a reply counts as none
  t.replyWaitStep = std::chrono::milliseconds(10);
  t.streamEndWait = std::chrono::milliseconds(50);
  return t;
}

// Sunday 31 December 2023, 23:59:58.
inline LocalDateTime NewYearsEve() {
  return {2023, 12, 31, 23, 59, 58, 0};
}

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values)
    out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

class LinkTest : public ::testing::Test {
public:
  LinkTest() {
    sim::Options options;
    options.port = 0;
    options.model = 10;
    logger = std::make_unique<sim::StandInLogger>(options);
  }

  void SetUp() override {
    ASSERT_TRUE(logger->Start()) << logger->Error();
    logger->Update([](sim::DeviceState& s) { s.freezeReadings = true; });
    session.deviceIp = "127.0.0.1";
    session.subnetPrefix = "127.0.0.";
    session.tcpPort = logger->Port();
    inventory.SetSingleWifi("1", {"127.0.0.1"});
    clock.Set(NewYearsEve());
    main.OnMainWindowCreate();
  }

  // Runs supervision ticks until the step comes round (31 ticks from a reset counter).
  void RunToSupervisionStep() {
    while (session.supervisionTicks != kSupervisionStep)
      Await(link.SupervisionTick());
    Await(link.SupervisionTick());
  }

  // Activates the window and sends the queued Get-device: the logger is then linked.
  void LinkUp() {
    ASSERT_TRUE(main.OnMainWindowActivate());
    Await(link.SupervisionTick());
    ASSERT_TRUE(session.linked) << status.result;
    logger->ClearJournal();
  }

  std::vector<sim::JournalEntry> Frames() const { return logger->Frames(); }

  bool Traced(const std::string& line) const {
    return std::find(status.trace.begin(), status.trace.end(), line) != status.trace.end();
  }

  std::unique_ptr<sim::StandInLogger> logger;
  DeviceRecords records;
  QtTcpClient client;
  ScriptedNetworkInventory inventory;
  FixedClock clock;
  Timing timing = ShortTiming();
  RecordingWait wait;
  Link link{records, client, inventory, clock, timing, wait};
  DeviceSession& session = SessionAccess::Of(link);
  MainController main{link};
  MainStatus status;
  MainPresenter presenter{link.Facts(), main, status};
};

} // namespace quillon::testing
