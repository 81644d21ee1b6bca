#pragma once
// A log chart window on a real link to the stand-in logger on 127.0.0.1, with flow waits at
// zero and scripted dialogs.

#include "link/link.h"
#include "link/log_config_sender.h"
#include "log_chart_window/tform4.h"
#include "logs/log_chart_controller.h"
#include "main_window/main_presenter.h"
#include "platform/qt_tcp_client.h"
#include "sim/stand_in_logger.h"
#include "support/fixed_clock.h"
#include "support/recording_wait.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_network_inventory.h"
#include "support/session_access.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace quillon::test {

// Copied into every record slot WriteLog fills; bytes 4 and 6 are then overwritten per record.
inline constexpr std::array<std::uint8_t, 12> kExampleRecord{0x30, 0xA9, 0x0E, 0x05, 0x00, 0x00,
                                                             0xFD, 0x02, 0x0D, 0x00, 0x00, 0x00};

// Segments 0 and 2 in use; segment 0 with blocks 0, 1 and 4, segment 2 with blocks 0 and 3.
// Segment 0 block 0 holds `records` records, segment 2 block 3 holds 42.
inline void WriteLog(sim::StandInLogger& logger, std::size_t records) {
  logger.UpdateLog([records](std::span<std::uint8_t> memory, std::span<std::uint8_t, 1024> table) {
    std::fill(memory.begin(), memory.end(), 0xFF);
    std::fill(table.begin(), table.end(), 0);
    const auto stamp = [&](int segment, int block, int day) {
      // Table entries are 8 bytes, 16 to a 128-byte segment, so the 1024-byte table holds 8
      // segments; segment 2 block 3 starts at byte 2*128 + 3*8 = 280.
      std::uint8_t* e = table.data() + segment * 128 + block * 8;
      e[0] = 24, e[1] = 5, e[2] = static_cast<std::uint8_t>(day), e[3] = 14, e[4] = 5, e[5] = 0;
    };
    stamp(0, 0, 1), stamp(0, 1, 2), stamp(0, 4, 3), stamp(2, 0, 4), stamp(2, 3, 5);
    const auto fill = [&](std::size_t start, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) {
        // Record i goes to page i / kRecordsPerPage at slot i % kRecordsPerPage, so a record never
        // spans two pages.
        std::uint8_t* r = memory.data() + start + i / kRecordsPerPage * kLogPageSize +
                          i % kRecordsPerPage * kLogRecordSize;
        std::copy(kExampleRecord.begin(), kExampleRecord.end(), r);
        // Byte 4 cycles through 0 to 59 and byte 6 through 0xFD, 0xFE, 0xFF, which stays within a
        // byte.
        r[4] = static_cast<std::uint8_t>(i % 60);
        r[6] = static_cast<std::uint8_t>(0xFD + i % 3);
      }
    };
    fill(0, records);
    fill(BlockStartAddress(2, 3), 42);
  });
}

inline Timing ChartTiming() {
  Timing t;
  t.connectTimeout = std::chrono::milliseconds(1000);
  t.replyWaitRounds = 30;
  t.replyWaitStep = std::chrono::milliseconds(10);
  return t;
}

struct LogChartWindowRig {
  explicit LogChartWindowRig(int model = 10) : logger(Options(model)) {
    // A failed Start only leaves started false; callers check it before using the rig.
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
    // Zero waits let the controller's flows run without pausing.
    controller.waits.stopLogging = std::chrono::milliseconds(0);
    controller.waits.readSpi = std::chrono::milliseconds(0);
    controller.waits.liveReading = std::chrono::milliseconds(0);
    form.Chart1.SetHintTime(std::chrono::milliseconds(300));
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

  // The logger records, and the window knows it as from a Get-device reply.
  void MakeRecording() {
    logger.Update([](sim::DeviceState& s) {
      s.logConfig.enabled = 1;
      s.logConfig.running = 1;
    });
    records.log.enabled = 1;
    records.log.running = 1;
    records.log.fullAction = 1;
    records.log.intervalSeconds = 60;
  }

  // The command codes the logger received, in order.
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> codes;
    for (const auto& frame : logger.Frames())
      codes.push_back(frame.command);
    return codes;
  }

  std::size_t FramesWithCommand(std::uint8_t code) const {
    const auto frames = logger.Frames();
    return static_cast<std::size_t>(std::count_if(
        frames.begin(), frames.end(), [code](const auto& f) { return f.command == code; }));
  }

  sim::StandInLogger logger;
  bool started = false;
  DeviceRecords records;
  QtTcpClient client;
  ScriptedNetworkInventory inventory;
  FixedClock clock{{2024, 5, 9, 14, 5, 0, 4}};
  Timing timing = ChartTiming();
  testing::RecordingWait wait;
  // Built after every member it takes a reference to; moving those declarations below it would
  // hand it objects not yet constructed.
  Link link{records, client, inventory, clock, timing, wait};
  DeviceSession& session = testing::SessionAccess::Of(link);
  MainStatus status;
  MainPresenter presenter{link.Facts(), status};
  LogConfigSender sender{link};
  ScriptedDialogs dialogs;
  LogChartController controller{link, sender, dialogs};
  TForm4 form{controller, dialogs, clock};
};

} // namespace quillon::test
