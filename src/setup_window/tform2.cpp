/*
 * Builds and runs the setup dialog: fixed-pixel groups of fields for the access point, Wi-Fi mode,
 * web key, station with an optional static address, Modbus and location, plus reset, firmware and
 * reboot buttons. Each write button reads its fields and refuses text the logger cannot store. It
 * then runs the matching check and asks for confirmation, with keys masked unless shown, before
 * handing one flow to RunFlow. RunFlow disables every button until the flow returns and then
 * reports how it ended. When the program shows the dialog, the fields are refilled from the
 * settings the flows hold, and the bar follows the shared transfer gauge. Closing or Esc during a
 * flow asks that flow to cancel instead; a close asked for during the firmware flow is carried out
 * once it ends.
 */
#include "setup_window/tform2.h"

#include "core/text.h"
#include "platform/device_text.h"
#include "platform/dialogs.h"
#include "platform/placement.h"
#include "platform/window_look.h"
#include "setup_window/setup_flows.h"

#include <QCloseEvent>
#include <QFont>
#include <QPalette>

#include <utility>

namespace quillon {

namespace {

// Appended after the done text of the Wi-Fi mode write and of the reset to default.
constexpr std::string_view kRejoinNote =
    "\nThe PC may have to join the logger's Wi-Fi network again.";

// Positions are in the parent's own pixels, so a group's children are placed relative to the
// group's corner.
void Place(QWidget& widget, QWidget& parent, int x, int y, int width, int height) {
  look::Place(widget, parent, {x, y, width, height});
}

// Every caption is 18 pixels high; only its left edge, top and width vary.
void Caption(QLabel& label, QWidget& parent, const char* text, int x, int y, int width) {
  label.setText(text);
  Place(label, parent, x, y, width, 18);
}

// A radio button or check box as wide as its caption needs.
void Choice(QAbstractButton& button, QWidget& parent, const char* text, int x, int y) {
  button.setText(text);
  button.setParent(&parent);
  button.setGeometry(x, y, button.sizeHint().width(), 20);
}

// Every edit is 22 pixels high with a bold 11-pixel font; callers may replace the font afterwards,
// as the static IP field does.
void Field(QLineEdit& edit, QWidget& parent, int x, int y, int width) {
  Place(edit, parent, x, y, width, 22);
  edit.setFont(look::PixelFont(11, true));
}

// The title font is the given pixel size in bold, for example 13 for most groups and 12 for the
// Wi-Fi mode group.
void Group(QGroupBox& group, QWidget& parent, const char* caption, int pixels, QRect where) {
  group.setTitle(caption);
  group.setParent(&parent);
  group.setGeometry(where);
  QFont title = look::PixelFont(pixels, true);
  group.setFont(title);
  // The title is bold; what the group holds is in the window's own font.
  group.setStyleSheet("QGroupBox { background: white; }");
}

} // namespace

// The seven write buttons share one apply picture, and the three bottom actions each get a
// captioned picture. The flows and dialogs are held by reference, so both must outlive the dialog.
TForm2::TForm2(SetupFlows& flows, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), Image2(ApplyPicture()), Image3(ApplyPicture()), Image10(ApplyPicture()),
      Image4(ApplyPicture()), Image5(ApplyPicture()), Image9(ApplyPicture()),
      Image6(ApplyPicture()), Image7(ActionPicture("Reset to Default", ActionSymbol::Reset)),
      Image1(ActionPicture("F/W Update", ActionSymbol::Firmware)),
      Image8(ActionPicture("Reboot", ActionSymbol::Reboot)), flows_(flows),
      dialogs_(dialogs) {
  setObjectName("Form2");
  setWindowTitle("qLN.Setup");
  setModal(true);
  setFixedSize(kClientWidth, kClientHeight);
  QPalette look = palette();
  look.setColor(QPalette::Window, Qt::white);
  setPalette(look);
  setAutoFillBackground(true);
  setFont(look::PixelFont(11));
  Arrange();
  Connect();
  // FormCreate
  EnableStaticIpFields(false);
  // The bar is redrawn on every change of the shared gauge, and Label15 shows each firmware step's
  // text as it arrives.
  connect(&flows_.gauge, &TransferGauge::changed, this, &TForm2::ShowGauge);
  connect(&flows_.firmware, &FirmwareUpdate::stepShown, this,
          [this](const std::string& text) { Label15.setText(QString::fromStdString(text)); });
  // Draws the gauge's current state once, before any change signal has arrived.
  ShowGauge();
}

void TForm2::ShowGauge() {
  const TransferGauge& gauge = flows_.gauge;
  // Maximum is set before progress so the progress is measured against the new range.
  CGauge1.SetMaximum(static_cast<qint64>(gauge.maximum));
  CGauge1.SetProgress(static_cast<qint64>(gauge.progress));
  // The red flag turns the bar red; otherwise it is black.
  CGauge1.SetBarColour(gauge.red ? QColor(Qt::red) : QColor(Qt::black));
}

void TForm2::Arrange() {
  // Left column: access point, Wi-Fi mode, web key.
  Group(GroupBox1, *this, "AP ", 13, {8, 6, 226, 128});
  Caption(Label1, GroupBox1, "SSID Name:", 10, 26, 72);
  Field(Edit1, GroupBox1, 84, 24, 132);
  Edit1.setText("QLN-300-AP");
  Caption(Label3, GroupBox1, "Key Type:", 10, 54, 72);
  Choice(RadioButton1, GroupBox1, "Open", 72, 52);
  RadioButton1.setChecked(true);
  Choice(RadioButton2, GroupBox1, "WPA/WPA2", 132, 52);
  Caption(Label2, GroupBox1, "SSID Key:", 10, 82, 72);
  Field(Edit2, GroupBox1, 84, 80, 106);
  Place(Image2, GroupBox1, 194, 79, 24, 24);
  Image2.setToolTip("Write the AP settings");

  Group(GroupBox5, *this, "WiFi Mode ", 12, {8, 140, 226, 56});
  Choice(RadioButton6, GroupBox5, "AP ", 12, 26);
  Choice(RadioButton7, GroupBox5, "Station", 84, 26);
  RadioButton7.setChecked(true);
  Place(Image4, GroupBox5, 194, 24, 24, 24);
  Image4.setToolTip("Write the Wi-Fi mode");

  Group(GroupBox4, *this, "WEB", 13, {8, 202, 226, 60});
  Caption(Label7, GroupBox4, "Login Key:", 10, 30, 72);
  Field(Edit6, GroupBox4, 84, 28, 106);
  Place(Image5, GroupBox4, 194, 27, 24, 24);
  Image5.setToolTip("Write the web login key");

  ShowKeys.setText("Show keys");
  Place(ShowKeys, *this, 16, 270, 120, 20);
  ShowKeys.setToolTip("Show the SSID keys and the web key in the clear");

  // Middle column: station with its static address.
  Group(GroupBox2, *this, "Station", 13, {240, 6, 280, 256});
  Caption(Label4, GroupBox2, "SSID Name:", 10, 26, 72);
  Field(Edit3, GroupBox2, 84, 24, 186);
  Edit3.setText("LabHub7");
  Caption(Label5, GroupBox2, "Key Type:", 10, 54, 72);
  Choice(RadioButton3, GroupBox2, "Open", 72, 52);
  Choice(RadioButton4, GroupBox2, "WEP", 132, 52);
  Choice(RadioButton5, GroupBox2, "WPA/WPA2", 186, 52);
  RadioButton5.setChecked(true);
  Caption(Label6, GroupBox2, "SSID Key:", 10, 82, 72);
  Field(Edit4, GroupBox2, 84, 80, 156);
  Place(Image3, GroupBox2, 246, 79, 24, 24);
  Image3.setToolTip("Write the station settings");
  Choice(CheckBox1, GroupBox2, "Static IP", 10, 110);
  CheckBox1.setToolTip("Static IP, only Station mode");

  Place(Panel1, GroupBox2, 8, 136, 264, 110);
  Panel1.setAutoFillBackground(true);
  QPalette panel = Panel1.palette();
  panel.setColor(QPalette::Window, QColor(0xE3, 0xE3, 0xE3)); // light 3-D grey
  Panel1.setPalette(panel);
  Caption(Label10, Panel1, "IP:", 8, 10, 70);
  Field(Edit8, Panel1, 80, 8, 132);
  Edit8.setFont(look::PixelFont(13, true));
  Edit8.setToolTip("Station mode Static IP");
  Caption(Label11, Panel1, "Net mask:", 8, 40, 70);
  Field(Edit9, Panel1, 80, 38, 132);
  Edit9.setText("255.255.255.0");
  Edit9.setToolTip("Station mode Subnet mask");
  Caption(Label12, Panel1, "Gate way:", 8, 70, 70);
  Field(Edit10, Panel1, 80, 68, 132);
  Edit10.setToolTip("Station mode Gateway");
  Place(Image10, Panel1, 232, 78, 24, 24);
  Image10.setToolTip("Write the static address, or delete it when Static IP is off");

  // Right column: Modbus and location.
  Group(GroupBox6, *this, "Modbus", 13, {526, 6, 167, 112});
  Caption(Label9, GroupBox6, "Port:", 8, 28, 80);
  Field(Edit7, GroupBox6, 92, 26, 64);
  Caption(Label13, GroupBox6, "Idle Timeout:", 8, 56, 82);
  Field(Edit11, GroupBox6, 92, 54, 44);
  Caption(Label14, GroupBox6, "Sec", 139, 56, 24);
  Place(Image9, GroupBox6, 133, 82, 24, 24);
  Image9.setToolTip("Write the Modbus port and idle timeout");

  Group(GroupBox3, *this, "Location", 13, {526, 124, 167, 100});
  Caption(Label8, GroupBox3, "String:", 10, 26, 60);
  Field(Edit5, GroupBox3, 8, 46, 151);
  Place(Image6, GroupBox3, 135, 72, 24, 24);
  Image6.setToolTip("Write the location string");

  // Bottom row and gauge.
  Place(Image7, *this, 40, 318, 178, 29);
  Image7.setToolTip("Reset to default");
  Place(Image1, *this, 261, 318, 178, 29);
  Image1.setToolTip("F/W Update");
  Place(Image8, *this, 482, 318, 178, 29);
  Image8.setToolTip("Reboot");
  Place(CGauge1, *this, 0, kClientHeight - 9, kClientWidth, 9);
  CGauge1.SetFace(Qt::white);
  Place(Label15, *this, 240, 268, 453, 44);
  Label15.setWordWrap(true);
  Label15.setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // All three key fields start masked, matching the unchecked Show keys box.
  for (QLineEdit* key : {&Edit2, &Edit4, &Edit6})
    key->setEchoMode(QLineEdit::Password);
}

void TForm2::Connect() {
  // clicked fires only on a user click, not on setChecked, so EnableStaticIpFields calling
  // setChecked does not loop back here.
  connect(&CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  connect(&ShowKeys, &QCheckBox::toggled, this, [this](bool shown) { ShowKeysToggled(shown); });
  connect(&Image2, &PictureButton::clicked, this, [this] { Image2Click(); });
  connect(&Image3, &PictureButton::clicked, this, [this] { Image3Click(); });
  connect(&Image10, &PictureButton::clicked, this, [this] { Image10Click(); });
  connect(&Image4, &PictureButton::clicked, this, [this] { Image4Click(); });
  connect(&Image5, &PictureButton::clicked, this, [this] { Image5Click(); });
  connect(&Image6, &PictureButton::clicked, this, [this] { Image6Click(); });
  connect(&Image9, &PictureButton::clicked, this, [this] { Image9Click(); });
  connect(&Image1, &PictureButton::clicked, this, [this] { Image1Click(); });
  connect(&Image7, &PictureButton::clicked, this, [this] { Image7Click(); });
  connect(&Image8, &PictureButton::clicked, this, [this] { Image8Click(); });
}

// ---- showing and closing ----

void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Filled when shown, not on every activation: a message box going away must not replace what
  // the operator typed.
  if (!event->spontaneous())
    FormShow();
}

// Radio buttons are chosen from the stored key types. A zero AP key type means Open, and any other
// value means WPA/WPA2. A station key type that is neither Open nor WEP falls through to WPA/WPA2.
// Key fields are cleared only for Open, so a typed key stays for the other types.
void TForm2::FormShow() {
  const DeviceSettings& s = flows_.Settings();
  Edit1.setText(FromDeviceText(s.apSsid));
  if (s.apKeyType != 0) {
    RadioButton2.setChecked(true);
  } else {
    RadioButton1.setChecked(true);
    Edit2.clear();
  }
  Edit3.setText(FromDeviceText(s.staSsid));
  if (s.staKeyType == kKeyTypeOpen) {
    RadioButton3.setChecked(true);
    Edit4.clear();
  } else if (s.staKeyType == kKeyTypeWep) {
    RadioButton4.setChecked(true);
  } else {
    RadioButton5.setChecked(true);
  }
  Edit5.setText(FromDeviceText(s.locationText));
  Edit7.setText(QString::number(s.modbusPort));
  Edit11.setText(QString::number(s.modbusIdleTimeout));
  if (s.wifiMode != 0)
    RadioButton6.setChecked(true);
  else
    RadioButton7.setChecked(true);
  // Also checks or unchecks the Static IP box to match the stored flag.
  EnableStaticIpFields(s.staticIpEnabled);
  if (s.staticIpEnabled) {
    Edit8.setText(QString::fromStdString(DottedQuadText(s.staticIp)));
    Edit9.setText(QString::fromStdString(DottedQuadText(s.staticMask)));
    Edit10.setText(QString::fromStdString(DottedQuadText(s.staticGateway)));
  } else {
    Edit8.clear();
    Edit10.clear();
  }
  // Each showing starts with an empty gauge.
  flows_.gauge.Reset();
}

void TForm2::closeEvent(QCloseEvent* event) {
  // While a flow runs, the close is refused and turned into a cancel request marked to close
  // afterwards.
  if (flowRunning_) {
    event->ignore();
    CancelFlow(true);
    return;
  }
  QDialog::closeEvent(event);
}

void TForm2::reject() {
  // Esc during a flow only cancels; it never closes the dialog.
  if (!flowRunning_)
    QDialog::reject();
  else
    CancelFlow(false);
}

void TForm2::CancelFlow(bool thenClose) {
  // Only the firmware flow installs a cancel function, so during any other flow this does nothing.
  if (!cancelFlow_)
    return;
  // Sticky: once a close was asked for, a later Esc cannot clear it before the flow ends.
  closeAfterFlow_ = closeAfterFlow_ || thenClose;
  cancelFlow_();
}

// ---- helpers ----

void TForm2::EnableStaticIpFields(bool on) {
  // The three captions are enabled and disabled with their edits.
  for (QWidget* w :
       std::initializer_list<QWidget*>{&Label10, &Label11, &Label12, &Edit8, &Edit9, &Edit10})
    w->setEnabled(on);
  CheckBox1.setChecked(on);
}

void TForm2::ShowKeysToggled(bool shown) {
  for (QLineEdit* key : {&Edit2, &Edit4, &Edit6})
    key->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

// Every character must fit in one byte (code point 0xFF or below), for example "é" passes and "€"
// is refused. A refused character is quoted in the box unless the field is masked, so a hidden
// key's character is never shown.
std::optional<std::string> TForm2::DeviceText(const QLineEdit& field, std::string_view name) {
  const QString text = field.text();
  for (const QChar c : text) {
    if (c.unicode() > 0xFF) {
      const bool secret = field.echoMode() != QLineEdit::Normal;
      dialogs_.ShowMessage(BoxKind::Error, std::string(kErrorCaption),
                           std::string(name) + " holds a character the logger cannot " + "store" +
                               (secret ? "" : ": \"" + QString(c).toStdString() + "\"") +
                               ".\nUse letters, digits and signs of Western European "
                               "text only.");
      return std::nullopt;
    }
  }
  return ToDeviceText(text);
}

void TForm2::TraceLength(const std::string& text) {
  // Only the byte count is traced, never the text, for example "LabHub7" traces "7"; empty text
  // traces nothing.
  if (!text.empty())
    flows_.Trace(std::to_string(text.size()));
}

void TForm2::ShowFailure(const RuleFailure& failure) {
  dialogs_.ShowMessage(failure.kind, failure.caption, failure.text);
}

bool TForm2::Confirm(const std::string& text) {
  // The named values are the single bytes that will be written; the box shows their characters.
  return dialogs_.ShowMessage(BoxKind::Question, std::string(kConfirmCaption),
                              Latin1ToUtf8(text)) == BoxAnswer::Yes;
}

// One star per byte, for example "abc" becomes "***" unless Show keys is checked; keys here are
// single-byte text, so this is one star per character.
std::string TForm2::Shown(const std::string& key) const {
  return ShowKeys.isChecked() ? key : std::string(key.size(), '*');
}

// Disabling every write and action button keeps a second flow from starting while one runs.
void TForm2::SetFlowRunning(bool running) {
  flowRunning_ = running;
  for (PictureButton* button :
       {&Image2, &Image3, &Image10, &Image4, &Image5, &Image6, &Image9, &Image7, &Image1, &Image8})
    button->setEnabled(!running);
}

void TForm2::RunFlow(const std::function<FlowResult()>& flow, std::string_view doneText,
                     const std::string& failureCaption) {
  // The flow runs to its end inside this call; the buttons come back before any result box
  // appears.
  SetFlowRunning(true);
  const FlowResult result = flow();
  SetFlowRunning(false);
  switch (result.end) {
  case FlowResult::End::Done:
    // An empty done text means success is shown by no box.
    if (!doneText.empty())
      dialogs_.ShowMessage(BoxKind::Information, std::string(kInformationCaption),
                           std::string(doneText));
    break;
  case FlowResult::End::HostCheckFailed:
    break; // the host check has put its own texts in the main window
  case FlowResult::End::Failed:
    dialogs_.ShowMessage(BoxKind::Error, failureCaption, result.message);
    break;
  }
}

// ---- handlers ----

void TForm2::CheckBox1Click() {
  EnableStaticIpFields(CheckBox1.isChecked());
}

void TForm2::Image2Click() {
  // The key is read only when the SSID passed, so at most one refusal box appears per click.
  const auto ssid = DeviceText(Edit1, "The AP SSID");
  const auto key = ssid ? DeviceText(Edit2, "The AP key") : std::nullopt;
  if (!ssid || !key)
    return;
  TraceLength(*ssid);
  TraceLength(*key);
  // The last argument is true when Open is chosen. ap_ takes the checked value before the failure
  // test, so it holds what the check returned even when the check refused it.
  Checked<WirelessEntries> checked = CheckApSettings(ap_, *ssid, *key, RadioButton1.isChecked());
  ap_ = checked.value;
  // Whenever Open is not chosen, WPA/WPA2 ends up marked.
  if (!RadioButton1.isChecked())
    RadioButton2.setChecked(true);
  if (!checked.ok())
    return ShowFailure(*checked.failure);
  // The confirmation text is built from a copy, so ap_ keeps the real key and only the copy may be
  // starred.
  WirelessEntries shown = ap_;
  shown.key = Shown(ap_.key);
  // The host link is checked only after the operator said yes, so a refused confirmation never
  // touches the link.
  if (!Confirm(ApConfirmText(shown)) || !flows_.CheckHostLink())
    return;
  RunFlow([this] { return flows_.settings.WriteApSettings(ap_); }, kApWrittenText,
          "AP settings not written");
}

void TForm2::Image3Click() {
  const auto ssid = DeviceText(Edit3, "The station SSID");
  const auto key = ssid ? DeviceText(Edit4, "The station key") : std::nullopt;
  if (!ssid || !key)
    return;
  TraceLength(*ssid);
  TraceLength(*key);
  // Open maps to kKeyTypeOpen and WEP to kKeyTypeWep; any other choice is treated as WPA/WPA2.
  const std::uint8_t type = RadioButton3.isChecked()   ? kKeyTypeOpen
                            : RadioButton4.isChecked() ? kKeyTypeWep
                                                       : kKeyTypeWpa;
  Checked<WirelessEntries> checked = CheckStationSettings(station_, *ssid, *key, type);
  station_ = checked.value;
  if (!checked.ok())
    return ShowFailure(*checked.failure);
  WirelessEntries shown = station_;
  shown.key = Shown(station_.key);
  if (!Confirm(StationConfirmText(shown)) || !flows_.CheckHostLink())
    return;
  RunFlow([this] { return flows_.settings.WriteStationSettings(station_); }, kStationWrittenText,
          "Station settings not written");
}

void TForm2::Image10Click() {
  // With Static IP off, the button deletes the stored static address instead of writing one,
  // without reading the three fields.
  if (!CheckBox1.isChecked()) {
    if (!Confirm(std::string(kDeleteStaticIpConfirmText)) || !flows_.CheckHostLink())
      return;
    RunFlow([this] { return flows_.settings.DeleteStaticIpSettings(); }, kStaticIpDeletedText,
            "Static IP not deleted");
    return;
  }
  // The three fields go to the check as raw text; parsing and range checks happen there, and
  // staticIp_ keeps the returned value either way.
  Checked<StaticIpEntries> checked =
      CheckStaticIp(staticIp_, Edit8.text().toStdString(), Edit9.text().toStdString(),
                    Edit10.text().toStdString());
  staticIp_ = checked.value;
  if (!checked.ok())
    return ShowFailure(*checked.failure);
  if (!Confirm(StaticIpConfirmText(staticIp_)) || !flows_.CheckHostLink())
    return;
  if (CheckBox1.isChecked()) {
    RunFlow(
        [this] {
          return flows_.settings.WriteStaticIpSettings(staticIp_.ip, staticIp_.mask,
                                                       staticIp_.gateway);
        },
        kStaticIpWrittenText, "Static IP not written");
  } else {
    RunFlow([this] { return flows_.settings.DeleteStaticIpSettings(); }, kStaticIpDeletedText,
            "Static IP not deleted");
  }
}

void TForm2::Image4Click() {
  // The AP radio means access point mode; the Station radio gives false.
  const bool accessPoint = RadioButton6.isChecked();
  if (!Confirm(WifiModeConfirmText(accessPoint)))
    return;
  RunFlow([this, accessPoint] { return flows_.settings.WriteWifiMode(accessPoint); },
          std::string(kWifiModeWrittenText) + std::string(kRejoinNote), "Wi-Fi mode not written");
}

void TForm2::Image5Click() {
  const auto key = DeviceText(Edit6, "The web key");
  if (!key)
    return;
  TraceLength(*key);
  // webKey_ takes the checked value before the failure test, as the other writes do.
  Checked<std::string> checked = CheckWebKey(webKey_, *key);
  webKey_ = checked.value;
  if (!checked.ok())
    return ShowFailure(*checked.failure);
  // The key inside the confirmation text is starred unless Show keys is checked.
  if (!Confirm(WebKeyConfirmText(Shown(webKey_))) || !flows_.CheckHostLink())
    return;
  RunFlow([this] { return flows_.settings.WriteWebKey(webKey_); }, kWebKeyWrittenText,
          "Web key not written");
}

void TForm2::Image6Click() {
  const auto location = DeviceText(Edit5, "The location string");
  if (!location)
    return;
  TraceLength(*location);
  Checked<std::string> checked = CheckLocation(*location);
  if (!checked.ok())
    return ShowFailure(*checked.failure);
  // The checked text is copied into the flow's lambda, so the write uses exactly the confirmed
  // string.
  const std::string text = checked.value;
  if (!Confirm(LocationConfirmText(text)) || !flows_.CheckHostLink())
    return;
  RunFlow([this, text] { return flows_.settings.WriteLocation(text); }, kLocationWrittenText,
          "Location not written");
}

void TForm2::Image9Click() {
  // Port and timeout are passed as raw text; the check parses both and returns them as
  // ModbusSettings.
  Checked<ModbusSettings> checked =
      CheckModbusSettings(Edit7.text().toStdString(), Edit11.text().toStdString());
  if (!checked.ok())
    return ShowFailure(*checked.failure);
  const ModbusSettings settings = checked.value;
  if (!Confirm(ModbusConfirmText(settings)) || !flows_.CheckHostLink())
    return;
  RunFlow([this, settings] { return flows_.settings.WriteModbusSettings(settings); },
          kModbusWrittenText, "Modbus settings not written");
}

void TForm2::Image1Click() {
  if (!Confirm(std::string(kFirmwareConfirmText)) || !flows_.CheckHostLink())
    return;
  // No path means the file box was cancelled, and nothing is started.
  const std::optional<std::string> path = dialogs_.OpenFileName("bin|*.bin", "bin");
  if (!path)
    return;
  // Installed only for this flow's run, so Esc or closing can cancel the firmware update and
  // nothing else.
  cancelFlow_ = [this] { flows_.firmware.Cancel(); };
  // Read once the flow has ended, before its box: an image in place whose reboot went wrong is
  // no failed update.
  std::string failureCaption(kFirmwareFailText);
  // RunFlow takes the failure caption by const reference, so the change the lambda makes to
  // failureCaption is what RunFlow reads when it picks the box's caption.
  RunFlow(
      [this, &path, &failureCaption] {
        FlowResult result = flows_.firmware.UpdateFirmware(*path);
        // Nothing is waited on any more, so no line asks for Esc beside the box.
        Label15.clear();
        if (flows_.firmware.ImageVerified())
          failureCaption = "Reboot";
        return result;
      },
      kFirmwareRebootedText, failureCaption);
  // The cancel function is removed before any close, so a later Esc outside a flow reaches
  // QDialog::reject again.
  cancelFlow_ = nullptr;
  // std::exchange clears the flag and returns its old value. close() then meets flowRunning_ false
  // and closes normally.
  if (std::exchange(closeAfterFlow_, false))
    close();
}

void TForm2::Image7Click() {
  if (!Confirm(std::string(kResetConfirmText)))
    return;
  RunFlow([this] { return flows_.maintenance.ResetToDefault(); },
          std::string(kResetDoneText) + std::string(kRejoinNote), "Reset to default failed");
}

void TForm2::Image8Click() {
  if (!Confirm(std::string(kRebootConfirmText)))
    return;
  // Complete only once the logger answers again.
  RunFlow([this] { return flows_.maintenance.RebootDeviceAndWait(); }, kRebootDoneText, "Reboot");
}

} // namespace quillon

#include "setup_window/moc_tform2.cpp"
