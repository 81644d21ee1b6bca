/*
 * Builds the fixed-size main window from absolutely placed widgets and sends clicks and offset
 * edits to MainController. It redraws everything in Render whenever MainPresenter signals a
 * change, and each setter skips values that have not changed. The build steps run before
 * ConnectHandlers, so set-up values reach no handler. Render shows offsets with signals blocked,
 * so a displayed value is never sent back as an edit. Child dialogs open through Launch. When the
 * controller defers an opening, childWindowDue later calls LaunchDue. Activation is handled
 * outside the event that caused it, through a queued call.
 */
#include "main_window/tform1.h"

#include "main_window/main_controller.h"

#include "core/text.h"
#include "main_window/main_presenter.h"
#include "platform/device_text.h"
#include "platform/dialogs.h"
#include "platform/modal_host.h"
#include "platform/placement.h"
#include "platform/window_look.h"
#include "window_icons.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QMetaObject>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

namespace quillon {

namespace {

using look::Adopt;

// Where the time of the last reading shows, clear of the widest signal strength text.
constexpr int kLastReadingLeft = 110;

// Reading labels are right aligned: their right edge stays put as the text changes.
constexpr int kTemperatureRightEdge = 223;
constexpr int kReadingRightEdge = 222;

constexpr int kSpinEditWidth = 80;
constexpr int kSpinEditHeight = 22;
// Offsets other than the temperature one may take the full signed 16-bit range, -32768 to 32767.
// The temperature spin box is limited to plus or minus kTemperatureOffsetLimit.
constexpr int kOffsetMin = std::numeric_limits<std::int16_t>::min();
constexpr int kOffsetMax = std::numeric_limits<std::int16_t>::max();
constexpr int kTemperatureOffsetLimit = 127;

// The title defaults to empty, and the output and reading groups rely on that default.
void SetUpGroupBox(QGroupBox& box, QWidget& parent, const char* name, QRect place, QRgb colour,
                   const QString& title = {}) {
  Adopt(box, parent, name);
  box.setGeometry(place);
  box.setTitle(title);
  look::SetBackground(box, colour);
}

// A label that sizes itself to its text.
void SetUpLabel(QLabel& label, QWidget& parent, const char* name, QPoint place, const QString& text,
                const QFont& font, std::optional<QRgb> colour = {}) {
  Adopt(label, parent, name);
  // Plain text means device strings are never read as rich-text markup.
  label.setTextFormat(Qt::PlainText);
  label.setFont(font);
  if (colour)
    look::SetTextColour(label, QColor(*colour));
  label.move(place);
  label.setText(text);
  // The label is now sized to this text. Later changes must go through SetAutoSizeText or
  // SetRightAnchoredText to stay fitted.
  label.adjustSize();
}

// Unchanged text returns before setText, so a render that repeats the same text causes no resize.
void SetAutoSizeText(QLabel& label, const QString& text) {
  if (label.text() == text)
    return;
  label.setText(text);
  label.adjustSize();
}

// The position test also re-anchors a label whose text is unchanged but whose right edge has
// moved. For example, with right edge 222 and a new text 40 pixels wide, the label moves to x 182.
void SetRightAnchoredText(QLabel& label, const QString& text, int rightEdge) {
  if (label.text() != text || label.x() + label.width() != rightEdge) {
    label.setText(text);
    label.adjustSize();
    label.move(rightEdge - label.width(), label.y());
  }
}

// The label starts at x 0 with empty text. Writing "0" through SetRightAnchoredText then sizes it
// and moves its right edge onto rightEdge.
void SetUpReadingLabel(QLabel& label, QWidget& parent, const char* name, int rightEdge, int top) {
  SetUpLabel(label, parent, name, {0, top}, "", look::PixelFont(21, true), colour::Navy);
  label.setAlignment(Qt::AlignRight | Qt::AlignTop);
  SetRightAnchoredText(label, "0", rightEdge);
}

// The device and location lines have a fixed width; a location of up to 31 characters can be
// wider than the line at the full size, so the font steps down until the text fits.
constexpr int kLinePixels = 19;
constexpr int kLineMinPixels = 10;

// Changed text is measured against the label's contents width, and the font drops one pixel at a
// time from kLinePixels. The loop stops at the first size that fits, or at kLineMinPixels even if
// the text still overflows. The colour is set on every call, because the stale flag can change
// while the text stays the same.
void ShowLabelState(QLabel& label, const LabelState& state, bool stale = false) {
  const QString text = FromDeviceText(state.text);
  if (label.text() != text) {
    QFont font = look::PixelFont(kLinePixels, true);
    while (font.pixelSize() > kLineMinPixels &&
           QFontMetrics(font).horizontalAdvance(text) > label.contentsRect().width()) {
      font.setPixelSize(font.pixelSize() - 1);
    }
    label.setFont(font);
    label.setText(text);
  }
  look::SetTextColour(label, stale ? QColor(look::kGrayText) : look::Colour(state.colour));
}

// NoFocus keeps a click from taking keyboard focus from the address box or the spin boxes.
void SetUpFlatButton(QToolButton& button, QWidget& parent, const char* name, QRect place,
                     const QString& caption, const QString& hint, const QFont& font) {
  Adopt(button, parent, name);
  button.setGeometry(place);
  button.setText(caption);
  button.setToolTip(hint);
  button.setFont(font);
  button.setAutoRaise(true);
  button.setFocusPolicy(Qt::NoFocus);
}

// The button is a 24 pixel square holding a 22 pixel icon, which leaves one pixel on each side.
void SetUpPictureButton(QToolButton& button, QWidget& parent, const char* name, QPoint place,
                        const QIcon& picture, const QString& hint) {
  constexpr int kPictureSize = 24;
  Adopt(button, parent, name);
  button.setGeometry(place.x(), place.y(), kPictureSize, kPictureSize);
  button.setIcon(picture);
  button.setIconSize({kPictureSize - 2, kPictureSize - 2});
  button.setToolButtonStyle(Qt::ToolButtonIconOnly);
  button.setToolTip(hint);
  button.setAutoRaise(true);
  button.setFocusPolicy(Qt::NoFocus);
  button.setCursor(Qt::PointingHandCursor);
}

void SetUpSpinEdit(QSpinBox& spin, QWidget& parent, const char* name, QPoint place, int minimum,
                   int maximum) {
  Adopt(spin, parent, name);
  spin.setGeometry(place.x(), place.y(), kSpinEditWidth, kSpinEditHeight);
  spin.setFont(look::PixelFont(12, true));
  spin.setRange(minimum, maximum);
  // This runs before ConnectHandlers, so the initial zero reaches no handler.
  spin.setValue(0);
  // Every keystroke that gives a whole number in range counts as a change.
  spin.setKeyboardTracking(true);
}

// Shown values only; the signals are blocked so that showing an offset never sends it back.
void ShowOffset(QSpinBox& spin, int value) {
  // The value is clamped to the box's range first. For example, 200 in the temperature box, whose
  // limit is 127, shows as 127.
  const int shown = std::clamp(value, spin.minimum(), spin.maximum());
  if (spin.value() == shown)
    return; // keeps a half-typed text as it is
  // The blocker lifts when it goes out of scope, after setValue.
  const QSignalBlocker quiet(spin);
  spin.setValue(shown);
}

void SetEnabledIfChanged(QWidget& widget, bool enabled) {
  if (widget.isEnabled() != enabled)
    widget.setEnabled(enabled);
}

} // namespace

TForm1::TForm1(MainController& controller, MainPresenter& presenter, Dialogs& dialogs,
               ModalHost& modal, QDialog& form2, QDialog& form3, QDialog& form4, QWidget* parent)
    : QWidget(parent), controller_(controller), status_(presenter.Status()),
      dialogs_(dialogs), modal_(modal), form2_(form2), form3_(form3), form4_(form4) {
  setObjectName("Form1");
  setWindowTitle("Quillon Series V1.00(20220518)");
  // The window size is fixed, because every child is placed in absolute pixels.
  setFixedSize(kClientWidth, kClientHeight);
  setFont(look::PixelFont(11));
  look::SetBackground(*this, look::k3DLight);

  // ConnectHandlers has to come after the build steps, because it wires up widgets those steps
  // create.
  BuildStatusArea();
  BuildOutputArea();
  BuildReadingAreas();
  BuildStatusBars();
  ConnectHandlers();

  // The window is centred on the screen's available area. If there is no screen, it stays where it
  // was placed.
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  // Presenter changes redraw the whole window. Trace lines go to Memo1 one at a time.
  connect(&presenter, &MainPresenter::changed, this, &TForm1::Render);
  connect(&presenter, &MainPresenter::traced, this, &TForm1::AppendTrace);
  // The controller hears of the window before the first Render, so the first drawing shows
  // whatever state it set up then.
  controller_.OnMainWindowCreate();
  Render();
}

void TForm1::BuildStatusArea() {
  SetUpGroupBox(GroupBox3, *this, "GroupBox3", {0, 3, 402, 153}, look::k3DLight, "Status");
  GroupBox3.setFont(look::PixelFont(13, true));

  // Label4 and Label5 are the device and location lines, 350 pixels wide. ShowLabelState fits
  // their text into that width.
  const std::tuple<QLabel*, const char*, int> lineLabels[] = {{&Label4, "Label4", 17},
                                                              {&Label5, "Label5", 48}};
  for (auto [label, name, top] : lineLabels) {
    Adopt(*label, GroupBox3, name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(9, top, 350, 23);
    label->setFont(look::PixelFont(kLinePixels, true));
    // Opaque in the group's own colour, which is what an unfilled label shows anyway; a fill
    // would stand out against the style's tinted group interior.
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  look::SetTextColour(Label4, QColor(colour::Red));
  look::SetTextColour(Label5, QColor(colour::Navy));

  // Render replaces this text with the signal text and colour.
  SetUpLabel(Label12, GroupBox3, "Label12", {9, 77}, "RSSI:", look::PixelFont(11), colour::Purple);
  SetUpLabel(Label37, GroupBox3, "Label37", {kLastReadingLeft, 77}, "", look::PixelFont(11),
             colour::Red);
  // Label37 stays hidden until Render sees stale status.
  Label37.setHidden(true);
  SetUpLabel(Label6, GroupBox3, "Label6", {9, 100}, "Device  IP:", look::PixelFont(13));

  // Edit2 holds the typed address. SpeedButton5Click reads it, and Render overwrites it only when
  // the status address changes.
  Adopt(Edit2, GroupBox3, "Edit2");
  Edit2.setGeometry(76, 98, 104, 22);
  Edit2.setFont(look::PixelFont(12, true));

  SetUpFlatButton(SpeedButton5, GroupBox3, "SpeedButton5", {186, 98, 69, 22}, "Connect IP",
                  "Connect Static IP", look::PixelFont(12));

  SetUpPictureButton(Image1, GroupBox3, "Image1", {365, 19}, icons::Setup(), "Setup");
  SetUpPictureButton(Image3, GroupBox3, "Image3", {365, 55}, icons::FindMe(), "Find me");
  SetUpPictureButton(Image2, GroupBox3, "Image2", {365, 95}, icons::Refresh(), "Refresh");

  // In button text a single & marks a shortcut letter, so && shows one literal ampersand.
  SetUpFlatButton(SpeedButton1, GroupBox3, "SpeedButton1", {211, 126, 95, 24}, "Log && Chart",
                  "Show Log Chart", look::PixelFont(12));
  SetUpFlatButton(SpeedButton2, GroupBox3, "SpeedButton2", {312, 126, 77, 24}, "Function",
                  "Data Log Setting", look::PixelFont(12));
  // The two launcher buttons get 16 pixel glyphs, with the text beside them.
  const std::pair<QToolButton*, QIcon> launchers[] = {{&SpeedButton1, icons::Chart()},
                                                      {&SpeedButton2, icons::Function()}};
  for (const auto& [button, glyph] : launchers) {
    button->setIcon(glyph);
    button->setIconSize({16, 16});
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  // Render enables this button from functionEnabled.
  SpeedButton2.setEnabled(false);
  // Left of the launchers, where the row is free.
  SetUpFlatButton(SpeedButton8, GroupBox3, "SpeedButton8", {128, 126, 78, 24}, "Archive",
                  "Open the log archive: every record synced from the loggers, charted, with "
                  "statistics and reports",
                  look::PixelFont(12));
  SetUpFlatButton(SpeedButton9, GroupBox3, "SpeedButton9", {64, 126, 60, 24}, "Site",
                  "Open the site: every logger in the archive with its state, latest reading "
                  "and open alarms",
                  look::PixelFont(12));
}

void TForm1::BuildOutputArea() {
  SetUpGroupBox(GroupBox6, *this, "GroupBox6", {0, 158, 401, 44}, look::kScrollBar);
  SetUpLabel(Label7, GroupBox6, "Label7", {16, 13}, "DO", look::PixelFont(16, true));

  // The 7 pixel lamp strip covers y 11 to 17 and the switch below it starts at y 16, so the two
  // overlap.
  Adopt(Shape1, GroupBox6, "Shape1");
  Shape1.setGeometry(120, 11, 60, 7);
  SetUpFlatButton(SpeedButton4, GroupBox6, "SpeedButton4", {119, 16, 62, 20}, "DO0 Off", "DO0",
                  look::PixelFont(11));
  Adopt(Shape2, GroupBox6, "Shape2");
  Shape2.setGeometry(259, 11, 60, 7);
  SetUpFlatButton(SpeedButton7, GroupBox6, "SpeedButton7", {258, 16, 62, 20}, "DO1 Off", "DO1",
                  look::PixelFont(11));
  // The switch buttons were added after their lamps and would stack above them. raise puts each
  // lamp back on top.
  for (Shape* lamp : {&Shape1, &Shape2}) {
    lamp->SetColours(QColor(look::kMenu), QColor(look::k3DLight));
    lamp->raise(); // the lamp sits on the switch's top edge
  }
  // Render enables both switches from outputsEnabled.
  SpeedButton4.setEnabled(false);
  SpeedButton7.setEnabled(false);
}

void TForm1::BuildReadingAreas() {
  const QFont caption = look::PixelFont(16, true);
  const QFont unit = look::PixelFont(13, true);

  SetUpGroupBox(GroupBox1, *this, "GroupBox1", {0, 201, 403, 91}, look::k3DLight);
  SetUpLabel(Label27, GroupBox1, "Label27", {16, 36}, "Tempreature", caption);
  // Both temperature readings share kTemperatureRightEdge, which is one pixel right of the other
  // rows' edge.
  SetUpReadingLabel(Label28, GroupBox1, "Label28", kTemperatureRightEdge, 18);
  SetUpLabel(Label22, GroupBox1, "Label22", {234, 24}, QString::fromUtf8("\u2103"), unit,
             look::kGrayText);
  SetUpReadingLabel(Label29, GroupBox1, "Label29", kTemperatureRightEdge, 53);
  SetUpLabel(Label23, GroupBox1, "Label23", {234, 60}, QString::fromUtf8("\u2109"), unit,
             look::kGrayText);
  SetUpLabel(Label3, GroupBox1, "Label3", {297, 11}, "Offset", look::PixelFont(11, true));
  SetUpLabel(Label36, GroupBox1, "Label36", {336, 13}, "x 0.1", look::PixelFont(9), colour::Red);
  // The other three offset boxes take the full int16 range.
  SetUpSpinEdit(SpinEdit1, GroupBox1, "SpinEdit1", {299, 25}, -kTemperatureOffsetLimit,
                kTemperatureOffsetLimit);
  SetUpSpinEdit(SpinEdit2, GroupBox1, "SpinEdit2", {298, 55}, kOffsetMin, kOffsetMax);
  // SpinEdit2 is hidden and disabled, but Render still feeds it offsets[1] and it stays wired to
  // offset slot 1.
  SpinEdit2.setEnabled(false);
  SpinEdit2.setVisible(false);

  SetUpGroupBox(GroupBox4, *this, "GroupBox4", {0, 290, 401, 70}, look::kScrollBar);
  SetUpLabel(Label1, GroupBox4, "Label1", {15, 27}, "Humidity", look::PixelFont(21, true));
  SetUpReadingLabel(Label30, GroupBox4, "Label30", kReadingRightEdge, 22);
  SetUpLabel(Label24, GroupBox4, "Label24", {233, 29}, "%RH", unit, look::kGrayText);
  SetUpSpinEdit(SpinEdit3, GroupBox4, "SpinEdit3", {298, 22}, kOffsetMin, kOffsetMax);

  SetUpGroupBox(GroupBox5, *this, "GroupBox5", {0, 357, 402, 70}, look::k3DLight);
  SetUpLabel(Label10, GroupBox5, "Label10", {15, 27}, "Dew Point", caption);
  SetUpReadingLabel(Label9, GroupBox5, "Label9", kReadingRightEdge, 24);
  // The dew point starts as "0.0", replacing the "0" that SetUpReadingLabel wrote.
  SetRightAnchoredText(Label9, "0.0", kReadingRightEdge);
  SetUpLabel(Label8, GroupBox5, "Label8", {233, 29}, QString::fromUtf8("\u2103"), unit,
             look::kGrayText);

  SetUpGroupBox(GroupBox2, *this, "GroupBox2", {0, 427, 402, 70}, look::kScrollBar);
  SetUpLabel(Label2, GroupBox2, "Label2", {15, 27}, "Luminance", caption);
  SetUpReadingLabel(Label31, GroupBox2, "Label31", kReadingRightEdge, 24);
  SetUpLabel(Label25, GroupBox2, "Label25", {233, 29}, "lux", unit, look::kGrayText);
  SetUpSpinEdit(SpinEdit4, GroupBox2, "SpinEdit4", {298, 23}, kOffsetMin, kOffsetMax);
}

void TForm1::BuildStatusBars() {
  // The three bars stack at 19 pixel steps from y 497. StatusBar3's first panel is 210 pixels wide
  // and the others' are 280.
  const struct {
    StatusBar& bar;
    const char* name;
    int top;
    int firstPanelWidth;
  } bars[] = {{StatusBar3, "StatusBar3", 497, 210},
              {StatusBar2, "StatusBar2", 516, 280},
              {StatusBar1, "StatusBar1", 535, 280}};
  for (const auto& entry : bars) {
    Adopt(entry.bar, *this, entry.name);
    entry.bar.SetFirstPanelWidth(entry.firstPanelWidth);
    entry.bar.setGeometry(0, entry.top, kClientWidth, 19);
    entry.bar.setFont(look::PixelFont(11));
  }

  // Memo1 stays hidden, yet AppendTrace keeps filling it. It is read-only, does not wrap, and
  // always shows both scroll bars.
  Adopt(Memo1, *this, "Memo1");
  Memo1.setGeometry(0, 503, 402, 121);
  Memo1.setReadOnly(true);
  Memo1.setFrameStyle(QFrame::NoFrame);
  Memo1.setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Bounded like the trace it mirrors, so a long run does not grow it without end.
  Memo1.setMaximumBlockCount(static_cast<int>(MainStatus::kTraceKeep));
  QPalette white = Memo1.palette();
  white.setColor(QPalette::Base, QColor(look::kWindow));
  Memo1.setPalette(white);
  Memo1.setVisible(false);
}

void TForm1::ConnectHandlers() {
  connect(&Image2, &QToolButton::clicked, this, [this] { Image2Click(); });
  connect(&Image1, &QToolButton::clicked, this, [this] { Image1Click(); });
  connect(&Image3, &QToolButton::clicked, this, [this] { Image3Click(); });
  connect(&SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(&SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  // The archive and site buttons only emit signals. The controller is not involved.
  connect(&SpeedButton8, &QToolButton::clicked, this, [this] { emit archiveRequested(); });
  connect(&SpeedButton9, &QToolButton::clicked, this, [this] { emit siteRequested(); });
  connect(&SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
  connect(&SpeedButton7, &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
  connect(&SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });

  // Slot numbers index the offsets: slot i is the box that Render fills from offsets[i].
  const std::pair<QSpinBox*, int> spinEdits[] = {
      {&SpinEdit1, 0}, {&SpinEdit2, 1}, {&SpinEdit3, 2}, {&SpinEdit4, 3}};
  for (auto [spin, slot] : spinEdits) {
    // The init-capture copies slot because a lambda cannot capture a structured binding before
    // C++20.
    connect(spin, &QSpinBox::valueChanged, this,
            [this, slot = slot](int value) { SpinEditChange(slot, value); });
  }

  // Openings that BeginChildWindow put off arrive here once the controller allows them.
  connect(&controller_, &MainController::childWindowDue, this, &TForm1::LaunchDue);
  // Closing any of the three child dialogs tells the controller, whatever the dialog's result.
  for (QDialog* child : {&form2_, &form3_, &form4_}) {
    connect(child, &QDialog::finished, this, [this] { controller_.OnChildWindowClose(); });
  }
}

// The whole window is redrawn from status_ on every change. Each helper skips unchanged values, so
// repeated signals cost little.
void TForm1::Render() {
  const MainStatus& s = status_;

  StatusBar1.SetPanelText(0, FromDeviceText(s.identity));
  StatusBar1.SetPanelText(1, FromDeviceText(s.address));
  StatusBar2.SetPanelText(0, FromDeviceText(s.result));
  StatusBar2.SetPanelText(1, FromDeviceText(s.firmware));
  StatusBar3.SetPanelText(0, FromDeviceText(s.clock));
  StatusBar3.SetPanelText(1, FromDeviceText(s.logState));

  // Stale values are the logger's last ones: greyed like the window's other passive texts. A red
  // line in Label4 is a message about the link now and keeps its colour. The panels of the
  // logger's identity, firmware, clock and log state are its last values too.
  const QColor grey(look::kGrayText);
  const QColor text = palette().color(QPalette::WindowText);
  // StatusBar1's address panel and StatusBar2's result panel are left out of the greying.
  for (QLabel* panel :
       {&StatusBar1.Panel(0), &StatusBar2.Panel(1), &StatusBar3.Panel(0), &StatusBar3.Panel(1)})
    look::SetTextColour(*panel, s.stale ? grey : text);
  ShowLabelState(Label4, s.model, s.stale && s.model.colour != colour::Red);
  ShowLabelState(Label5, s.location, s.stale);
  SetAutoSizeText(Label12, FromDeviceText(s.signal.text));
  look::SetTextColour(Label12, s.stale ? grey : look::Colour(s.signal.colour));
  // Label37's text stays up to date even while the label is hidden.
  SetAutoSizeText(Label37, FromDeviceText(s.lastReading));
  // Label37 is visible only while the status is stale, and it is toggled only when its visibility
  // has to change.
  if (Label37.isHidden() == s.stale)
    Label37.setHidden(!s.stale);

  const std::pair<Shape*, QToolButton*> outputs[] = {{&Shape1, &SpeedButton4},
                                                     {&Shape2, &SpeedButton7}};
  // Output i reads outputOn[i] and outputCaption[i]. An on lamp uses LampOn for both fill and
  // outline. An off lamp has separate fill and outline colours.
  for (std::size_t output = 0; output < 2; ++output) {
    auto [lamp, button] = outputs[output];
    if (s.outputOn[output]) {
      lamp->SetColours(look::Colour(colour::LampOn), look::Colour(colour::LampOn));
    } else {
      lamp->SetColours(look::Colour(colour::LampOffBrush), look::Colour(colour::LampOffPen));
    }
    const QString caption = FromDeviceText(s.outputCaption[output]);
    if (button->text() != caption)
      button->setText(caption);
  }

  // Readings turn grey while stale and return to navy otherwise.
  for (QLabel* reading : {&Label28, &Label29, &Label30, &Label9, &Label31})
    look::SetTextColour(*reading, s.stale ? grey : QColor(colour::Navy));
  SetRightAnchoredText(Label28, FromDeviceText(s.temperatureC), kTemperatureRightEdge);
  SetRightAnchoredText(Label29, FromDeviceText(s.temperatureF), kTemperatureRightEdge);
  SetRightAnchoredText(Label30, FromDeviceText(s.humidity), kReadingRightEdge);
  SetRightAnchoredText(Label9, FromDeviceText(s.dewPoint), kReadingRightEdge);
  SetRightAnchoredText(Label31, FromDeviceText(s.illuminance), kReadingRightEdge);

  // ShowOffset blocks signals, so these writes never reach SpinEditChange.
  ShowOffset(SpinEdit1, s.offsets[0]);
  ShowOffset(SpinEdit2, s.offsets[1]);
  ShowOffset(SpinEdit3, s.offsets[2]);
  ShowOffset(SpinEdit4, s.offsets[3]);

  SetEnabledIfChanged(SpeedButton2, s.functionEnabled);
  SetEnabledIfChanged(SpeedButton4, s.outputsEnabled);
  SetEnabledIfChanged(SpeedButton7, s.outputsEnabled);
  // The illuminance caption, value and unit labels share one enabled state.
  for (QLabel* label : {&Label2, &Label31, &Label25}) {
    SetEnabledIfChanged(*label, s.illuminanceRowEnabled);
  }
  SetEnabledIfChanged(SpinEdit4, s.illuminanceOffsetEnabled);

  // The address box keeps what the operator typed until the link sets a new address.
  if (shownAddressEdit_ != s.addressEdit) {
    Edit2.setText(FromDeviceText(s.addressEdit));
    shownAddressEdit_ = s.addressEdit;
  }
}

void TForm1::AppendTrace(const std::string& line) {
  // Once the memo reaches its block limit, the oldest lines are dropped from the top.
  Memo1.appendPlainText(FromDeviceText(line));
}

bool TForm1::event(QEvent* event) {
  // The base handler runs first. Activation is then only queued, so this event completes before
  // FormActivate runs.
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::WindowActivate)
    QueueFormActivate();
  return handled;
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Some platforms never activate a window (offscreen, X11 without a window manager); there the
  // first showing counts as the first activation.
  if (!activationSeen_)
    QueueFormActivate();
}

void TForm1::QueueFormActivate() {
  // Run from the event loop, not inside the event: the warning box runs a loop of its own.
  QMetaObject::invokeMethod(
      this, [this] { FormActivate(); }, Qt::QueuedConnection);
}

// activationSeen_ stops showEvent from queueing again, but every WindowActivate still reaches
// FormActivate. A false from OnMainWindowActivate raises the warning box.
void TForm1::FormActivate() {
  activationSeen_ = true;
  if (!controller_.OnMainWindowActivate()) {
    dialogs_.ShowMessage(BoxKind::Warning, "Device not found",
                         "Please check device whether in AP mode!");
  }
}

void TForm1::Image2Click() {
  controller_.Refresh();
}

void TForm1::Image1Click() {
  Launch(ChildWindow::Setup);
}

void TForm1::Image3Click() {
  controller_.FindMe();
}

void TForm1::SpeedButton1Click() {
  Launch(ChildWindow::LogChart);
}

void TForm1::SpeedButton2Click() {
  Launch(ChildWindow::DataLogger);
}

void TForm1::Launch(ChildWindow window) {
  // A false here means the controller has deferred the opening. LaunchDue calls Launch again
  // later.
  if (!controller_.BeginChildWindow(window))
    return; // opened when the supervision step has ended (childWindowDue)
  // Setup and DataLogger are centred over the main window. LogChart keeps its own position.
  switch (window) {
  case ChildWindow::Setup:
    return ShowChildWindow(form2_, true);
  case ChildWindow::DataLogger:
    return ShowChildWindow(form3_, true);
  case ChildWindow::LogChart:
    return ShowChildWindow(form4_, false);
  }
}

void TForm1::LaunchDue(ChildWindow window) {
  // Only what its launcher would still allow: the step may have lost the logger.
  const QAbstractButton& launcher = window == ChildWindow::Setup        ? Image1
                                    : window == ChildWindow::DataLogger ? SpeedButton2
                                                                        : SpeedButton1;
  if (launcher.isEnabled() && isVisible())
    Launch(window);
}

void TForm1::SpeedButton4Click() {
  controller_.ToggleOutput(0);
}

void TForm1::SpeedButton7Click() {
  controller_.ToggleOutput(1);
}

void TForm1::SpeedButton5Click() {
  // The typed text goes to the controller as device text. A returned message is Latin-1 and is
  // converted before the error box shows it.
  if (auto message = controller_.ApplyTypedAddress(ToDeviceText(Edit2.text()))) {
    dialogs_.ShowMessage(BoxKind::Error, "Quillon", Latin1ToUtf8(*message));
  }
}

void TForm1::SpinEditChange(int slot, int value) {
  controller_.SetOffset(slot, value);
}

void TForm1::ShowChildWindow(QDialog& window, bool centreOverMain) {
  // Only a window that is not yet visible is centred, so an open one does not jump.
  if (centreOverMain && !window.isVisible()) {
    window.move(frameGeometry().center() - window.rect().center());
  }
  modal_.ShowModal(window);
}

} // namespace quillon

#include "main_window/moc_tform1.cpp"
