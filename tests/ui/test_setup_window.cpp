// The setup window: what it shows when it opens, the boxes of its checks and flows, and that
// its writes reach the stand-in logger.

#include "main_window_rig.h"

#include <QAbstractButton>
#include <QDir>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>

namespace quillon::test {
namespace {

// The setup window of a rig linked to the stand-in logger, with flow waits at zero.
struct SetupRig {
  SetupRig() {
    setup.rig.setupFlows.settings.waits.step = {};
    setup.rig.setupFlows.settings.waits.modbusCommand = {};
    setup.rig.setupFlows.files.streamWait = {};
    setup.logger.Update([](sim::DeviceState& s) {
      s.apSsid = "Quillon-AP";
      s.apKeyType = 2;
      s.apKey = "device-ap-key";
      s.staSsid = "LabHub7";
      s.staKeyType = 1;
      s.staKey = "device-sta-key";
      // "\xFC" is one byte here. FilledFromTheLoggerWhenShownButNeverItsKeys expects it to show as
      // the UTF-8 "ü", and AccentedTextShowsInTheBoxAsTheLoggerGetsIt expects the same single byte
      // back in the written file.
      s.location = "K\xFChlraum 3";
      s.modbusPort = 1502;
      s.modbusIdleTimeout = 30;
      s.wifiMode = 0;
      s.staticIpEnabled = true;
      s.staticIp = {192, 168, 1, 50};
      s.staticMask = {255, 255, 255, 0};
      s.staticGateway = {192, 168, 1, 1};
    });
  }
  // Open returns false without showing the window when Link fails, so callers wrap it in
  // ASSERT_TRUE. The journal and dialog record are cleared after show(), so a test sees only the
  // frames and boxes its own actions cause, not those from linking or filling the window.
  bool Open() {
    if (!setup.Link())
      return false;
    form.show();
    setup.logger.ClearJournal();
    dialogs.ClearRecord();
    return true;
  }

  // The operator confirms a firmware update of an identified logger and chooses a 3000-byte
  // image.
  void ChooseFirmware() {
    // The image lives in the rig's temporary directory, which is removed when the rig is
    // destroyed.
    const std::string path = QDir(dir.path()).filePath("fw.bin").toStdString();
    std::ofstream(path, std::ios::binary) << std::string(3000, 'f');
    setup.rig.setupFlows.firmware.waits.stream = std::chrono::milliseconds(200);
    setup.rig.setupFlows.firmware.waits.verify = std::chrono::milliseconds(200);
    // The queued Yes and path are what the confirmation box and the open-file dialog of
    // Image1Click receive in the tests below.
    setup.rig.session.deviceIdentified = true;
    dialogs.QueueAnswer(BoxAnswer::Yes);
    dialogs.QueueOpenFileName(path);
  }

  // Members are initialised in declaration order, so setup must stay above form and dialogs. Their
  // references bind into setup.rig, and moving setup below them would bind them to an
  // unconstructed object.
  LoggerRig setup;
  TForm2& form = setup.rig.form2;
  ScriptedDialogs& dialogs = setup.rig.dialogs;
  QTemporaryDir dir;
};

// NoLoggerRig links no logger, so every value checked here is the window's own default.
TEST(SetupWindow, BeforeAnyReplyShowsTheDefaults) {
  NoLoggerRig setup;
  TForm2& form = setup.rig.form2;
  form.show();
  EXPECT_EQ(form.windowTitle(), "qLN.Setup");
  EXPECT_EQ(form.size(), QSize(701, 367));
  EXPECT_EQ(form.Edit1.text(), "");
  EXPECT_EQ(form.Edit3.text(), "");
  EXPECT_EQ(form.Edit7.text(), "502");
  EXPECT_EQ(form.Edit11.text(), "120");
  EXPECT_TRUE(form.RadioButton1.isChecked());
  EXPECT_TRUE(form.RadioButton3.isChecked());
  EXPECT_TRUE(form.RadioButton7.isChecked());
  EXPECT_FALSE(form.CheckBox1.isChecked());
  EXPECT_FALSE(form.Edit8.isEnabled());
  EXPECT_EQ(form.Edit9.text(), "255.255.255.0");
  // All three key edits start masked. Checking ShowKeys unmasks them, shown here on Edit4.
  for (QLineEdit* key : {&form.Edit2, &form.Edit4, &form.Edit6})
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  form.ShowKeys.setChecked(true);
  EXPECT_EQ(form.Edit4.echoMode(), QLineEdit::Normal);
}

TEST(SetupWindow, FilledFromTheLoggerWhenShownButNeverItsKeys) {
  SetupRig s;
  ASSERT_TRUE(s.Open());
  TForm2& form = s.form;
  EXPECT_EQ(form.Edit1.text(), "Quillon-AP");
  // The logger's apKeyType 2 is expected to select RadioButton2, and staKeyType 1 to select
  // RadioButton4.
  EXPECT_TRUE(form.RadioButton2.isChecked());
  EXPECT_EQ(form.Edit3.text(), "LabHub7");
  EXPECT_TRUE(form.RadioButton4.isChecked());
  EXPECT_EQ(form.Edit5.text(), QString::fromUtf8("Kühlraum 3"));
  EXPECT_EQ(form.Edit7.text(), "1502");
  EXPECT_EQ(form.Edit11.text(), "30");
  EXPECT_TRUE(form.RadioButton7.isChecked());
  EXPECT_TRUE(form.CheckBox1.isChecked());
  EXPECT_EQ(form.Edit8.text(), "192.168.1.50");
  EXPECT_EQ(form.Edit10.text(), "192.168.1.1");
  // The logger holds both keys, yet the key edits stay empty after filling.
  EXPECT_EQ(form.Edit2.text(), "");
  EXPECT_EQ(form.Edit4.text(), "");

  // An activation (a message box going away) keeps what the operator typed.
  form.Edit5.setText("typed");
  // Sending WindowActivate directly stands for the window regaining focus. The fill done on show
  // must not run again on activation and overwrite typed text.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&form, &activate);
  EXPECT_EQ(form.Edit5.text(), "typed");
}

// Each case fills some fields, calls one click handler, and expects exactly one box with the given
// caption, kind and starting text. Because the default question answer is No, a passing check ends
// at its confirmation box and nothing is written.
TEST(SetupWindow, ValidationBoxes) {
  struct Case {
    const char* name;
    std::function<void(TForm2&)> fill;
    void (TForm2::*click)();
    std::string caption;
    BoxKind kind;
    std::string text; // the start of the text
  };
  // The AP key 7 and WEP key 17 cases also expect this SSID text, because the key checks are
  // matched on the text the window shows.
  const std::string ssidKey = "SSID must less then 31 chars.";
  const std::string sec = "Timeout range must in 1 ~ 65000 Sec! Recommend 30 Sec.";
  const Case cases[] = {
      {"SSID 31",
       [](TForm2& f) {
         // 31 characters reach the confirmation and 32 are rejected, so the bound on SSID length
         // sits between them.
         f.Edit1.setText(QString(31, 'a'));
         f.RadioButton1.setChecked(true);
       },
       &TForm2::Image2Click, "Confirm", BoxKind::Question, "Modify AP SSID"},
      {"SSID 32",
       [](TForm2& f) {
         f.Edit1.setText(QString(32, 'a'));
         f.RadioButton1.setChecked(true);
       },
       &TForm2::Image2Click, "Error found!", BoxKind::Error, ssidKey},
      {"AP key 7",
       [](TForm2& f) {
         // A 7-character AP key is rejected and a 16-character one is accepted.
         f.RadioButton2.setChecked(true);
         f.Edit2.setText("1234567");
       },
       &TForm2::Image2Click, "Error found!", BoxKind::Error, ssidKey},
      {"AP key 16",
       [](TForm2& f) {
         f.RadioButton2.setChecked(true);
         f.Edit2.setText(QString(16, 'k'));
       },
       &TForm2::Image2Click, "Confirm", BoxKind::Question, "Modify AP SSID"},
      {"WEP key 17",
       [](TForm2& f) {
         f.RadioButton4.setChecked(true);
         f.Edit4.setText(QString(17, 'k'));
       },
       &TForm2::Image3Click, "Error found!", BoxKind::Error, ssidKey},
      {"no Latin-1 form", [](TForm2& f) { f.Edit1.setText(QString::fromUtf8("Lab\u20AC")); },
       &TForm2::Image2Click, "Error found!", BoxKind::Error, "The AP SSID holds a character"},
      {"web key 6", [](TForm2& f) { f.Edit6.setText("123456"); }, &TForm2::Image5Click,
       "Error found!", BoxKind::Error, "WEB Key must be 5 chars."},
      {"location 32", [](TForm2& f) { f.Edit5.setText(QString(32, 'l')); }, &TForm2::Image6Click,
       "Error found!", BoxKind::Error, "Location string must less then 31 chars."},
      {"static 192.168.1",
       [](TForm2& f) {
         // A three-part address is rejected while CheckBox1 is on. With it off, Edit8 holding "x"
         // is not checked and deletion is confirmed instead.
         f.CheckBox1.setChecked(true);
         f.Edit8.setText("192.168.1");
       },
       &TForm2::Image10Click, "Error found!", BoxKind::Error, "IP, Mask, Gateway input error.\n"},
      {"static off",
       [](TForm2& f) {
         f.CheckBox1.setChecked(false);
         f.Edit8.setText("x");
       },
       &TForm2::Image10Click, "Confirm", BoxKind::Question, "Delete Station Static IP config"},
      {"port 80", [](TForm2& f) { f.Edit7.setText("80"); }, &TForm2::Image9Click,
       "Modbus port input Error", BoxKind::Plain, "Port already used!"},
      {"port 65536", [](TForm2& f) { f.Edit7.setText("65536"); }, &TForm2::Image9Click,
       "Modbus port range Error", BoxKind::Plain, "Port number over range!"},
      {"port abc", [](TForm2& f) { f.Edit7.setText("abc"); }, &TForm2::Image9Click,
       "Modbus port input Error", BoxKind::Plain, "'abc' is not a valid integer value"},
      {"timeout 65001", [](TForm2& f) { f.Edit11.setText("65001"); }, &TForm2::Image9Click,
       "Modbus Idle Timeout input Error", BoxKind::Plain, sec},
  };
  // One window is reused for all cases. It is shown at the start and hidden at the end of each
  // iteration, so every case begins with a fresh show.
  NoLoggerRig setup;
  TForm2& form = setup.rig.form2;
  setup.rig.dialogs.SetDefaultQuestionAnswer(BoxAnswer::No);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.show();
    // These are set before fill so that a case can override them.
    form.Edit1.setText("Lab-AP"); // valid SSIDs, so that the key rule decides
    form.Edit3.setText("LabHub7");
    c.fill(form);
    // The record is cleared after fill, so only the boxes from the click are counted.
    setup.rig.dialogs.ClearRecord();
    (form.*c.click)();
    const auto& boxes = setup.rig.dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].kind, c.kind);
    // This is a prefix comparison. If the box text is shorter than the expected text, substr
    // returns the whole text and the equality fails.
    EXPECT_EQ(boxes[0].text.substr(0, c.text.size()), c.text);
    form.hide();
  }
}

// On success there are two boxes, the question and then the information box. The file then exists
// in the logger's state, the flow has ended and Image6 is enabled again.
TEST(SetupWindow, WriteReportsSuccessOnlyWhenEveryStepWasAccepted) {
  SetupRig s;
  ASSERT_TRUE(s.Open());
  s.form.Edit5.setText("Cold room");
  s.dialogs.QueueAnswer(BoxAnswer::Yes);
  s.form.Image6Click();
  ASSERT_EQ(s.dialogs.Boxes().size(), 2u);
  EXPECT_EQ(s.dialogs.Boxes()[0].text, "Modify Location string, execute?\nLocation: Cold room.\n");
  EXPECT_EQ(s.dialogs.Boxes()[1].kind, BoxKind::Information);
  EXPECT_EQ(s.dialogs.Boxes()[1].text,
            "Location string write complete,\nManual Reboot to take effect!");
  EXPECT_EQ(s.setup.logger.State().files.count("/local/locate.cfg"), 1u);
  EXPECT_FALSE(s.form.FlowRunning());
  EXPECT_TRUE(s.form.Image6.isEnabled());

  // A refused header: an error box that names the step, no information box.
  s.dialogs.ClearRecord();
  // A fault status aimed only at Send_File frames makes the logger refuse the header, while the
  // confirmation before it still shows as box 0.
  sim::Faults refused;
  refused.status = 0x15;
  sim::FaultTarget header;
  header.command = cmd::Send_File;
  s.setup.logger.SetFaults(refused, header);
  s.dialogs.QueueAnswer(BoxAnswer::Yes);
  s.form.Image6Click();
  ASSERT_EQ(s.dialogs.Boxes().size(), 2u);
  EXPECT_EQ(s.dialogs.Boxes()[1].kind, BoxKind::Error);
  // The error text has to name both the file path and the word "refused".
  EXPECT_NE(s.dialogs.Boxes()[1].text.find("/local/locate.cfg"), std::string::npos);
  EXPECT_NE(s.dialogs.Boxes()[1].text.find("refused"), std::string::npos);
}

TEST(SetupWindow, AccentedTextShowsInTheBoxAsTheLoggerGetsIt) {
  SetupRig s;
  ASSERT_TRUE(s.Open());
  // The location as the logger sent it, and an SSID as the operator typed it.
  s.form.RadioButton1.setChecked(true);
  s.form.Edit1.setText(QString::fromUtf8("Café-Net"));
  s.dialogs.QueueAnswer(BoxAnswer::No);
  s.form.Image2Click();
  s.dialogs.QueueAnswer(BoxAnswer::Yes);
  s.form.Image6Click();
  ASSERT_EQ(s.dialogs.Boxes().size(), 3u);
  EXPECT_NE(s.dialogs.Boxes()[0].text.find("SSID: Café-Net\n"), std::string::npos)
      << s.dialogs.Boxes()[0].text;
  // The logger's single-byte location appears in the box as "ü".
  EXPECT_EQ(s.dialogs.Boxes()[1].text, "Modify Location string, execute?\nLocation: Kühlraum 3.\n");
  EXPECT_EQ(s.dialogs.Boxes()[2].kind, BoxKind::Information);
  ASSERT_EQ(s.setup.logger.State().files.count("/local/locate.cfg"), 1u);
  const std::vector<std::uint8_t> written = s.setup.logger.State().files.at("/local/locate.cfg");
  // Comparing bytes shows the file holds the same single 0xFC byte the logger sent, not a UTF-8
  // form.
  EXPECT_EQ(std::string(written.begin(), written.end()), "K\xFChlraum 3");
}

// The first click runs with ShowKeys off and the second with it on. Both are declined by default,
// giving two boxes.
TEST(SetupWindow, KeysAreMaskedInTheConfirmationUnlessShown) {
  SetupRig s;
  ASSERT_TRUE(s.Open());
  s.dialogs.SetDefaultQuestionAnswer(BoxAnswer::No);
  s.form.RadioButton2.setChecked(true);
  s.form.Edit2.setText("secret-key");
  s.form.Image2Click();
  s.form.ShowKeys.setChecked(true);
  s.form.Image2Click();
  ASSERT_EQ(s.dialogs.Boxes().size(), 2u);
  // "secret-key" has 10 characters, and the masked confirmation shows exactly 10 asterisks.
  EXPECT_NE(s.dialogs.Boxes()[0].text.find("KEY: **********"), std::string::npos);
  EXPECT_EQ(s.dialogs.Boxes()[0].text.find("secret-key"), std::string::npos);
  EXPECT_NE(s.dialogs.Boxes()[1].text.find("KEY: secret-key"), std::string::npos);
  // Neither click may put the key into the status trace, whether or not it was shown.
  const auto& trace = s.setup.rig.status.trace;
  EXPECT_TRUE(std::none_of(trace.begin(), trace.end(), [](const std::string& line) {
    return line.find("secret-key") != std::string::npos;
  }));
}

TEST(SetupWindow, WifiModeRebootAndFirmwareBoxes) {
  SetupRig s;
  ASSERT_TRUE(s.Open());
  s.form.RadioButton6.setChecked(true);
  s.dialogs.QueueAnswer(BoxAnswer::Yes);
  s.form.Image4Click();
  ASSERT_EQ(s.dialogs.Boxes().size(), 2u);
  // rfind(text, 0) == 0 tests that the box text starts with the expected text.
  EXPECT_EQ(s.dialogs.Boxes()[1].text.rfind("Wi-Fi Mode write complete,\nReboot complete.", 0), 0u);
  EXPECT_NE(s.dialogs.Boxes()[1].text.find("Wi-Fi network again"), std::string::npos);

  // Off the logger's network: nothing is sent and no box claims a reboot.
  s.dialogs.ClearRecord();
  // With this prefix the program is taken to be off the logger's network, so Image8Click ends
  // after its confirmation box. The prefix is set back to 127.0.0. so the firmware part below runs
  // on the network again.
  s.setup.rig.session.subnetPrefix = "10.9.8.";
  s.dialogs.QueueAnswer(BoxAnswer::Yes);
  s.form.Image8Click();
  ASSERT_EQ(s.dialogs.Boxes().size(), 1u);
  s.setup.rig.session.subnetPrefix = "127.0.0.";

  // Firmware: the program reboots the logger once and reports when it answers again; the box
  // does not ask the operator to reboot it, and no line behind the box waits for Esc.
  s.ChooseFirmware();
  s.dialogs.ClearRecord();
  s.setup.logger.ClearJournal();
  std::vector<QString> behindBoxes;
  // The callback records Label15 at the moment each box is shown. The entry for the result box
  // must be empty.
  s.dialogs.OnBox([&](const ShownBox&) { behindBoxes.push_back(s.form.Label15.text()); });
  s.form.Image1Click();
  ASSERT_EQ(s.dialogs.FileDialogs().size(), 1u);
  EXPECT_EQ(s.dialogs.FileDialogs()[0].filter, "bin|*.bin");
  ASSERT_EQ(s.dialogs.Boxes().size(), 2u) << s.dialogs.Boxes().back().text;
  EXPECT_EQ(s.dialogs.Boxes()[1].kind, BoxKind::Information);
  EXPECT_EQ(s.dialogs.Boxes()[1].text, "F/W update Complete!\nReboot complete.");
  EXPECT_EQ(s.dialogs.Boxes()[1].caption.find("Reboot to take effect"), std::string::npos);
  EXPECT_EQ(s.dialogs.Boxes()[1].text.find("Reboot to take effect"), std::string::npos);
  ASSERT_EQ(behindBoxes.size(), 2u);
  EXPECT_TRUE(behindBoxes[1].isEmpty()) << behindBoxes[1].toStdString();
  const std::vector<sim::JournalEntry> reboot = s.setup.FramesWithCommand(cmd::M4_Reset);
  ASSERT_EQ(reboot.size(), 1u);
  // The reset must go out once, as exactly these bytes.
  EXPECT_EQ(reboot[0].bytes, (std::vector<std::uint8_t>{0x5A, 0x35, 0x77, 0xA5, 0x2D}));
  // The box came once the rebooted logger had answered.
  EXPECT_EQ(s.setup.FramesWithCommand(cmd::Get_Device).size(), 1u);
  // The callback captures behindBoxes, which is destroyed before s. Clearing it keeps a box shown
  // during s's teardown from writing into a dead vector.
  s.dialogs.OnBox({});
}

// "Reboot complete." only once the logger answers again; otherwise a box that says it did not.
TEST(SetupWindow, RebootCompleteOnlyWhenTheLoggerIsBack) {
  SetupRig s;
  ASSERT_TRUE(s.Open());
  struct Case {
    sim::Faults down; // the logger's downtime after the reboot
    std::chrono::milliseconds rebootWait;
    BoxKind kind;
    std::string caption;
    std::string text;
  };
  const Case cases[] = {
      {{.rebootRefusals = 3},
       std::chrono::milliseconds(60000),
       BoxKind::Information,
       "Information",
       "Reboot complete."},
      {{.rebootDowntime = std::chrono::hours(1)},
       std::chrono::milliseconds(5000),
       BoxKind::Error,
       "Reboot",
       "The reboot was sent, but the logger has not answered since (5 s)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The flow waits up to rebootBound for the logger to answer, and the error text quotes that
    // wait in seconds: 5000 ms shows as "5 s".
    s.setup.rig.setupFlows.maintenance.waits.rebootBound = c.rebootWait;
    s.setup.logger.SetFaults(c.down, {.command = cmd::M4_Reset});
    s.setup.logger.ClearJournal();
    s.dialogs.ClearRecord();
    s.dialogs.QueueAnswer(BoxAnswer::Yes);
    s.form.Image8Click();
    ASSERT_EQ(s.dialogs.Boxes().size(), 2u);
    EXPECT_EQ(s.dialogs.Boxes()[1].kind, c.kind);
    EXPECT_EQ(s.dialogs.Boxes()[1].caption, c.caption);
    EXPECT_EQ(s.dialogs.Boxes()[1].text.rfind(c.text, 0), 0u) << s.dialogs.Boxes()[1].text;
    // The box came after the logger's answer, or after the wait for it.
    EXPECT_EQ(s.setup.FramesWithCommand(cmd::Get_Device).size(), c.kind == BoxKind::Information);
  }
}

TEST(SetupWindow, EscapeOrCloseCancelsAnUnansweredChecksumQuery) {
  // This runs once with Escape and once with closing the window, each time with a fresh rig.
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "Escape");
    SetupRig s;
    ASSERT_TRUE(s.Open());
    s.ChooseFirmware();
    sim::Faults silent;
    // The checksum query gets no reply, so the flow waits until the operator cancels.
    silent.noReply = true;
    sim::FaultTarget query;
    query.command = cmd::Get_MCUImg_CheckSum;
    s.setup.logger.SetFaults(silent, query);

    // The operator gives up once the query went out and the window says what it waits for.
    QString shown;
    // The timer can fire only while Image1Click runs an event loop during its waits; the test
    // relies on that. It polls every 5 ms.
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
      // Acting only once the query frame is in the journal makes the cancel hit the checksum wait,
      // not an earlier step.
      if (s.setup.FramesWithCommand(cmd::Get_MCUImg_CheckSum).empty())
        return;
      operatorHand.stop();
      // Label15 is read before cancelling; it must name Esc.
      shown = s.form.Label15.text();
      if (close)
        s.form.close();
      else
        QTest::keyClick(&s.form, Qt::Key_Escape);
    });
    operatorHand.start(5);
    std::vector<QString> behindBoxes;
    s.dialogs.OnBox([&](const ShownBox&) { behindBoxes.push_back(s.form.Label15.text()); });
    s.form.Image1Click();

    EXPECT_NE(shown.toStdString().find("Esc"), std::string::npos) << shown.toStdString();
    // The box that says how it ended has no line behind it asking for Esc.
    ASSERT_EQ(behindBoxes.size(), 2u);
    EXPECT_TRUE(behindBoxes[1].isEmpty()) << behindBoxes[1].toStdString();
    ASSERT_EQ(s.dialogs.Boxes().size(), 2u);
    EXPECT_EQ(s.dialogs.Boxes()[1].kind, BoxKind::Error);
    EXPECT_NE(s.dialogs.Boxes()[1].text.find("update not verified"), std::string::npos)
        << s.dialogs.Boxes()[1].text;
    EXPECT_FALSE(s.form.FlowRunning());
    // Closing leaves the window hidden, while Escape leaves it visible.
    EXPECT_EQ(s.form.isVisible(), !close);
    EXPECT_TRUE(s.form.Label15.text().isEmpty());
    // The query is sent exactly once, and because the update was not verified no reset follows.
    EXPECT_EQ(s.setup.FramesWithCommand(cmd::Get_MCUImg_CheckSum).size(), 1u);
    EXPECT_TRUE(s.setup.FramesWithCommand(cmd::M4_Reset).empty());
  }
}

// Every caption fits its place with this platform's fonts. With QUILLON_SETUP_PICTURE set, the
// filled window is saved there as a picture (run under Xvfb for the real look).
TEST(SetupWindow, CaptionsFitAndPicture) {
  SetupRig s;
  ASSERT_TRUE(s.Open());
  s.form.Edit2.setText("ap-secret");
  s.form.Edit6.setText("web12");
  // Every child widget must lie inside its parent's rectangle. Text labels without a pixmap must
  // fit their size hint, with 2 px slack in height. Buttons must fit their hinted width, and line
  // edits their text plus an 8 px margin.
  for (QWidget* widget : s.form.findChildren<QWidget*>()) {
    SCOPED_TRACE(widget->objectName().toStdString());
    if (QWidget* parent = widget->parentWidget()) {
      EXPECT_TRUE(parent->rect().contains(widget->geometry())) << widget->metaObject()->className();
    }
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull()) {
      EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
      EXPECT_LE(label->sizeHint().height(), label->height() + 2) << label->text().toStdString();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      const QFontMetrics metrics(edit->font());
      EXPECT_LE(metrics.horizontalAdvance(edit->text()) + 8, edit->width())
          << edit->text().toStdString();
    }
  }
  // Each group box title needs its text width plus 16 px.
  for (QGroupBox* group : s.form.findChildren<QGroupBox*>()) {
    const QFontMetrics metrics(group->font());
    EXPECT_LE(metrics.horizontalAdvance(group->title()) + 16, group->width());
  }
  // These calls set the progress gauge part-way, so the saved picture shows it.
  s.setup.rig.setupFlows.gauge.Begin(3000, 1024);
  s.setup.rig.setupFlows.gauge.Set(1200);
  // The picture is saved only when the variable is non-empty, and the save has to succeed.
  if (const QByteArray path = qgetenv("QUILLON_SETUP_PICTURE"); !path.isEmpty()) {
    EXPECT_TRUE(s.form.grab().save(QString::fromLocal8Bit(path)));
  }
}

} // namespace
} // namespace quillon::test
