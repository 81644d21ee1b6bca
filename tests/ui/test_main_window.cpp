// The main window without a logger: its controls, the first activation, the launchers and the
// address box.

#include "main_window_rig.h"
#include "support/await_task.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

namespace quillon::test {
namespace {

// Returns the visible text by widget kind: a label's text, a button's text or a group box's title.
// Any other widget, such as a spin box or a shape, yields an empty string, which is why the table
// lists "" for those.
QString CaptionOf(const QWidget& widget) {
  if (auto* label = qobject_cast<const QLabel*>(&widget))
    return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(&widget))
    return button->text();
  if (auto* box = qobject_cast<const QGroupBox*>(&widget))
    return box->title();
  return {};
}

// Walks a table of expected object names, captions, tooltips and geometry. It then checks where
// the reading labels end, the offset ranges, and what the window hides and sizes once it is shown.
TEST(MainWindow, ControlsCarryTheirNamesCaptionsHintsAndPlaces) {
  NoLoggerRig setup;
  TForm1& form = setup.rig.form1;
  EXPECT_EQ(form.windowTitle(), "Quillon Series V1.00(20220518)");
  EXPECT_EQ(form.minimumSize(), QSize(400, 554));
  EXPECT_EQ(form.maximumSize(), QSize(400, 554));

  struct Expected {
    const char* name;
    QString caption;
    QString hint;
    QRect place; // an empty size: the control sizes itself to its text
  };
  const Expected table[] = {
      {"GroupBox3", "Status", "", {0, 3, 402, 153}},
      {"Label4", "", "", {9, 17, 350, 23}},
      {"Label5", "", "", {9, 48, 350, 23}},
      {"Label12", "RSSI:", "", {9, 77, 0, 0}},
      {"Label6", "Device  IP:", "", {9, 100, 0, 0}},
      {"Edit2", "", "", {76, 98, 104, 22}},
      {"SpeedButton5", "Connect IP", "Connect Static IP", {186, 98, 69, 22}},
      {"Image1", "", "Setup", {365, 19, 24, 24}},
      {"Image3", "", "Find me", {365, 55, 24, 24}},
      {"Image2", "", "Refresh", {365, 95, 24, 24}},
      {"SpeedButton1", "Log && Chart", "Show Log Chart", {211, 126, 95, 24}},
      {"SpeedButton2", "Function", "Data Log Setting", {312, 126, 77, 24}},
      {"GroupBox6", "", "", {0, 158, 401, 44}},
      {"Label7", "DO", "", {16, 13, 0, 0}},
      {"Shape1", "", "", {120, 11, 60, 7}},
      {"SpeedButton4", "DO0 Off", "DO0", {119, 16, 62, 20}},
      {"Shape2", "", "", {259, 11, 60, 7}},
      {"SpeedButton7", "DO1 Off", "DO1", {258, 16, 62, 20}},
      {"GroupBox1", "", "", {0, 201, 403, 91}},
      {"Label27", "Tempreature", "", {16, 36, 0, 0}},
      {"Label22", QString::fromUtf8("\u2103"), "", {234, 24, 0, 0}},
      {"Label23", QString::fromUtf8("\u2109"), "", {234, 60, 0, 0}},
      {"Label3", "Offset", "", {297, 11, 0, 0}},
      {"Label36", "x 0.1", "", {336, 13, 0, 0}},
      {"SpinEdit1", "", "", {299, 25, 0, 0}},
      {"SpinEdit2", "", "", {298, 55, 0, 0}},
      {"GroupBox4", "", "", {0, 290, 401, 70}},
      {"Label1", "Humidity", "", {15, 27, 0, 0}},
      {"Label24", "%RH", "", {233, 29, 0, 0}},
      {"SpinEdit3", "", "", {298, 22, 0, 0}},
      {"GroupBox5", "", "", {0, 357, 402, 70}},
      {"Label10", "Dew Point", "", {15, 27, 0, 0}},
      {"Label8", QString::fromUtf8("\u2103"), "", {233, 29, 0, 0}},
      {"GroupBox2", "", "", {0, 427, 402, 70}},
      {"Label2", "Luminance", "", {15, 27, 0, 0}},
      {"Label25", "lux", "", {233, 29, 0, 0}},
      {"SpinEdit4", "", "", {298, 23, 0, 0}},
      {"StatusBar3", "", "", {0, 497, 400, 19}},
      {"StatusBar2", "", "", {0, 516, 400, 19}},
      {"StatusBar1", "", "", {0, 535, 400, 19}},
      {"Memo1", "", "", {0, 503, 402, 121}},
  };
  // Each row is looked up by object name anywhere under the form. A renamed control fails that
  // row's ASSERT and ends the test, rather than dereferencing a null pointer.
  for (const Expected& expected : table) {
    SCOPED_TRACE(expected.name);
    const auto* widget = form.findChild<QWidget*>(expected.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(CaptionOf(*widget), expected.caption);
    EXPECT_EQ(widget->toolTip(), expected.hint);
    // The position is always compared. The size is compared only when the row gives a non-empty
    // one: for Label12, {9, 77, 0, 0} checks only the top-left corner (9, 77), since that label
    // takes its size from its text.
    EXPECT_EQ(widget->pos(), expected.place.topLeft());
    if (!expected.place.size().isEmpty()) {
      EXPECT_EQ(widget->size(), expected.place.size());
    }
  }

  // Reading labels keep their right edge.
  const std::pair<const QLabel*, int> readings[] = {{&form.Label28, 223},
                                                    {&form.Label29, 223},
                                                    {&form.Label30, 222},
                                                    {&form.Label9, 222},
                                                    {&form.Label31, 222}};
  // The check is on x + width rather than on x, so a longer value may move the label leftwards but
  // must not move its right end; Label28, for example, must end at 223 whatever its text.
  for (auto [label, rightEdge] : readings) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_EQ(label->x() + label->width(), rightEdge);
  }
  EXPECT_EQ(form.Label9.text(), "0.0");

  // The offsets: SpinEdit1 in tenths of a degree; the others are 16-bit values on the wire.
  EXPECT_EQ(form.SpinEdit1.minimum(), -127);
  EXPECT_EQ(form.SpinEdit1.maximum(), 127);
  // These three spin boxes take the full signed 16-bit range, while SpinEdit1 is limited to
  // -127..127.
  for (const QSpinBox* spin : {&form.SpinEdit2, &form.SpinEdit3, &form.SpinEdit4}) {
    EXPECT_EQ(spin->minimum(), -32768);
    EXPECT_EQ(spin->maximum(), 32767);
  }
  // Visibility, enabled state and panel widths are checked only after the window has been shown
  // and activated.
  ASSERT_TRUE(setup.rig.ShowAndActivate());
  EXPECT_FALSE(form.SpinEdit2.isVisible());
  EXPECT_FALSE(form.SpinEdit2.isEnabled());
  EXPECT_FALSE(form.Memo1.isVisible());
  EXPECT_EQ(form.StatusBar3.Panel(0).width(), 210);
  EXPECT_EQ(form.StatusBar2.Panel(0).width(), 280);
  EXPECT_EQ(form.StatusBar1.Panel(0).width(), 280);
}

TEST(MainWindow, FirstActivationWarnsOnceAndShowsTheNoLoggerLook) {
  NoLoggerRig setup;
  MainWindowRig& rig = setup.rig;
  ASSERT_TRUE(rig.ShowAndActivate());
  // Lets events posted during the first activation run before the second activation is sent.
  QCoreApplication::processEvents();

  // Activating again, or showing again, does not run the check again.
  QEvent activate(QEvent::WindowActivate);
  // A direct WindowActivate and a hide/show cycle give the window two more chances to run its
  // device check. The count of exactly one box below shows the check ran only the first time.
  QCoreApplication::sendEvent(&rig.form1, &activate);
  rig.form1.hide();
  rig.form1.show();
  QCoreApplication::processEvents();

  ASSERT_EQ(rig.dialogs.Boxes().size(), 1u);
  const ShownBox& box = rig.dialogs.Boxes().front();
  EXPECT_EQ(box.kind, BoxKind::Warning);
  EXPECT_EQ(box.caption, "Device not found");
  EXPECT_EQ(box.text, "Please check device whether in AP mode!");
  // A deferredCommand of 0 means nothing waits to be sent on a coming supervision tick.
  EXPECT_EQ(rig.session.deferredCommand, 0) << "nothing is queued without the logger network";

  TForm1& form = rig.form1;
  EXPECT_EQ(form.Label4.text(), "Device not found!!");
  // Rgb() reduces the label's text colour to a plain 0xRRGGBB value, so it can be compared with a
  // literal.
  EXPECT_EQ(Rgb(look::TextColour(form.Label4)), 0xFF0000u);
  EXPECT_EQ(form.Label5.text(), "");
  EXPECT_EQ(form.Label12.text(), "RSSI:");
  EXPECT_EQ(Rgb(look::TextColour(form.Label12)), 0xFF4081u);
  // Without a logger, the address box holds this default address once the window is activated.
  EXPECT_EQ(form.Edit2.text(), "192.168.77.1");
  EXPECT_EQ(form.StatusBar1.Panel(1).text(), "");
  EXPECT_EQ(form.StatusBar3.Panel(1).text(), "Data Log: Stop");
  // Without a logger, Function and both output switches stay disabled, while Log && Chart
  // (SpeedButton1) stays usable.
  EXPECT_FALSE(form.SpeedButton2.isEnabled());
  EXPECT_FALSE(form.SpeedButton4.isEnabled());
  EXPECT_FALSE(form.SpeedButton7.isEnabled());
  EXPECT_TRUE(form.SpeedButton1.isEnabled());
  // Both lamps show the same fill and outline, and both switch captions read Off, while no output
  // state has been reported.
  for (const Shape* lamp : {&form.Shape1, &form.Shape2}) {
    EXPECT_EQ(Rgb(lamp->BrushColour()), 0xF0F0F0u);
    EXPECT_EQ(Rgb(lamp->PenColour()), 0xC8C8C8u);
  }
  EXPECT_EQ(form.SpeedButton4.text(), "DO0 Off");
  EXPECT_EQ(form.SpeedButton7.text(), "DO1 Off");
}

// A launcher clicked at the supervision step opens its window once the step has run; Refresh
// and Find me still wait for the next click.
TEST(MainWindow, LaunchersClickedAtTheSupervisionStepOpenWhenItEnds) {
  LoggerRig setup;
  ASSERT_TRUE(setup.Link());
  MainWindowRig& rig = setup.rig;

  // With the counter set to kSupervisionStep, clicks on Refresh (Image2) and Find me (Image3)
  // queue nothing. deferredCommand stays 0.
  rig.session.supervisionTicks = kSupervisionStep;
  for (QAbstractButton* launcher : {static_cast<QAbstractButton*>(&rig.form1.Image2),
                                    static_cast<QAbstractButton*>(&rig.form1.Image3)})
    QTest::mouseClick(launcher, Qt::LeftButton);
  EXPECT_EQ(rig.session.deferredCommand, 0) << "Refresh and Find me wait for the next click";

  struct Case {
    QAbstractButton* launcher;
    QDialog* window;
  };
  // The counter is set back to kSupervisionStep before each click, so every launcher meets the
  // step even after the previous case's awaited tick.
  for (const Case& c :
       {Case{&rig.form1.Image1, &rig.form2}, Case{&rig.form1.SpeedButton2, &rig.form3},
        Case{&rig.form1.SpeedButton1, &rig.form4}}) {
    SCOPED_TRACE(c.launcher->objectName().toStdString());
    // Records the modal count and the active flag, so the case can show that the click alone opens
    // nothing and leaves the flag as it was.
    const std::size_t shownBefore = rig.modal.Shown().size();
    const bool wasActive = rig.session.mainWindowActive;
    rig.session.supervisionTicks = kSupervisionStep;
    QTest::mouseClick(c.launcher, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.modal.Shown().size(), shownBefore);
    EXPECT_EQ(rig.session.mainWindowActive, wasActive);

    // Awaiting one tick runs the step. Only then must exactly one more modal window appear, be
    // this launcher's own window, and mark the main window inactive.
    Await(rig.link.SupervisionTick()); // the step
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.modal.Shown().size(), shownBefore + 1);
    EXPECT_EQ(rig.modal.Shown().back(), c.window);
    EXPECT_FALSE(rig.session.mainWindowActive);
    // Rejecting the dialog closes it, so the next case starts with no modal window open.
    c.window->reject();
    QCoreApplication::processEvents();
  }
  // Across all three launchers the "Boom.." trace must be counted exactly once, and it must also
  // appear as a whole line in Memo1.
  EXPECT_EQ(rig.TraceCount("Boom.."), 1u) << "only Setup leaves a trace";
  EXPECT_TRUE(rig.form1.Memo1.toPlainText().split('\n').contains("Boom.."));
}

// Without any link, closing the Log Chart window leaves mainWindowActive false and queues no
// command.
TEST(MainWindow, ClosingAChildWindowBeforeAnyLinkLeavesPollingPaused) {
  NoLoggerRig setup;
  MainWindowRig& rig = setup.rig;
  ASSERT_TRUE(rig.ShowAndActivate());
  QTest::mouseClick(&rig.form1.SpeedButton1, Qt::LeftButton);
  ASSERT_EQ(rig.modal.Shown().size(), 1u);
  EXPECT_EQ(rig.modal.Shown().front(), &rig.form4);
  rig.form4.reject();
  EXPECT_FALSE(rig.session.mainWindowActive);
  EXPECT_EQ(rig.session.deferredCommand, 0);
}

TEST(MainWindow, ConnectIpReportsAFieldThatIsNoNumberAndKeepsTheAddress) {
  NoLoggerRig setup;
  MainWindowRig& rig = setup.rig;
  ASSERT_TRUE(rig.ShowAndActivate());
  rig.dialogs.ClearRecord();

  // "10.0.0" has only three fields. It must raise one error box captioned "Quillon", while the
  // session keeps the previous address and the edit keeps the typed text.
  rig.form1.Edit2.setText("10.0.0");
  QTest::mouseClick(&rig.form1.SpeedButton5, Qt::LeftButton);
  ASSERT_EQ(rig.dialogs.Boxes().size(), 1u);
  EXPECT_EQ(rig.dialogs.Boxes()[0].kind, BoxKind::Error);
  EXPECT_EQ(rig.dialogs.Boxes()[0].caption, "Quillon");
  EXPECT_FALSE(rig.dialogs.Boxes()[0].text.empty());
  EXPECT_EQ(rig.session.deviceIp, "192.168.77.1");
  EXPECT_EQ(rig.form1.Edit2.text(), "10.0.0") << "the typed text stays for correction";

  // The box quotes a typed accented letter as typed.
  rig.form1.Edit2.setText(QString::fromUtf8("10.ä.0.5"));
  // The non-ASCII letter must be quoted in the message exactly as typed, between apostrophes.
  QTest::mouseClick(&rig.form1.SpeedButton5, Qt::LeftButton);
  ASSERT_EQ(rig.dialogs.Boxes().size(), 2u);
  EXPECT_EQ(rig.dialogs.Boxes()[1].text, "'ä' is not a valid integer value");

  // Numbers that make no logger's address are refused alike.
  rig.form1.Edit2.setText("300.1.1.1");
  // 300 is a number but lies above 255, so it is refused with its own message naming the range 0
  // to 255.
  QTest::mouseClick(&rig.form1.SpeedButton5, Qt::LeftButton);
  ASSERT_EQ(rig.dialogs.Boxes().size(), 3u);
  EXPECT_EQ(rig.dialogs.Boxes()[2].text, "'300' is not a number from 0 to 255");
  rig.form1.Edit2.setText("224.0.0.1");
  QTest::mouseClick(&rig.form1.SpeedButton5, Qt::LeftButton);
  ASSERT_EQ(rig.dialogs.Boxes().size(), 4u);
  EXPECT_NE(rig.dialogs.Boxes()[3].text.find("multicast"), std::string::npos);
  EXPECT_EQ(rig.session.deviceIp, "192.168.77.1");
  rig.dialogs.ClearRecord();

  rig.form1.Edit2.setText("10.0.0.5");
  QTest::mouseClick(&rig.form1.SpeedButton5, Qt::LeftButton);
  EXPECT_EQ(rig.dialogs.Boxes().size(), 0u);
  EXPECT_EQ(rig.session.deviceIp, "10.0.0.5");
  EXPECT_EQ(rig.session.subnetPrefix, "10.0.0.");
  EXPECT_EQ(rig.form1.StatusBar2.Panel(0).text(), "Change IP => 10.0.0.5");
  EXPECT_EQ(rig.session.deferredCommand, cmd::Get_Device);
}

} // namespace
} // namespace quillon::test
