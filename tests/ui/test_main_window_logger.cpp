// The main window against the stand-in logger: the looks its replies give the window, and
// clicks and edits that reach it.

#include "main_window_rig.h"
#include "support/await_task.h"

#include <cstdint>
#include <vector>

namespace quillon::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// For model codes 1 and 10, links to the logger and checks names, colours, status panels and
// enabled controls. The light-sensor controls (Label2, Label31, Label25, SpinEdit4) are enabled
// only for model 10.
TEST(MainWindowWithLogger, IdentifiedLookFollowsTheModel) {
  struct Case {
    int model;
    QString name;
    bool lightSensor;
  };
  for (const Case& c : {Case{1, "QN-20S-TH Device", false}, Case{10, "QN-22S-THL Device", true}}) {
    SCOPED_TRACE(c.model);
    LoggerRig setup(c.model);
    // A single-byte location text, as the logger stores it.
    setup.logger.Update([](sim::DeviceState& state) {
      // The byte 0xFC in this one-byte-per-character text must come out as ü in "Locate: Kühlraum
      // 3".
      state.location = "K\xFChlraum 3";
      // 0xFFC4 read as a signed 16-bit value is 65476 - 65536 = -60, which Label12 shows as "RSSI:
      // -60dBm".
      state.rssiRaw = 0xFFC4;
      state.freezeReadings = true;
    });
    ASSERT_TRUE(setup.Link());
    const TForm1& form = setup.rig.form1;

    EXPECT_EQ(form.Label4.text(), c.name);
    EXPECT_EQ(Rgb(look::TextColour(form.Label4)), 0x000080u);
    EXPECT_EQ(form.Label5.text(), QString::fromUtf8("Locate: Kühlraum 3"));
    EXPECT_EQ(Rgb(look::TextColour(form.Label5)), 0x408476u);
    EXPECT_EQ(form.StatusBar1.Panel(0).text(), "Dev MAC: 02:51:4E:22:0A:17");
    EXPECT_EQ(form.StatusBar1.Panel(1).text(), "IP: 127.0.0.1");
    EXPECT_EQ(form.StatusBar2.Panel(0).text(), "Get Device");
    EXPECT_EQ(form.StatusBar2.Panel(1).text(), "FW: V01.08");
    EXPECT_TRUE(form.StatusBar3.Panel(0).text().startsWith("Device Time: 20"));
    EXPECT_EQ(form.Label12.text(), "RSSI: -60dBm");
    EXPECT_EQ(form.Edit2.text(), "127.0.0.1");

    EXPECT_TRUE(form.SpeedButton2.isEnabled());
    EXPECT_TRUE(form.SpeedButton4.isEnabled());
    EXPECT_TRUE(form.SpeedButton7.isEnabled());
    EXPECT_EQ(form.Label2.isEnabled(), c.lightSensor);
    EXPECT_EQ(form.Label31.isEnabled(), c.lightSensor);
    EXPECT_EQ(form.Label25.isEnabled(), c.lightSensor);
    EXPECT_EQ(form.SpinEdit4.isEnabled(), c.lightSensor);
    EXPECT_TRUE(form.SpinEdit1.isEnabled());
    EXPECT_TRUE(form.SpinEdit3.isEnabled());
  }
}

TEST(MainWindowWithLogger, UnrecognisedLoggerIsNamedButGetsNoControls) {
  struct Case {
    const char* what;
    std::uint8_t modelCode;
    std::uint8_t deviceType;
    QString location; // shown only for the Quillon model code
  };
  const Case cases[] = {{"unknown type", 0xD1, 5, "Locate: Lab"}, {"other maker", 0x42, 10, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoggerRig setup;
    setup.logger.Update([&](sim::DeviceState& state) {
      state.modelCode = c.modelCode;
      state.deviceType = c.deviceType;
      state.location = "Lab";
    });
    // The rig is driven by hand here: the logger is started, the window is shown and activated,
    // and one supervision tick is awaited before the looks are checked.
    ASSERT_TRUE(setup.started);
    ASSERT_TRUE(setup.rig.ShowAndActivate());
    Await(setup.rig.link.SupervisionTick());
    const TForm1& form = setup.rig.form1;
    EXPECT_EQ(form.Label4.text(), "Unknow Device??");
    EXPECT_EQ(Rgb(look::TextColour(form.Label4)), 0x000080u);
    EXPECT_EQ(form.Label5.text(), c.location);
    EXPECT_FALSE(form.SpeedButton2.isEnabled());
    EXPECT_FALSE(form.SpeedButton4.isEnabled());
    EXPECT_FALSE(form.SpeedButton7.isEnabled());
  }
}

TEST(MainWindowWithLogger, OutputSwitchReachesTheLoggerAndItsReplyLightsTheLamp) {
  LoggerRig setup;
  ASSERT_TRUE(setup.Link());
  TForm1& form = setup.rig.form1;
  ASSERT_EQ(form.SpeedButton4.text(), "DO0 Off");
  // Clearing the journal keeps only the frames sent from here on, so the single frame below is the
  // switch command.
  setup.logger.ClearJournal();

  QTest::mouseClick(&form.SpeedButton4, Qt::LeftButton);
  // The click only queues the command. The frame goes out, and the caption changes, only on the
  // awaited tick and the logger's reply.
  EXPECT_TRUE(setup.logger.Frames().empty()) << "the switch waits for the next tick";
  EXPECT_EQ(form.SpeedButton4.text(), "DO0 Off") << "nothing changes before the reply";
  Await(setup.rig.link.SupervisionTick());

  const auto frames = setup.logger.Frames();
  ASSERT_EQ(frames.size(), 1u);
  // The two frames in this test differ only in their last byte: 0x01 on this click, 0x00 on the
  // next click, after the logger reported DO0 on.
  EXPECT_EQ(frames[0].bytes, (Bytes{0x5A, 0x35, 0x77, 0xA5, 0xD0, 0x01, 0x01}));
  EXPECT_EQ(setup.rig.TraceCount("Loop:1,Val:1"), 1u);
  EXPECT_EQ(form.SpeedButton4.text(), "DO0 On");
  // Shape1's fill and outline both change once DO0 is reported on, while DO1's lamp keeps its off
  // fill.
  EXPECT_EQ(Rgb(form.Shape1.BrushColour()), 0xFF0064u);
  EXPECT_EQ(Rgb(form.Shape1.PenColour()), 0xFF0064u);
  EXPECT_EQ(form.SpeedButton7.text(), "DO1 Off");
  EXPECT_EQ(Rgb(form.Shape2.BrushColour()), 0xF0F0F0u);
  EXPECT_TRUE(form.StatusBar2.Panel(0).text().startsWith("Set DO Done! DI:"));

  // The next click asks for the opposite of what the logger reported.
  setup.logger.ClearJournal();
  QTest::mouseClick(&form.SpeedButton4, Qt::LeftButton);
  Await(setup.rig.link.SupervisionTick());
  ASSERT_EQ(setup.logger.Frames().size(), 1u);
  EXPECT_EQ(setup.logger.Frames()[0].bytes, (Bytes{0x5A, 0x35, 0x77, 0xA5, 0xD0, 0x01, 0x00}));
  EXPECT_EQ(form.SpeedButton4.text(), "DO0 Off");
}

TEST(MainWindowWithLogger, ShownOffsetsComeFromTheLoggerAndSendNothing) {
  LoggerRig setup;
  // The four offsets fill SpinEdit1 to SpinEdit4 in order. The 0 goes to SpinEdit2, which is not
  // checked here.
  setup.logger.Update([](sim::DeviceState& state) { state.offsets = {-5, 0, 12, -300}; });
  ASSERT_TRUE(setup.Link());
  const TForm1& form = setup.rig.form1;
  EXPECT_EQ(form.SpinEdit1.value(), -5);
  EXPECT_EQ(form.SpinEdit3.value(), 12);
  EXPECT_EQ(form.SpinEdit4.value(), -300);
  // Filling the spin boxes from a reply must not be treated as an edit, so no Set_Item_Sub may be
  // sent.
  EXPECT_TRUE(setup.FramesWithCommand(cmd::Set_Item_Sub).empty());

  // Polls that report the same offsets send nothing either.
  for (int tick = 0; tick <= kSupervisionStep; ++tick)
    Await(setup.rig.link.SupervisionTick());
  // Polls (Get_Live_Data) must have gone out over the kSupervisionStep + 1 ticks, and none of
  // their replies may trigger Set_Item_Sub.
  EXPECT_FALSE(setup.FramesWithCommand(cmd::Get_Live_Data).empty());
  EXPECT_TRUE(setup.FramesWithCommand(cmd::Set_Item_Sub).empty());
}

TEST(MainWindowWithLogger, OffsetEditsSendAllFourOffsets) {
  // The offsets the logger starts with: -5, 0, 12, -300.
  const Bytes kRest = {0x00, 0x00, 0x00, 0x0C, 0xFE, 0xD4};
  struct Case {
    const char* what;
    std::function<void(QSpinBox&)> edit;
    std::vector<Bytes> temperatureBytes; // bytes 6 and 7 of each Set_Item_Sub sent, in order
    int shownAfter;
  };
  // Up arrow sends -5 + 1 = -4 (0xFFFC). Typing "-12" sends nothing for the "-", then -1 (0xFFFF)
  // and -12 (0xFFF4). A lone minus never makes a number, so nothing is sent and -5 stays. Typing
  // "300" sends 3 and then 30; the third digit would pass 127, so 30 stays shown.
  const Case cases[] = {
      {"arrow up", [](QSpinBox& s) { QTest::keyClick(&s, Qt::Key_Up); }, {{0xFF, 0xFC}}, -4},
      {"typed -12",
       [](QSpinBox& s) {
         s.selectAll();
         QTest::keyClicks(&s, "-12");
       },
       {{0xFF, 0xFF}, {0xFF, 0xF4}},
       -12},
      {"a lone minus sign",
       [](QSpinBox& s) {
         s.selectAll();
         QTest::keyClick(&s, Qt::Key_Minus);
       },
       {},
       -5},
      {"typed 300, out of range",
       [](QSpinBox& s) {
         s.selectAll();
         QTest::keyClicks(&s, "300");
       },
       {{0x00, 0x03}, {0x00, 0x1E}},
       30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoggerRig setup;
    setup.logger.Update([](sim::DeviceState& state) { state.offsets = {-5, 0, 12, -300}; });
    ASSERT_TRUE(setup.Link());
    TForm1& form = setup.rig.form1;
    // The window is activated and SpinEdit1 focused, so the simulated keys reach that spin box.
    form.activateWindow();
    form.SpinEdit1.setFocus();
    setup.logger.ClearJournal();

    c.edit(form.SpinEdit1);

    // One Set_Item_Sub is expected per value change, in order of sending. Each must hold the fixed
    // leading bytes, then SpinEdit1's two bytes, then kRest.
    const auto frames = setup.FramesWithCommand(cmd::Set_Item_Sub);
    ASSERT_EQ(frames.size(), c.temperatureBytes.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      Bytes expected = {0x5A, 0x35, 0x77, 0xA5, 0x33, 0x18};
      expected.insert(expected.end(), c.temperatureBytes[i].begin(), c.temperatureBytes[i].end());
      // kRest holds the other three offsets as big-endian 16-bit values: 0x0000 = 0, 0x000C = 12
      // and 0xFED4 = 65236 - 65536 = -300. So each frame carries all four offsets, not just the
      // edited one.
      expected.insert(expected.end(), kRest.begin(), kRest.end());
      EXPECT_EQ(frames[i].bytes, expected);
    }
    EXPECT_EQ(form.SpinEdit1.value(), c.shownAfter);
  }
}

// Each launcher opens its modal window with the listed title and size, and clears mainWindowActive
// while that window is open.
TEST(MainWindowWithLogger, ClosingAChildWindowResumesPolling) {
  LoggerRig setup;
  ASSERT_TRUE(setup.Link());
  MainWindowRig& rig = setup.rig;
  struct Case {
    QAbstractButton* launcher;
    QDialog* window;
    QString caption;
    QSize size;
  };
  const Case cases[] = {
      {&rig.form1.Image1, &rig.form2, "qLN.Setup", {701, 367}},
      {&rig.form1.SpeedButton2, &rig.form3, "Data Logger & Function", {494, 597}},
      {&rig.form1.SpeedButton1, &rig.form4, "Log Chart", {744, 542}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.launcher->objectName().toStdString());
    QTest::mouseClick(c.launcher, Qt::LeftButton);
    ASSERT_FALSE(rig.modal.Shown().empty());
    EXPECT_EQ(rig.modal.Shown().back(), c.window);
    EXPECT_EQ(c.window->windowTitle(), c.caption);
    EXPECT_EQ(c.window->size(), c.size);
    EXPECT_TRUE(c.window->isModal());
    EXPECT_FALSE(rig.session.mainWindowActive);

    // Closing must set mainWindowActive and queue Get_Device before any tick runs. The awaited
    // tick then sends it to the logger.
    c.window->close();
    EXPECT_TRUE(rig.session.mainWindowActive);
    EXPECT_EQ(rig.session.deferredCommand, cmd::Get_Device);
    setup.logger.ClearJournal();
    Await(rig.link.SupervisionTick());
    ASSERT_FALSE(setup.FramesWithCommand(cmd::Get_Device).empty());
  }
}

// Each click queues a command that the next tick sends exactly once: Set_Locator for Find me
// (Image3) and Get_Device for Refresh (Image2).
TEST(MainWindowWithLogger, FindMeAndRefreshReachTheLogger) {
  LoggerRig setup;
  ASSERT_TRUE(setup.Link());
  setup.logger.ClearJournal();

  QTest::mouseClick(&setup.rig.form1.Image3, Qt::LeftButton);
  Await(setup.rig.link.SupervisionTick());
  EXPECT_EQ(setup.FramesWithCommand(cmd::Set_Locator).size(), 1u);
  EXPECT_EQ(setup.rig.form1.StatusBar2.Panel(0).text(), "Set Locator done!");

  QTest::mouseClick(&setup.rig.form1.Image2, Qt::LeftButton);
  Await(setup.rig.link.SupervisionTick());
  EXPECT_EQ(setup.FramesWithCommand(cmd::Get_Device).size(), 1u);
}

// The logger switched off: after two unanswered polls its last values turn grey, with the time
// they came beside the signal strength; its next reply shows them live again.
TEST(MainWindowWithLogger, GoneLoggerShowsItsLastValuesGreyedUntilItAnswersAgain) {
  LoggerRig setup;
  setup.logger.Update([](sim::DeviceState& state) {
    state.rssiRaw = 0xFFC4;
    state.freezeReadings = true;
  });
  ASSERT_TRUE(setup.Link());
  MainWindowRig& rig = setup.rig;
  const TForm1& form = rig.form1;
  // Ticks until the session counter equals kSupervisionStep, then once more so the step itself
  // runs. The two calls after Stop give the two unanswered polls.
  const auto runToStep = [&rig] {
    while (rig.session.supervisionTicks != kSupervisionStep)
      Await(rig.link.SupervisionTick());
    Await(rig.link.SupervisionTick());
  };
  const QLabel* readings[] = {&form.Label28, &form.Label29, &form.Label30, &form.Label9,
                              &form.Label31};
  // All five reading labels must share the one given text colour.
  const auto expectReadings = [&](QRgb colour) {
    for (const QLabel* label : readings)
      EXPECT_EQ(Rgb(look::TextColour(*label)), colour) << label->objectName().toStdString();
  };
  expectReadings(0x000080u);
  EXPECT_TRUE(form.Label37.isHidden());

  setup.logger.Stop();
  // The rig clock is moved on, yet Label37 must show 14:03:59, the time of the last answered
  // reading, not the rig clock's 14:10:00.
  rig.clock.Set({2022, 5, 18, 14, 10, 0, 3});
  runToStep();
  runToStep();
  // The temperature text is kept so that, once the logger answers again, it can be shown
  // unchanged, its readings being frozen.
  const QString shownTemperature = form.Label28.text();
  expectReadings(look::kGrayText);
  // Dev MAC, FW, the clock and "Data Log: Recording" are the logger's last values as well.
  const QLabel* panels[] = {&form.StatusBar1.Panel(0), &form.StatusBar2.Panel(1),
                            &form.StatusBar3.Panel(0), &form.StatusBar3.Panel(1)};
  EXPECT_EQ(form.StatusBar1.Panel(0).text().left(8), "Dev MAC:");
  EXPECT_EQ(form.StatusBar2.Panel(1).text().left(3), "FW:");
  EXPECT_EQ(form.StatusBar3.Panel(1).text(), "Data Log: Recording");
  for (const QLabel* label : {&form.Label4, &form.Label5, &form.Label12})
    EXPECT_EQ(Rgb(look::TextColour(*label)), look::kGrayText) << label->objectName().toStdString();
  for (const QLabel* panel : panels)
    EXPECT_EQ(Rgb(look::TextColour(*panel)), look::kGrayText) << panel->text().toStdString();
  EXPECT_FALSE(form.Label37.isHidden());
  EXPECT_EQ(form.Label37.text(), "Last reading at 14:03:59");
  EXPECT_EQ(Rgb(look::TextColour(form.Label37)), 0xFF0000u);
  EXPECT_EQ(form.Label12.text(), "RSSI: -60dBm") << "the last values stay";

  // The session is pointed at the port the restarted logger reports, before polling resumes.
  ASSERT_TRUE(setup.logger.Start());
  rig.session.tcpPort = setup.logger.Port();
  runToStep();
  expectReadings(0x000080u);
  for (const QLabel* panel : panels)
    EXPECT_NE(Rgb(look::TextColour(*panel)), look::kGrayText) << panel->text().toStdString();
  EXPECT_EQ(form.Label28.text(), shownTemperature);
  EXPECT_EQ(Rgb(look::TextColour(form.Label5)), 0x408476u);
  // Label12's colour must match the colour the presenter now holds for the signal, rather than a
  // fixed value.
  EXPECT_EQ(Rgb(look::TextColour(form.Label12)), rig.status.signal.colour);
  EXPECT_TRUE(form.Label37.isHidden());
}

// "Connect IP" to an address where no logger is: the panel names that address and the old
// logger's values are shown as its last ones.
TEST(MainWindowWithLogger, ConnectIpToAnotherAddressShowsItAndGreysTheOldValues) {
  // After the click, and without any tick, the panel must name the new address, the old readings
  // must turn grey and Label37 must be shown.
  LoggerRig setup;
  ASSERT_TRUE(setup.Link());
  TForm1& form = setup.rig.form1;
  form.Edit2.setText("10.0.0.5");
  QTest::mouseClick(&form.SpeedButton5, Qt::LeftButton);
  EXPECT_EQ(form.StatusBar1.Panel(1).text(), "IP: 10.0.0.5");
  EXPECT_EQ(Rgb(look::TextColour(form.Label28)), look::kGrayText);
  EXPECT_FALSE(form.Label37.isHidden());
}

} // namespace
} // namespace quillon::test
