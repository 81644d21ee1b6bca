#pragma once
// A main window wired to a real link, with scripted dialogs and a modal host that does not
// block. The ticks of the link are driven by the test.

#include "data_logger_window/data_logger_controller.h"
#include "data_logger_window/tform3.h"
#include "link/link.h"
#include "link/log_config_sender.h"
#include "log_chart_window/tform4.h"
#include "logs/log_chart_controller.h"
#include "main_window/main_controller.h"
#include "main_window/main_presenter.h"
#include "main_window/tform1.h"
#include "platform/loopback_network_inventory.h"
#include "platform/qt_tcp_client.h"
#include "platform/window_look.h"
#include "setup_window/setup_flows.h"
#include "setup_window/tform2.h"
#include "sim/stand_in_logger.h"
#include "support/await_task.h"
#include "support/fixed_clock.h"
#include "support/recording_wait.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_network_inventory.h"
#include "support/session_access.h"
#include "support/test_modal_host.h"

#include <QColor>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quillon::test {

inline Timing ShortTiming() {
  Timing timing;
  timing.connectTimeout = std::chrono::milliseconds(1000);
  timing.replyWaitRounds = 300;
  timing.streamEndWait = std::chrono::milliseconds(50);
  return timing;
}

struct MainWindowRig {
  explicit MainWindowRig(NetworkInventory& inventory)
      : link(records, client, inventory, clock, timing, wait),
        form1(controller, presenter, dialogs, modal, form2, form3, form4) {}

  // Shows the window and lets its first activation run.
  bool ShowAndActivate() {
    form1.show();
    return QTest::qWaitFor([this] { return session.activated; }, 2000);
  }

  std::size_t TraceCount(const std::string& line) const {
    return static_cast<std::size_t>(std::count(status.trace.begin(), status.trace.end(), line));
  }

  DeviceRecords records;
  QtTcpClient client;
  FixedClock clock{{2022, 5, 18, 14, 3, 59, 3}};
  Timing timing = ShortTiming();
  testing::RecordingWait wait;
  Link link;
  DeviceSession& session = testing::SessionAccess::Of(link);
  MainController controller{link};
  MainStatus status;
  MainPresenter presenter{link.Facts(), controller, status};
  SetupFlows setupFlows{link};
  ScriptedDialogs dialogs;
  TestModalHost modal;
  LogConfigSender logConfigSender{link};
  DataLoggerController dataLogger{link, logConfigSender};
  LogChartController logChartController{link, logConfigSender, dialogs};
  TForm2 form2{setupFlows, dialogs};
  TForm3 form3{dataLogger, dialogs};
  TForm4 form4{logChartController, dialogs, clock};
  TForm1 form1;
};

// No interface on the logger network: the look without a logger.
struct NoLoggerRig {
  ScriptedNetworkInventory inventory;
  MainWindowRig rig{inventory};
};

// The stand-in logger on loopback, reached through the loopback interface.
struct LoggerRig {
  static sim::Options LoggerOptions(int model) {
    sim::Options options;
    options.model = model;
    return options;
  }

  explicit LoggerRig(int model = 10) : logger(LoggerOptions(model)) {
    started = logger.Start();
    rig.session.deviceIp = "127.0.0.1";
    rig.session.subnetPrefix = "127.0.0.";
    rig.session.tcpPort = logger.Port();
  }

  // Activation queues Get-device; the next supervision tick sends it.
  bool Link() {
    if (!started || !rig.ShowAndActivate())
      return false;
    Await(rig.link.SupervisionTick());
    return rig.session.linked;
  }

  std::vector<sim::JournalEntry> FramesWithCommand(std::uint8_t command) const {
    std::vector<sim::JournalEntry> found;
    for (const sim::JournalEntry& entry : logger.Frames()) {
      if (entry.command == command)
        found.push_back(entry);
    }
    return found;
  }

  sim::StandInLogger logger;
  bool started = false;
  LoopbackNetworkInventory inventory;
  MainWindowRig rig{inventory};
};

inline QRgb Rgb(const QColor& colour) {
  return colour.rgb() & 0xFFFFFFu;
}

} // namespace quillon::test
