#pragma once
// A log chart window on a real link to the stand-in logger on 127.0.0.1, with flow waits at
// zero and scripted dialogs.

#include "link/link.h"
#include "link/log_config_sender.h"
#include "log_chart_window/log_chart_controller.h"
#include "log_chart_window/tform4.h"
#include "platform/qt_tcp_client.h"
#include "sim/stand_in_logger.h"
#include "support/fixed_clock.h"
#include "support/recording_wait.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_network_inventory.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace quillon::test {

inline Timing ChartTiming() {
  Timing t;
  t.connectTimeout = std::chrono::milliseconds(1000);
  t.replyWaitRounds = 30;
  t.replyWaitStep = std::chrono::milliseconds(10);
  t.stopLoggingWait = std::chrono::milliseconds(0);
  t.readSpiWait = std::chrono::milliseconds(0);
  t.liveChartWait = std::chrono::milliseconds(0);
  t.pointHintTime = std::chrono::milliseconds(300);
  return t;
}

struct LogChartWindowRig {
  explicit LogChartWindowRig(int model = 10) : logger(Options(model)) {
    started = logger.Start();
    logger.Update([](sim::DeviceState& s) {
      s.freezeReadings = true;
      s.logConfig.enabled = 0;
      s.logConfig.running = 0;
    });
    session.deviceIp = "127.0.0.1";
    session.subnetPrefix = "127.0.0.";
    session.tcpPort = logger.Port();
    session.deviceType = static_cast<std::uint8_t>(model);
    inventory.SetSingleWifi("1", {"127.0.0.1"});
  }

  static sim::Options Options(int model) {
    sim::Options options;
    options.model = model;
    return options;
  }

  // Shows the window (its activation runs) and waits until it is exposed.
  void Show() {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  std::size_t FramesWithCommand(std::uint8_t code) const {
    const auto frames = logger.Frames();
    return static_cast<std::size_t>(std::count_if(
        frames.begin(), frames.end(), [code](const auto& f) { return f.command == code; }));
  }

  sim::StandInLogger logger;
  bool started = false;
  DeviceSession session;
  DeviceRecords records;
  MainStatus status;
  QtTcpClient client;
  ScriptedNetworkInventory inventory;
  FixedClock clock{{2024, 5, 9, 14, 5, 0, 4}};
  Timing timing = ChartTiming();
  testing::RecordingWait wait;
  Link link{session, records, status, client, inventory, clock, timing, wait};
  LogConfigSender sender{link};
  ScriptedDialogs dialogs;
  LogChartController controller{link, sender, dialogs};
  TForm4 form{link, controller, dialogs, clock};
};

} // namespace quillon::test
