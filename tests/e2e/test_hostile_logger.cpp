// The utility against a hostile stand-in logger: every reply may be garbage, cut, late, dripped
// or missing, every stream may be cut, stalled or too long. The four windows are worked by a
// seeded sequence of clicks, with the link's timers running, for a fixed time. Nothing may crash
// or hang, supervision keeps ticking, and no file is left half-written.
#include "link/link_timers.h"
#include "ui/main_window_rig.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <random>

namespace quillon::test {
namespace {

using Steady = std::chrono::steady_clock;

// How long the run lasts; QUILLON_HOSTILE_SECONDS sets another.
std::chrono::seconds RunTime() {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("QUILLON_HOSTILE_SECONDS", &ok);
  return std::chrono::seconds(ok && seconds > 0 ? seconds : 20);
}

sim::Options HostileOptions() {
  sim::Options options;
  options.hostile =
      sim::HostileMode{.seed = 20261216, .longestHold = std::chrono::milliseconds(1500)};
  options.journalLimit = 256;
  options.idleWait = std::chrono::milliseconds(1500);
  return options;
}

struct HostileRig {
  HostileRig() : logger(HostileOptions()) {
    started = logger.Start();
    rig.session.deviceIp = "127.0.0.1";
    rig.session.subnetPrefix = "127.0.0.";
    rig.session.tcpPort = logger.Port();
    rig.timing.replyWaitRounds = 150; // 1.5 s without a reply counts as none
    rig.timing.streamIdleTimeout = std::chrono::milliseconds(2000);
    // Supervision steps five times as often, for more traffic in the time.
    rig.timing.supervisionInterval = std::chrono::milliseconds(20);
    rig.timing.resendInterval = std::chrono::milliseconds(20);
  }

  sim::StandInLogger logger;
  bool started = false;
  LoopbackNetworkInventory inventory;
  MainWindowRig rig{inventory};
  LinkTimers timers{rig.link};
};

// The buttons of a window that a click can reach now.
std::vector<QAbstractButton*> ClickableButtons(QWidget& window) {
  std::vector<QAbstractButton*> buttons;
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(&window) && button->isEnabled())
      buttons.push_back(button);
  }
  return buttons;
}

TEST(HostileLogger, WindowsSurviveAnyReplyAndStream) {
  HostileRig h;
  ASSERT_TRUE(h.started) << h.logger.Error();
  MainWindowRig& rig = h.rig;
  QTemporaryDir files;
  ASSERT_TRUE(files.isValid());
  const QDir dir(files.path());
  {
    std::ofstream image(dir.filePath("image.bin").toStdString(), std::ios::binary);
    image << std::string(5000, '\x5A');
  }

  ASSERT_TRUE(rig.ShowAndActivate());
  h.timers.Start();

  // A probe that must keep being called: the window never freezes.
  std::vector<Steady::time_point> probes{Steady::now()};
  int supervisionChanges = 0;
  std::uint8_t lastTicks = rig.session.supervisionTicks;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    probes.push_back(Steady::now());
    if (rig.session.supervisionTicks != lastTicks) {
      ++supervisionChanges;
      lastTicks = rig.session.supervisionTicks;
    }
  });
  probe.start(100);

  // The operator: opens each child window in turn, clicks every button it offers once in a
  // random order (file dialogs get names in the scratch folder, questions random answers),
  // closes it, then clicks about the main window; and again, until the time is up.
  std::mt19937 dice(7);
  int clicks = 0;
  int nested = 0;
  bool acting = false;
  QDialog* const children[] = {&rig.form2, &rig.form3, &rig.form4};
  QAbstractButton* const launchers[] = {&rig.form1.Image1, &rig.form1.SpeedButton2,
                                        &rig.form1.SpeedButton1};
  std::size_t nextChild = 0;
  std::vector<QAbstractButton*> planned;
  QTimer operatorTimer;
  QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
    if (acting)
      ++nested; // a click's flow is still waiting: this one lands inside it
    acting = true;
    rig.dialogs.SetDefaultQuestionAnswer(dice() % 4 ? BoxAnswer::Yes : BoxAnswer::No);
    rig.dialogs.QueueSaveFileName(dir.filePath(QString("out%1").arg(clicks % 3)).toStdString());
    rig.dialogs.QueueOpenFileName(
        dir.filePath(dice() % 2 ? "image.bin" : "out0.qnb").toStdString());
    QDialog* top = nullptr;
    for (QDialog* child : children) {
      if (child->isVisible())
        top = child;
    }
    if (!top) {
      if (const auto buttons = ClickableButtons(rig.form1); !buttons.empty() && dice() % 3 == 0) {
        buttons[dice() % buttons.size()]->click();
      } else {
        launchers[nextChild % std::size(launchers)]->click();
        if (children[nextChild % std::size(children)]->isVisible()) {
          planned = ClickableButtons(*children[nextChild % std::size(children)]);
          std::shuffle(planned.begin(), planned.end(), dice);
          ++nextChild;
        }
      }
    } else if (planned.empty()) {
      top->reject();
    } else {
      QAbstractButton* button = planned.back();
      planned.pop_back();
      if (button->isEnabled() && button->isVisible())
        button->click();
    }
    ++clicks;
    acting = false;
  });
  operatorTimer.start(120);

  const auto end = Steady::now() + RunTime();
  while (Steady::now() < end)
    QTest::qWait(50);
  operatorTimer.stop();
  for (QDialog* child : children) {
    if (child->isVisible())
      child->reject();
  }
  h.timers.Stop();
  probe.stop();
  probes.push_back(Steady::now());
  // A transaction the hostile logger still holds ends here, while its link and windows are
  // alive: torn down mid-wait, the client's destructor would wake a link that is gone.
  const auto hostility = h.logger.Hostility();
  h.logger.Stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.session.busy && !rig.session.streamHeld; }, 15000));

  auto largestGap = Steady::duration::zero();
  for (std::size_t i = 1; i < probes.size(); ++i)
    largestGap = std::max(largestGap, probes[i] - probes[i - 1]);
  const auto& stats = hostility;
  std::cout << "hostile run: " << RunTime().count() << " s, " << clicks << " clicks (" << nested
            << " inside a running flow), " << stats.TotalReplies() << " replies, "
            << stats.TotalStreams() << " streams, largest probe gap "
            << std::chrono::duration_cast<std::chrono::milliseconds>(largestGap).count() << " ms, "
            << rig.dialogs.Boxes().size() << " message boxes\n  " << stats.Summary() << "\n";

  EXPECT_LT(largestGap, std::chrono::seconds(3)) << "the window stopped handling events";
  EXPECT_GT(supervisionChanges, 10) << "supervision stopped ticking";
  EXPECT_GT(stats.TotalReplies(), 20U);
  EXPECT_FALSE(rig.session.streamHeld);
  // Only whole files: a raw log file is one whole block or loaded file; no temporary file stays.
  for (const QFileInfo& file : dir.entryInfoList(QDir::Files)) {
    const QString name = file.fileName();
    SCOPED_TRACE(name.toStdString());
    EXPECT_TRUE(name == "image.bin" || name.endsWith(".qnb") || name.endsWith(".csv") ||
                name.endsWith(".bmp") || !name.contains('.'));
    // A downloaded block, or the scratch image loaded and saved again.
    if (name.endsWith(".qnb")) {
      EXPECT_TRUE(file.size() == 65536 || file.size() == 5000) << file.size();
    }
  }
}

} // namespace
} // namespace quillon::test
