/*
 * Builds the modal data logger window from fixed-position widgets, fills it from the controller,
 * and sends the operator's entries back to it. Small helpers place and style each control and
 * convert between the view's dates, times and codes and the widgets' values. Showing the window
 * asks the controller to load; its loaded signal refills the log, rule and display groups. Each
 * Apply button gathers one group into an entry and passes it to the controller, whose reported
 * signal sets the result line and may open a message box. The service buttons sit on a panel that
 * stays hidden.
 */
#include "data_logger_window/tform3.h"

#include "platform/dialogs.h"
#include "platform/placement.h"
#include "platform/window_look.h"

#include <QPalette>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStyle>

#include <initializer_list>
#include <utility>

namespace quillon {

namespace {

using look::k3DLight;
using look::kBtnFace;
using look::kGradientInactiveCaption;
using look::kGreen;
using look::kInactiveCaption;
using look::kMaroon;
using look::kRed;
using look::kScrollBar;
using look::Adopt;
using look::Place;

QFont Font(int pixels, bool bold = false, bool italic = false) {
  return look::PixelFont(pixels, bold, italic);
}

void Paint(QWidget& widget, QRgb background) {
  look::SetBackground(widget, background);
}

// Only the Active and Inactive groups are set, so the text keeps its colour whether or not the
// window has focus. The Disabled group is left to the style, so the display check boxes, which
// start disabled, draw in the style's disabled colour until enabled.
void Ink(QWidget& widget, QRgb colour) {
  QPalette palette = widget.palette();
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, QColor(colour));
    palette.setColor(group, QPalette::ButtonText, QColor(colour));
  }
  widget.setPalette(palette);
}

// The title font is 15 pixels, bold and italic, and the background colour applies to the whole
// box.
void Group(QGroupBox& box, QWidget& parent, const char* name, QRect geometry, const char* title,
           QRgb background) {
  Place(box, parent, name, geometry);
  box.setTitle(title);
  box.setFont(Font(15, true, true));
  Paint(box, background);
}

// A self-sizing text at its place.
void Caption(QWidget& widget, QWidget& parent, const char* name, QPoint at, const char* text,
             QFont font) {
  // The font and text must be set before adjustSize so that the size fits them. A widget that is
  // neither a label nor a button gets only the font and the size.
  Adopt(widget, parent, name);
  widget.setFont(font);
  if (auto* label = qobject_cast<QLabel*>(&widget))
    label->setText(QString::fromUtf8(text));
  else if (auto* button = qobject_cast<QAbstractButton*>(&widget))
    button->setText(QString::fromUtf8(text));
  widget.adjustSize();
  widget.move(at);
}

// A flat (auto-raised) tool button with the style's apply icon beside the bold text.
void ApplyButton(QToolButton& button, QWidget& parent, const char* name, QRect geometry) {
  Place(button, parent, name, geometry);
  button.setText("Apply");
  button.setFont(Font(13, true));
  button.setIcon(button.style()->standardIcon(QStyle::SP_DialogApplyButton));
  button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button.setAutoRaise(true);
}

void ScheduleDate(ScheduleDateEdit& edit, QWidget& parent, const char* name, QRect geometry) {
  Place(edit, parent, name, geometry);
  edit.setFont(Font(11));
}

// Each 9 requires a digit and '_' is the blank shown for an unfilled position, so an empty edit
// displays "__:__:__" while text() holds no digit.
void ScheduleTime(QLineEdit& edit, QWidget& parent, const char* name, QRect geometry) {
  Place(edit, parent, name, geometry);
  edit.setFont(Font(11));
  edit.setInputMask("99:99:99;_");
}

void Limit(QLineEdit& edit, QWidget& parent, const char* name, QRect geometry) {
  Place(edit, parent, name, geometry);
  edit.setFont(Font(12));
  // A placeholder until the controller's loaded signal writes the reported limit.
  edit.setText("10.0");
}

void Choice(QComboBox& box, QWidget& parent, const char* name, QRect geometry) {
  Place(box, parent, name, geometry);
  box.setFont(Font(12));
}

// An absent date becomes the edit's NoDate sentinel, which FromQDate turns back into nothing, so
// an unset date round-trips unchanged.
QDate ToQDate(const std::optional<CalendarDate>& date) {
  return date ? QDate(date->year, date->month, date->day) : ScheduleDateEdit::NoDate();
}

// An invalid date is treated like the sentinel, so the controller never receives one.
std::optional<CalendarDate> FromQDate(const QDate& date) {
  if (date == ScheduleDateEdit::NoDate() || !date.isValid())
    return std::nullopt;
  return CalendarDate{date.year(), date.month(), date.day()};
}

// Zero-padded to two digits per field, e.g. 9, 5, 7 gives "09:05:07". An absent time gives empty
// text, which the masked edit shows as blanks.
QString TimeText(const std::optional<ClockTime>& time) {
  if (!time)
    return {};
  return QString::asprintf("%02d:%02d:%02d", time->hour, time->minute, time->second);
}

// Nothing when the edit was filled empty (the logger reported no time of day) and left alone:
// the reported value goes back. A cleared or half-typed edit goes to the rules as shown, blanks
// included, and is refused there.
std::optional<std::string> EnteredTime(const QLineEdit& edit) {
  // setText from FillLogGroup leaves isModified false, so a time that was filled empty and never
  // touched is still read as absent.
  if (!edit.isModified() && !edit.text().contains(QRegularExpression("[0-9]")))
    return std::nullopt;
  return edit.displayText().toStdString();
}

// Each item's code equals its index here, and FillSources stores that code as the item data.
constexpr const char* kSourceItems[] = {"0: Disable",      "1: Temperature ℃", "2: Temperature ℉",
                                        "3: Humidity %RH", "4: Dew Point ℃",   "5: Luminance lux"};

// The sources of this model, and the reported one when it is not among them, shown as it is.
void FillSources(QComboBox& box, std::uint8_t sourceCount, std::uint8_t source) {
  box.clear();
  // For example, a count of 4 and a reported source of 5 gives items 0 to 3 plus "5: Luminance
  // lux". A reported 9 gives "9: Unknown". findData then selects the reported item in either case.
  for (std::uint8_t code = 0; code < sourceCount; ++code)
    box.addItem(QString::fromUtf8(kSourceItems[code]), code);
  if (source >= sourceCount) {
    const QString text = source < std::size(kSourceItems) ? QString::fromUtf8(kSourceItems[source])
                                                          : QString("%1: Unknown").arg(source);
    box.addItem(text, source);
  }
  box.setCurrentIndex(box.findData(source));
}

void FillModes(QComboBox& box, bool momentary) {
  // The two items are added once and are never rebuilt. Their index doubles as the momentary flag,
  // and EnteredRule reads it back the same way.
  if (box.count() == 0) {
    box.addItem("0: Latch");
    box.addItem("1: Momentary");
  }
  box.setCurrentIndex(momentary ? 1 : 0);
}

// A reported value missing from kSlideSeconds is appended after the standard items, so it stays
// selectable and goes back unchanged on Apply.
void FillSlides(QComboBox& box, std::uint8_t slideSeconds) {
  box.clear();
  for (std::uint8_t seconds : kSlideSeconds)
    box.addItem(QString("%1 Sec").arg(seconds), seconds);
  if (box.findData(slideSeconds) < 0)
    box.addItem(QString("%1 Sec").arg(slideSeconds), slideSeconds);
  box.setCurrentIndex(box.findData(slideSeconds));
}

// The source comes from the item data, not the index, so an appended out-of-range source keeps its
// own code. The limits go as raw text for the controller to check.
RuleEntry EnteredRule(const QComboBox& source, const QComboBox& mode, const QLineEdit& lower,
                      const QLineEdit& upper) {
  return {static_cast<std::uint8_t>(source.currentData().toUInt()), mode.currentIndex() == 1,
          lower.text().toStdString(), upper.text().toStdString()};
}

} // namespace

// The groups are built before ConnectHandlers, so no signal can reach a widget that has not been
// placed yet.
TForm3::TForm3(DataLoggerController& controller, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), controller_(controller), dialogs_(dialogs) {
  setObjectName("Form3");
  setWindowTitle("Data Logger & Function");
  setModal(true);
  setFixedSize(kClientWidth, kClientHeight);
  setFont(Font(11));
  Paint(*this, kBtnFace);

  BuildLogGroup();
  BuildRuleGroup();
  BuildDisplayGroup();
  BuildServicePanel();

  // The result line spans the width with a one-pixel margin on each side, just below the layout
  // area.
  Place(ResultLine, *this, "ResultLine",
        QRect(1, kLayoutHeight + 1, kClientWidth - 2, kResultLineHeight));
  ResultLine.setFrameShape(QFrame::Panel);
  ResultLine.setFrameShadow(QFrame::Sunken);
  ResultLine.setFont(Font(12));
  ResultLine.setIndent(4);

  ConnectHandlers();
}

// Record mode and full action use separate group boxes, so each pair of radio buttons is exclusive
// within its own box only. The defaults are Free Run, Over Write and a 5 s interval until the
// device's values load.
void TForm3::BuildLogGroup() {
  Group(GroupBox1, *this, "GroupBox1", {2, 2, 493, 196}, "Data Logger config ", kScrollBar);
  Caption(CheckBox1, GroupBox1, "CheckBox1", {16, 24}, "Enable Data Log", Font(12, true));

  Group(GroupBox7, GroupBox1, "GroupBox7", {0, 47, 225, 50}, "Record Mode ", kScrollBar);
  Caption(RadioButton3, GroupBox7, "RadioButton3", {32, 22}, "Free Run", Font(11));
  Caption(RadioButton4, GroupBox7, "RadioButton4", {147, 22}, "Schedule", Font(11));
  RadioButton3.setChecked(true);

  Group(GroupBox2, GroupBox1, "GroupBox2", {0, 96, 225, 50}, "Record full action ", k3DLight);
  Caption(RadioButton1, GroupBox2, "RadioButton1", {32, 23}, "Over Write ", Font(11));
  Caption(RadioButton2, GroupBox2, "RadioButton2", {147, 23}, "Stop ", Font(11));
  RadioButton1.setChecked(true);

  Group(GroupBox5, GroupBox1, "GroupBox5", {0, 146, 225, 50}, "Sampling Interval ", kScrollBar);
  Choice(ComboBox1, GroupBox5, "ComboBox1", {55, 22, 89, 22});
  // Typed text is never added as an item. ApplyLogConfig receives currentText as typed, and the
  // controller reads the interval from it.
  ComboBox1.setEditable(true);
  ComboBox1.setInsertPolicy(QComboBox::NoInsert);
  // Completing from the items would turn a typed "12" into "12 Hr" or "1 h" into "1 hr": what
  // the operator typed is what gets read.
  ComboBox1.setCompleter(nullptr);
  ComboBox1.addItems({"5 Sec", "10 Sec", "15 Sec", "30 Sec", "1 Min", "5 Min", "10 Min", "15 Min",
                      "30 Min", "1 Hr", "12 Hr", "24 Hr"});
  ComboBox1.setCurrentText("5 Sec");

  Group(GroupBox3, GroupBox1, "GroupBox3", {223, 47, 270, 50}, "Schedule Start Date Time ",
        kScrollBar);
  ScheduleDate(JvDateEdit1, GroupBox3, "JvDateEdit1", {8, 25, 120, 22});
  ScheduleTime(JvTimeEdit1, GroupBox3, "JvTimeEdit1", {141, 25, 121, 22});
  Group(GroupBox4, GroupBox1, "GroupBox4", {223, 96, 270, 50}, "Schedule End Date Time ", k3DLight);
  ScheduleDate(JvDateEdit2, GroupBox4, "JvDateEdit2", {8, 25, 120, 22});
  ScheduleTime(JvTimeEdit2, GroupBox4, "JvTimeEdit2", {141, 25, 121, 22});

  ApplyButton(SpeedButton10, GroupBox1, "SpeedButton10", {407, 157, 80, 31});
}

void TForm3::BuildRuleGroup() {
  Group(GroupBox8, *this, "GroupBox8", {1, 200, 493, 293}, "Digital Output Control ",
        kInactiveCaption);
  Ink(GroupBox8, 0x000000);

  const QFont labelFont = Font(12, true);
  Group(GroupBox6, GroupBox8, "GroupBox6", {1, 35, 492, 121}, "DO0", kInactiveCaption);
  Caption(Label3, GroupBox6, "Label3", {10, 28}, "Trigger Source: ", labelFont);
  Choice(ComboBox2, GroupBox6, "ComboBox2", {113, 25, 127, 22});
  Caption(Label7, GroupBox6, "Label7", {266, 29}, "Output Mode: ", labelFont);
  Choice(ComboBox3, GroupBox6, "ComboBox3", {363, 25, 110, 22});
  Group(GroupBox9, GroupBox6, "GroupBox9", {1, 55, 492, 65}, "Active Range ", kInactiveCaption);
  Caption(Label9, GroupBox9, "Label9", {18, 26}, "Lower Limit: ", labelFont);
  Ink(Label9, kGreen);
  Limit(Edit3, GroupBox9, "Edit3", {113, 21, 89, 22});
  Caption(Label12, GroupBox9, "Label12", {273, 24}, "Upper Limit: ", labelFont);
  Ink(Label12, kRed);
  Limit(Edit4, GroupBox9, "Edit4", {363, 21, 89, 22});

  Group(GroupBox10, GroupBox8, "GroupBox10", {2, 139, 492, 113}, "DO1", kGradientInactiveCaption);
  Caption(Label5, GroupBox10, "Label5", {10, 28}, "Trigger Source: ", labelFont);
  Choice(ComboBox4, GroupBox10, "ComboBox4", {113, 25, 127, 22});
  Caption(Label13, GroupBox10, "Label13", {265, 28}, "Output Mode: ", labelFont);
  Choice(ComboBox5, GroupBox10, "ComboBox5", {363, 25, 110, 22});
  Group(GroupBox11, GroupBox10, "GroupBox11", {0, 58, 492, 52}, "Active Range ",
        kGradientInactiveCaption);
  Caption(Label14, GroupBox11, "Label14", {18, 26}, "Lower Limit: ", labelFont);
  Ink(Label14, kGreen);
  Limit(Edit6, GroupBox11, "Edit6", {113, 21, 89, 22});
  Caption(Label15, GroupBox11, "Label15", {273, 24}, "Upper Limit: ", labelFont);
  Ink(Label15, kRed);
  Limit(Edit5, GroupBox11, "Edit5", {363, 21, 89, 22});

  // These placeholders (six sources, source 0, Latch) stand until the loaded view rebuilds the
  // lists for the actual model.
  for (QComboBox* box : {&ComboBox2, &ComboBox4})
    FillSources(*box, 6, 0);
  for (QComboBox* box : {&ComboBox3, &ComboBox5})
    FillModes(*box, false);

  ApplyButton(SpeedButton9, GroupBox8, "SpeedButton9", {407, 258, 80, 31});
}

// Every control in the display group starts disabled. FillDisplayGroup enables them only when the
// loaded view reports display control.
void TForm3::BuildDisplayGroup() {
  Group(GroupBox12, *this, "GroupBox12", {1, 495, 493, 79}, "LCD Display Control ", kScrollBar);
  const std::pair<QCheckBox*, std::pair<const char*, QRect>> boxes[] = {
      {&CheckBox2, {"CheckBox2", {9, 27, 129, 17}}},
      {&CheckBox3, {"CheckBox3", {9, 50, 129, 17}}},
      {&CheckBox4, {"CheckBox4", {151, 27, 90, 17}}},
      {&CheckBox5, {"CheckBox5", {151, 50, 90, 17}}},
      {&CheckBox6, {"CheckBox6", {246, 27, 65, 17}}},
      {&CheckBox7, {"CheckBox7", {246, 50, 65, 17}}},
  };
  const char* captions[] = {"Tempreature ℃", "Tempreature ℉", "Humidity",
                            "Dew Point",     "Date",          "Time"};
  // i indexes captions in step with boxes, so the two arrays must stay in the same order.
  int i = 0;
  for (const auto& [box, place] : boxes) {
    Place(*box, GroupBox12, place.first, place.second);
    box->setText(QString::fromUtf8(captions[i++]));
    box->setFont(Font(13, true));
    Ink(*box, kMaroon);
    box->setEnabled(false);
  }
  Caption(Label16, GroupBox12, "Label16", {315, 26}, "Slide Interval ", Font(12, true));
  Choice(ComboBox6, GroupBox12, "ComboBox6", {321, 46, 68, 22});
  // A placeholder selection of 2 s until the device's value arrives.
  FillSlides(ComboBox6, 2);
  ComboBox6.setEnabled(false);
  ApplyButton(SpeedButton11, GroupBox12, "SpeedButton11", {406, 40, 80, 31});
  SpeedButton11.setEnabled(false);
}

void TForm3::BuildServicePanel() {
  // Service items for the maker's bench: the panel lies outside the window and stays hidden.
  Place(Panel1, *this, "Panel1", {507, 8, 129, 396});
  Panel1.setFrameShape(QFrame::Panel);
  Panel1.setFrameShadow(QFrame::Raised);
  const std::pair<QToolButton*, std::pair<const char*, std::pair<QRect, const char*>>> buttons[] = {
      {&SpeedButton1, {"SpeedButton1", {{40, 2, 65, 28}, "Erase"}}},
      {&SpeedButton2, {"SpeedButton2", {{40, 36, 65, 26}, "Start"}}},
      {&SpeedButton3, {"SpeedButton3", {{40, 68, 65, 30}, "StopDisp"}}},
      {&SpeedButton4, {"SpeedButton4", {{40, 104, 65, 30}, "Dump Page"}}},
      {&SpeedButton6, {"SpeedButton6", {{24, 200, 81, 33}, "Read SPI2File"}}},
      {&SpeedButton5, {"SpeedButton5", {{40, 243, 65, 28}, "Chip Erase"}}},
      {&SpeedButton7, {"SpeedButton7", {{17, 273, 88, 30}, "Dump FRAM 1K"}}},
      {&SpeedButton8, {"SpeedButton8", {{17, 309, 88, 30}, "Write FRAM 1K"}}},
  };
  for (const auto& [button, place] : buttons) {
    Place(*button, Panel1, place.first, place.second.first);
    button->setText(place.second.second);
  }
  Caption(Label1, Panel1, "Label1", {29, 148}, "0x", Font(11));
  Place(Edit1, Panel1, "Edit1", {48, 146, 49, 21});
  Edit1.setText("0");
  Caption(Label11, Panel1, "Label11", {7, 177}, "Len:0x", Font(11));
  Place(Edit2, Panel1, "Edit2", {47, 173, 49, 21});
  Edit2.setText("0");
  // Hidden at build time, so none of these buttons can be clicked unless the panel is made
  // visible.
  Panel1.setVisible(false);
}

// Every Apply and service button is wired to its handler. The controller's three signals are wired
// to refill the window, report a result, or replace the limit texts.
void TForm3::ConnectHandlers() {
  const std::pair<QToolButton*, void (TForm3::*)()> handlers[] = {
      {&SpeedButton10, &TForm3::SpeedButton10Click}, {&SpeedButton9, &TForm3::SpeedButton9Click},
      {&SpeedButton11, &TForm3::SpeedButton11Click}, {&SpeedButton1, &TForm3::SpeedButton1Click},
      {&SpeedButton2, &TForm3::SpeedButton2Click},   {&SpeedButton3, &TForm3::SpeedButton3Click},
      {&SpeedButton4, &TForm3::SpeedButton4Click},   {&SpeedButton5, &TForm3::SpeedButton5Click},
      {&SpeedButton6, &TForm3::SpeedButton6Click},   {&SpeedButton7, &TForm3::SpeedButton7Click},
      {&SpeedButton8, &TForm3::SpeedButton8Click},
  };
  // The pair is copied per iteration, so each lambda captures its own member pointer.
  for (auto [button, handler] : handlers)
    connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });

  connect(&controller_, &DataLoggerController::loaded, this, [this](const LoggerWindowView& view) {
    FillLogGroup(view);
    FillRuleGroup(view);
    FillDisplayGroup(view);
    // The old status is cleared so it does not sit beside freshly loaded values.
    ResultLine.clear();
  });
  connect(&controller_, &DataLoggerController::reported, this, &TForm3::Show);
  connect(&controller_, &DataLoggerController::rulesTaken, this,
          [this](const std::array<RuleView, 2>& rules) {
            Edit3.setText(QString::fromStdString(rules[0].lower));
            Edit4.setText(QString::fromStdString(rules[0].upper));
            Edit6.setText(QString::fromStdString(rules[1].lower));
            Edit5.setText(QString::fromStdString(rules[1].upper));
          });
}

void TForm3::showEvent(QShowEvent* event) {
  // Filled when shown, not on every activation: a message box closing must not wipe what the
  // operator typed.
  if (!event->spontaneous())
    LoadLoggerWindow();
  // The base handler runs after the load request, in both the spontaneous and the programmatic
  // case.
  QDialog::showEvent(event);
}

void TForm3::LoadLoggerWindow() {
  controller_.Load();
}

void TForm3::FillLogGroup(const LoggerWindowView& view) {
  // Checking one radio button of a pair unchecks the other, so setting the true one is enough.
  CheckBox1.setChecked(view.enabled);
  (view.schedule ? RadioButton4 : RadioButton3).setChecked(true);
  (view.overwrite ? RadioButton1 : RadioButton2).setChecked(true);
  // On an editable combo this sets the edit text even when no item matches, so an unusual interval
  // is shown as reported.
  ComboBox1.setCurrentText(QString::fromStdString(view.interval));
  JvDateEdit1.setDate(ToQDate(view.startDate));
  // setText leaves isModified false, which EnteredTime relies on to tell an untouched empty time
  // from a cleared one.
  JvTimeEdit1.setText(TimeText(view.startTime));
  JvDateEdit2.setDate(ToQDate(view.endDate));
  JvTimeEdit2.setText(TimeText(view.endTime));
}

void TForm3::FillRuleGroup(const LoggerWindowView& view) {
  // The item lists are rebuilt before selecting, so each model gets its own sources.
  FillSources(ComboBox2, view.sourceCount, view.rules[0].source);
  FillModes(ComboBox3, view.rules[0].momentary);
  Edit3.setText(QString::fromStdString(view.rules[0].lower));
  Edit4.setText(QString::fromStdString(view.rules[0].upper));
  FillSources(ComboBox4, view.sourceCount, view.rules[1].source);
  FillModes(ComboBox5, view.rules[1].momentary);
  Edit6.setText(QString::fromStdString(view.rules[1].lower));
  Edit5.setText(QString::fromStdString(view.rules[1].upper));
}

void TForm3::FillDisplayGroup(const LoggerWindowView& view) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{&CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6,
                                       &CheckBox7, &ComboBox6, &SpeedButton11})
    control->setEnabled(view.displayEnabled);
  // When display control is off, the previous check states and slide list are left in place behind
  // the disabled controls.
  if (!view.displayEnabled)
    return;
  FillSlides(ComboBox6, view.slideSeconds);
  for (auto [box, bit] : PageBoxes())
    box->setChecked((view.pageFlags & bit) != 0);
}

// This single table serves both filling and applying, so each bit reads and writes the same box.
// CheckBox6 and CheckBox7 own the two low bits, and the next four bits go to CheckBox2 through
// CheckBox5. For example, 0x05 checks CheckBox6 and CheckBox2.
std::array<std::pair<QCheckBox*, std::uint8_t>, 6> TForm3::PageBoxes() {
  return {{{&CheckBox6, 0x01},
           {&CheckBox7, 0x02},
           {&CheckBox2, 0x04},
           {&CheckBox3, 0x08},
           {&CheckBox4, 0x10},
           {&CheckBox5, 0x20}}};
}

void TForm3::Show(const ApplyReport& report) {
  // The status always replaces the result line, even when it is empty.
  ResultLine.setText(QString::fromStdString(report.status));
  // A message box opens only for a non-empty message, with the kind the report names.
  if (!report.message.empty())
    dialogs_.ShowMessage(report.boxKind, "Data Logger & Function", report.message);
}

// Both dates go as parsed values together with the partly typed text of each date edit, so the
// controller has both forms to judge the entry.
void TForm3::SpeedButton10Click() {
  LogConfigEntry entry;
  entry.enabled = CheckBox1.isChecked();
  entry.schedule = RadioButton4.isChecked();
  entry.overwrite = RadioButton1.isChecked();
  entry.interval = ComboBox1.currentText().toStdString();
  // An empty or sentinel date becomes nothing rather than an invalid date.
  entry.startDate = FromQDate(JvDateEdit1.date());
  entry.startTime = EnteredTime(JvTimeEdit1);
  entry.endDate = FromQDate(JvDateEdit2.date());
  entry.endTime = EnteredTime(JvTimeEdit2);
  entry.partialStartDate = JvDateEdit1.PartialText();
  entry.partialEndDate = JvDateEdit2.PartialText();
  controller_.ApplyLogConfig(entry);
}

void TForm3::SpeedButton9Click() {
  // DO0 goes first and DO1 second. For DO1 the lower limit is Edit6 and the upper is Edit5.
  const RuleEntries entries{EnteredRule(ComboBox2, ComboBox3, Edit3, Edit4),
                            EnteredRule(ComboBox4, ComboBox5, Edit6, Edit5)};
  controller_.ApplyOutputRules(entries);
}

void TForm3::SpeedButton11Click() {
  DisplayEntry entry;
  for (auto [box, bit] : PageBoxes()) {
    // Each checked box sets its bit; for example, CheckBox6 and CheckBox3 together set 0x01 and
    // 0x08.
    if (box->isChecked())
      entry.pageFlags |= bit;
  }
  // The value is read from the item data, so an appended non-standard interval is sent as its own
  // number.
  entry.slideSeconds = static_cast<std::uint8_t>(ComboBox6.currentData().toUInt());
  controller_.ApplyDisplayConfig(entry);
}

void TForm3::SpeedButton1Click() {
  controller_.SendTestItem(test_item::Erase);
}
void TForm3::SpeedButton2Click() {
  controller_.SendTestItem(test_item::Start);
}
void TForm3::SpeedButton3Click() {
  controller_.SendTestItem(test_item::StopDisplay);
}
void TForm3::SpeedButton4Click() {
  // The text is passed as typed, beside the "0x" caption; the controller parses it.
  controller_.DumpPage(Edit1.text().toStdString());
}
void TForm3::SpeedButton5Click() {
  controller_.SendTestItem(test_item::ChipErase);
}
void TForm3::SpeedButton6Click() {
  // "Read SPI2File" has no action on this logger.
}
void TForm3::SpeedButton7Click() {
  controller_.SendTestItem(test_item::DumpFram);
}
void TForm3::SpeedButton8Click() {
  controller_.SendTestItem(test_item::WriteFram);
}

} // namespace quillon

#include "data_logger_window/moc_tform3.cpp"
