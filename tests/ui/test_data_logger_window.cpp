// The data logger window offscreen: its looks per model, filling, Apply through the controls
// and the hidden service panel, against the stand-in logger.

#include "main_window_rig.h"
#include "support/await_task.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace quillon::test {
namespace {

// Gathers the item texts in index order, so a test compares a whole list, order included, in one
// assert.
QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i)
    items << box.itemText(i);
  return items;
}

struct DataLoggerWindow : LoggerRig {
  explicit DataLoggerWindow(int model) : LoggerRig(model) {
    // Readings are frozen so each fill of the window sees the same values.
    logger.Update([](sim::DeviceState& s) { s.freezeReadings = true; });
  }

  TForm3& Open() {
    // The main window's SpeedButton2 shows form3 through the modal host that does not block, so
    // the form is ready to use when this returns.
    QTest::mouseClick(&rig.form1.SpeedButton2, Qt::LeftButton);
    return rig.form3;
  }

  // Closes the window and lets the deferred Get-device reach a logger now of this type.
  void CloseAndRelinkAs(std::uint8_t deviceType) {
    rig.form3.close();
    // The type changes before the tick, so the Get-device reply the tick brings carries the new
    // type.
    logger.Update([&](sim::DeviceState& s) { s.deviceType = deviceType; });
    Await(rig.link.SupervisionTick());
  }

  // Apply of the log group is refused with this message, and nothing reaches the logger.
  void ExpectApplyRefused(const std::string& message) {
    QTest::mouseClick(&rig.form3.SpeedButton10, Qt::LeftButton);
    EXPECT_TRUE(FramesWithCommand(cmd::Set_Func_Cfg).empty());
    // Exactly one box is expected, so the caller clears the dialog record first, as every loop
    // here does.
    ASSERT_EQ(rig.dialogs.Boxes().size(), 1u);
    EXPECT_EQ(rig.dialogs.Boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(rig.dialogs.Boxes()[0].text, message);
    EXPECT_EQ(rig.form3.ResultLine.text().toStdString(), "Nothing was sent: " + message);
  }
};

const QStringList kAllSources{"0: Disable",      "1: Temperature ℃", "2: Temperature ℉",
                              "3: Humidity %RH", "4: Dew Point ℃",   "5: Luminance lux"};

TEST(DataLoggerWindow, PerModelItemsAreRebuiltOnEveryOpening) {
  DataLoggerWindow setup(1);
  ASSERT_TRUE(setup.Link());
  // Model 1 lists the first five sources, all but lux.
  const QStringList withoutLux = kAllSources.mid(0, 5);
  const struct {
    std::uint8_t type;
    QStringList sources;
    bool display;
  } runs[] = {{1, withoutLux, true}, {10, kAllSources, false}, {1, withoutLux, true}};
  for (const auto& run : runs) {
    SCOPED_TRACE(int(run.type));
    // The first run relinks as type 1, the type already linked, so every run goes through the same
    // close and relink.
    setup.CloseAndRelinkAs(run.type);
    ASSERT_EQ(setup.rig.session.deviceType, run.type);
    TForm3& form = setup.Open();
    EXPECT_EQ(Items(form.ComboBox2), run.sources);
    EXPECT_EQ(Items(form.ComboBox4), run.sources);
    EXPECT_EQ(Items(form.ComboBox3), QStringList({"0: Latch", "1: Momentary"}));
    // These controls are enabled only where the run says so, for model 1 here; Label16 stays
    // enabled either way.
    for (QWidget* control : std::initializer_list<QWidget*>{&form.CheckBox2, &form.CheckBox7,
                                                            &form.ComboBox6, &form.SpeedButton11})
      EXPECT_EQ(control->isEnabled(), run.display) << control->objectName().toStdString();
    EXPECT_TRUE(form.Label16.isEnabled());
  }
}

TEST(DataLoggerWindow, FilledFromTheLoggersRecords) {
  DataLoggerWindow setup(1);
  setup.logger.Update([](sim::DeviceState& s) {
    s.logConfig.enabled = 1;
    s.logConfig.recordMode = 1;
    s.logConfig.fullAction = 0;
    s.logConfig.startDate = 0x230101;
    s.logConfig.startTime = 0x140359;
    // The end date and time are not valid, so the window shows them empty, yet Apply sends them
    // back unchanged.
    s.logConfig.endDate = 0x1A2B3C; // not a date
    s.logConfig.endTime = 0x256199; // not a time
    s.logConfig.intervalSeconds = 90;
    s.outputRules[0] = {5, 0, 1.25F, 250.0F}; // lux on the model without light sensor
    s.outputRules[1] = {3, 5, 40.0F, 60.0F};
    s.pageFlags = 0x07;
    s.slideSeconds = 0;
  });
  ASSERT_TRUE(setup.Link());
  TForm3& form = setup.Open();

  EXPECT_TRUE(form.CheckBox1.isChecked());
  EXPECT_TRUE(form.RadioButton4.isChecked());
  EXPECT_TRUE(form.RadioButton2.isChecked());
  EXPECT_EQ(form.ComboBox1.currentText(), "90 Sec");
  EXPECT_EQ(form.JvDateEdit1.text(), "23/01/01");
  EXPECT_EQ(form.JvTimeEdit1.text(), "14:03:59");
  EXPECT_TRUE(form.JvDateEdit2.text().trimmed().isEmpty());
  EXPECT_EQ(form.JvTimeEdit2.text(), "::");
  // The reported lux source stays selected although this model does not list it.
  EXPECT_EQ(form.ComboBox2.currentText(), "5: Luminance lux");
  EXPECT_EQ(form.ComboBox3.currentText(), "0: Latch");
  // Edits show one decimal: 1.25 appears as 1.2.
  EXPECT_EQ(form.Edit3.text(), "1.2");
  EXPECT_EQ(form.Edit4.text(), "250.0");
  EXPECT_EQ(form.ComboBox4.currentText(), "3: Humidity %RH");
  EXPECT_EQ(form.ComboBox5.currentText(), "1: Momentary");
  EXPECT_EQ(form.Edit6.text(), "40.0");
  EXPECT_EQ(form.Edit5.text(), "60.0");
  // With pageFlags 0x07 three boxes are checked and CheckBox3 is not; checking it sets bit 0x08,
  // as TypedValuesReachTheLogger shows.
  EXPECT_TRUE(form.CheckBox6.isChecked());
  EXPECT_TRUE(form.CheckBox7.isChecked());
  EXPECT_TRUE(form.CheckBox2.isChecked());
  EXPECT_FALSE(form.CheckBox3.isChecked());
  // A slide time of 0 is shown as 2 Sec, and the list offers only these four times.
  EXPECT_EQ(form.ComboBox6.currentText(), "2 Sec");
  EXPECT_EQ(Items(form.ComboBox6), QStringList({"1 Sec", "2 Sec", "3 Sec", "5 Sec"}));

  // Untouched, the schedule goes back as reported, odd values included.
  setup.logger.ClearJournal();
  QTest::mouseClick(&form.SpeedButton10, Qt::LeftButton);
  EXPECT_EQ(form.ResultLine.text(), "Write config Done!");
  // The state read after Apply shows the odd end date and time went back exactly as reported.
  const sim::LogConfigState log = setup.logger.State().logConfig;
  EXPECT_EQ(log.endDate, 0x1A2B3Cu);
  EXPECT_EQ(log.endTime, 0x256199u);
  EXPECT_EQ(log.startTime, 0x140359u);
  EXPECT_EQ(log.intervalSeconds, 90u);
  QTest::mouseClick(&form.SpeedButton9, Qt::LeftButton);
  EXPECT_EQ(form.ResultLine.text(), "Set_Range_Cfg Done!!");
  // The lux source goes back on Set_Range_Cfg without any box, although model 1 does not list it.
  EXPECT_EQ(setup.logger.State().outputRules[0].source, 5);
  EXPECT_TRUE(setup.rig.dialogs.Boxes().empty());

  // A date typed into the empty edit lands in this century.
  form.JvDateEdit2.setFocus();
  // With the edit empty, each section is typed in turn; the two-digit year 23 becomes 2023.
  form.JvDateEdit2.setSelectedSection(QDateTimeEdit::YearSection);
  QTest::keyClicks(&form.JvDateEdit2, "23");
  form.JvDateEdit2.setSelectedSection(QDateTimeEdit::MonthSection);
  QTest::keyClicks(&form.JvDateEdit2, "06");
  form.JvDateEdit2.setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClicks(&form.JvDateEdit2, "30");
  EXPECT_EQ(form.JvDateEdit2.date(), QDate(2023, 6, 30));
}

TEST(DataLoggerWindow, TypedValuesReachTheLogger) {
  DataLoggerWindow setup(1);
  ASSERT_TRUE(setup.Link());
  TForm3& form = setup.Open();

  form.ComboBox1.setCurrentText("2 Min");
  form.JvDateEdit1.setFocus();
  form.JvDateEdit1.setSelectedSection(QDateTimeEdit::YearSection);
  QTest::keyClicks(&form.JvDateEdit1, "23");
  // Only the year section is typed here; setDate below then sets the whole date.
  EXPECT_EQ(form.JvDateEdit1.date().year(), 2023) << "a two-digit year means 20yy";
  form.JvDateEdit1.setDate(QDate(2024, 2, 29));
  form.JvTimeEdit1.setText("07:30:00");
  QTest::mouseClick(&form.SpeedButton10, Qt::LeftButton);
  EXPECT_EQ(form.ResultLine.text(), "Write config Done!");
  EXPECT_EQ(setup.logger.State().logConfig.intervalSeconds, 120u);
  // The digits of the sent value read as yymmdd: 29 February 2024 goes as 0x240229, and 07:30:00
  // as 0x073000.
  EXPECT_EQ(setup.logger.State().logConfig.startDate, 0x240229u);
  EXPECT_EQ(setup.logger.State().logConfig.startTime, 0x073000u);

  form.ComboBox2.setCurrentIndex(1);
  form.Edit3.setText("12.34");
  form.Edit4.setText("12.36");
  QTest::mouseClick(&form.SpeedButton9, Qt::LeftButton);
  // The logger keeps one decimal: 12.34 is stored as 12.3, and the edit is refilled from that.
  EXPECT_EQ(setup.logger.State().outputRules[0].lower, 12.3F);
  EXPECT_EQ(form.Edit3.text(), "12.3") << "the edits show what the logger took";

  // Checking CheckBox3 and picking 5 Sec go out with SpeedButton11 as slideSeconds 5 and bit 0x08
  // of pageFlags.
  form.CheckBox3.setChecked(true);
  form.ComboBox6.setCurrentText("5 Sec");
  QTest::mouseClick(&form.SpeedButton11, Qt::LeftButton);
  EXPECT_EQ(form.ResultLine.text(), "Set Item Sub 0x20 done!!");
  EXPECT_EQ(setup.logger.State().slideSeconds, 5);
  EXPECT_NE(setup.logger.State().pageFlags & 0x08, 0);
}

// What the operator types into the interval box is what is read: the box completes nothing.
TEST(DataLoggerWindow, TypedIntervalsReachTheLoggerAsTyped) {
  DataLoggerWindow setup(10);
  ASSERT_TRUE(setup.Link());
  TForm3& form = setup.Open();
  // A bare number means seconds, units may be short forms such as h, min or hr, and an unknown
  // unit such as x is refused, marked by seconds 0 here.
  const struct {
    const char* typed;
    std::uint32_t seconds; // 0: refused
  } cases[] = {{"1 h", 3600},  {"12", 12}, {"2", 2},  {"5 min", 300},
               {"2 hr", 7200}, {"7 x", 0}, {"30", 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    setup.rig.dialogs.ClearRecord();
    setup.logger.ClearJournal();
    form.ComboBox1.setFocus();
    // The edit is cleared first so the keys do not add to the text the box already shows.
    form.ComboBox1.lineEdit()->clear();
    QTest::keyClicks(&form.ComboBox1, c.typed);
    EXPECT_EQ(form.ComboBox1.currentText(), QString(c.typed));
    QTest::mouseClick(&form.SpeedButton10, Qt::LeftButton);
    const auto sent = setup.FramesWithCommand(cmd::Set_Func_Cfg);
    if (c.seconds == 0) {
      EXPECT_TRUE(sent.empty());
      ASSERT_EQ(setup.rig.dialogs.Boxes().size(), 1u);
      EXPECT_EQ(setup.rig.dialogs.Boxes()[0].kind, BoxKind::Error);
      EXPECT_EQ(setup.rig.dialogs.Boxes()[0].text,
                std::string("Sampling interval '") + c.typed +
                    "' is not a number of seconds, minutes or hours: type for example 30 Sec, 2 "
                    "Min or 1 Hr.");
      EXPECT_NE(form.ResultLine.text(), "Write config Done!");
      continue;
    }
    EXPECT_TRUE(setup.rig.dialogs.Boxes().empty());
    EXPECT_EQ(form.ResultLine.text(), "Write config Done!");
    ASSERT_EQ(sent.size(), 1u);
    // The Set_Func_Cfg frame is 23 bytes and its last three, bytes 20 to 22, carry the interval
    // high byte first: 7200 goes as 0x00, 0x1C, 0x20.
    ASSERT_EQ(sent[0].bytes.size(), 23u);
    const std::vector<std::uint8_t> interval(sent[0].bytes.begin() + 20, sent[0].bytes.end());
    EXPECT_EQ(interval, std::vector<std::uint8_t>({static_cast<std::uint8_t>(c.seconds >> 16),
                                                   static_cast<std::uint8_t>(c.seconds >> 8),
                                                   static_cast<std::uint8_t>(c.seconds)}));
  }
}

// A time edit the operator cleared or left half typed is an error, not the reported time.
TEST(DataLoggerWindow, ClearedOrPartialTimeSendsNothing) {
  DataLoggerWindow setup(10);
  setup.logger.Update([](sim::DeviceState& s) {
    s.logConfig.startTime = 0x140359;
    s.logConfig.endTime = 0x080000;
  });
  ASSERT_TRUE(setup.Link());
  TForm3& form = setup.Open();
  ASSERT_EQ(form.JvTimeEdit1.text(), "14:03:59");

  // Select all and one Backspace empty the edit before the keys are typed; an empty key string
  // leaves it empty.
  const auto retype = [](QLineEdit& edit, const char* keys) {
    edit.setFocus();
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, keys);
  };
  // Typing 123 into the hh:mm:ss mask leaves 12:3_:__, which the message quotes with its blanks.
  const struct {
    QLineEdit* edit;
    const char* keys;
    const char* message;
  } cases[] = {
      {&form.JvTimeEdit1, "", "Start time is empty: type the time as hh:mm:ss."},
      {&form.JvTimeEdit2, "", "End time is empty: type the time as hh:mm:ss."},
      {&form.JvTimeEdit1, "123", "Start time '12:3_:__' is not a valid time (hh:mm:ss)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case starts from the reported values again, so an edit emptied by one case does not
    // carry into the next.
    form.LoadLoggerWindow();
    setup.rig.dialogs.ClearRecord();
    setup.logger.ClearJournal();
    retype(*c.edit, c.keys);
    setup.ExpectApplyRefused(c.message);
  }
  // After all three refusals the logger still holds the times it reported.
  EXPECT_EQ(setup.logger.State().logConfig.startTime, 0x140359u);
  EXPECT_EQ(setup.logger.State().logConfig.endTime, 0x080000u);

  // Typed again in full, it is sent.
  retype(form.JvTimeEdit1, "064500");
  // The six digits typed fill the mask as 06:45:00, which goes out as 0x064500.
  QTest::mouseClick(&form.SpeedButton10, Qt::LeftButton);
  EXPECT_EQ(form.ResultLine.text(), "Write config Done!");
  EXPECT_EQ(setup.logger.State().logConfig.startTime, 0x064500u);
}

// A schedule date the operator cleared or cut still holds its last date inside the edit: that
// date is never sent in place of what is shown.
TEST(DataLoggerWindow, ClearedOrPartialDateSendsNothing) {
  DataLoggerWindow setup(10);
  setup.logger.Update([](sim::DeviceState& s) {
    s.logConfig.startDate = 0x230101;
    s.logConfig.endDate = 0x231231;
  });
  ASSERT_TRUE(setup.Link());
  TForm3& form = setup.Open();
  ASSERT_EQ(form.JvDateEdit1.text(), "23/01/01");

  const struct {
    ScheduleDateEdit* edit;
    bool wholeDate; // cleared whole, or only its day taken away
    const char* message;
  } cases[] = {
      {&form.JvDateEdit1, true, "Start date is empty: pick a date or type it as yy/mm/dd."},
      {&form.JvDateEdit2, true, "End date is empty: pick a date or type it as yy/mm/dd."},
      {&form.JvDateEdit1, false, "Start date '23/01/' is not a valid date (yy/mm/dd)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    form.LoadLoggerWindow();
    setup.rig.dialogs.ClearRecord();
    setup.logger.ClearJournal();
    c.edit->setFocus();
    // Select all and Delete empty the whole edit; Backspace on the day section alone leaves
    // 23/01/, which the message quotes.
    if (c.wholeDate) {
      c.edit->selectAll();
      QTest::keyClick(c.edit, Qt::Key_Delete);
    } else {
      c.edit->setSelectedSection(QDateTimeEdit::DaySection);
      QTest::keyClick(c.edit, Qt::Key_Backspace);
    }
    setup.ExpectApplyRefused(c.message);
  }
  // Neither date reached the logger.
  EXPECT_EQ(setup.logger.State().logConfig.startDate, 0x230101u);
  EXPECT_EQ(setup.logger.State().logConfig.endDate, 0x231231u);

  // A whole date typed again is sent.
  form.LoadLoggerWindow();
  // Reloading refills 23/01/01; typing 24 over the year makes it 24/01/01, sent as 0x240101.
  form.JvDateEdit1.setFocus();
  form.JvDateEdit1.setSelectedSection(QDateTimeEdit::YearSection);
  QTest::keyClicks(&form.JvDateEdit1, "24");
  QTest::mouseClick(&form.SpeedButton10, Qt::LeftButton);
  EXPECT_EQ(form.ResultLine.text(), "Write config Done!");
  EXPECT_EQ(setup.logger.State().logConfig.startDate, 0x240101u);
}

// The calendar of an empty schedule date opens at today, without choosing a date by itself.
TEST(DataLoggerWindow, CalendarOfAnEmptyDateOpensAtToday) {
  DataLoggerWindow setup(10);
  setup.logger.Update([](sim::DeviceState& s) {
    s.logConfig.startDate = 0x230101;
    s.logConfig.endDate = 0x1A2B3C; // not a date: shown empty
  });
  ASSERT_TRUE(setup.Link());
  TForm3& form = setup.Open();
  ASSERT_TRUE(form.JvDateEdit2.IsEmpty());

  // The arrow's place depends on the style, so it is asked of the style for an editable combo box
  // and clicked at its centre.
  const auto openCalendar = [](ScheduleDateEdit& edit) -> QCalendarWidget& {
    QStyleOptionComboBox option;
    option.initFrom(&edit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow =
        edit.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &edit);
    QTest::mouseClick(&edit, Qt::LeftButton, {}, arrow.center());
    return *edit.calendarWidget();
  };
  const auto closeCalendar = [](QCalendarWidget& calendar) {
    // Escape goes to the calendar's popup window, which closes it.
    QTest::keyClick(calendar.window(), Qt::Key_Escape);
    EXPECT_FALSE(calendar.isVisible());
  };

  const QDate today = QDate::currentDate();
  QCalendarWidget& empty = openCalendar(form.JvDateEdit2);
  ASSERT_TRUE(empty.isVisible());
  EXPECT_EQ(empty.yearShown(), today.year());
  EXPECT_EQ(empty.monthShown(), today.month());
  // Today is offered as the selected day, yet the edit stays empty until a day is taken.
  EXPECT_EQ(empty.selectedDate().toString(Qt::ISODate), today.toString(Qt::ISODate));
  EXPECT_TRUE(form.JvDateEdit2.IsEmpty());
  closeCalendar(empty);
  // Escape closes the calendar without taking a day.
  EXPECT_TRUE(form.JvDateEdit2.IsEmpty());

  QCalendarWidget& filled = openCalendar(form.JvDateEdit1);
  ASSERT_TRUE(filled.isVisible());
  // A filled edit opens its calendar at its own month, January 2023.
  EXPECT_EQ(filled.yearShown(), 2023);
  EXPECT_EQ(filled.monthShown(), 1);
  closeCalendar(filled);
  EXPECT_EQ(form.JvDateEdit1.date().toString(Qt::ISODate), "2023-01-01");

  // Taking the offered day fills the empty edit with it.
  QCalendarWidget& again = openCalendar(form.JvDateEdit2);
  auto* days = again.findChild<QAbstractItemView*>();
  ASSERT_NE(days, nullptr);
  // Return on the day view takes the selected day, today, and closes the popup.
  QTest::keyClick(days, Qt::Key_Return);
  EXPECT_FALSE(again.isVisible());
  EXPECT_EQ(form.JvDateEdit2.date().toString(Qt::ISODate), today.toString(Qt::ISODate));
}

TEST(DataLoggerWindow, ErrorsAreShownAndTheTypedValuesStay) {
  DataLoggerWindow setup(10);
  ASSERT_TRUE(setup.Link());
  TForm3& form = setup.Open();
  form.ComboBox2.setCurrentIndex(1);
  // With source 1 a lower limit of -20.05 is refused before anything is sent.
  form.Edit3.setText("-20.05");
  setup.logger.ClearJournal();
  QTest::mouseClick(&form.SpeedButton9, Qt::LeftButton);
  ASSERT_EQ(setup.rig.dialogs.Boxes().size(), 1u);
  EXPECT_EQ(setup.rig.dialogs.Boxes()[0].kind, BoxKind::Error);
  EXPECT_EQ(setup.rig.dialogs.Boxes()[0].text, "DO0 Lower Range Error!!");
  EXPECT_TRUE(setup.FramesWithCommand(cmd::Set_Range_Cfg).empty());

  // Activation (a message box closing) does not refill the window.
  QEvent activate(QEvent::WindowActivate);
  // The same event the window gets when a box in front of it closes.
  QApplication::sendEvent(&form, &activate);
  EXPECT_EQ(form.Edit3.text(), "-20.05");
  // Both the typed lower limit and the chosen source stay as they were.
  EXPECT_EQ(form.ComboBox2.currentIndex(), 1);

  // With another command pending the Apply says so.
  setup.rig.session.pendingCommand = cmd::Get_Device;
  // The pending Get-device was set straight in the session; Apply then shows the refusal both in a
  // box and in the result line.
  QTest::mouseClick(&form.SpeedButton10, Qt::LeftButton);
  ASSERT_EQ(setup.rig.dialogs.Boxes().size(), 2u);
  EXPECT_EQ(setup.rig.dialogs.Boxes()[1].text,
            "Set_Func_Cfg was not sent: another command is still waiting for its reply; nothing "
            "was sent.");
  EXPECT_EQ(form.ResultLine.text().toStdString(), setup.rig.dialogs.Boxes()[1].text);
}

TEST(DataLoggerWindow, ServicePanelIsOutOfReachButWorks) {
  DataLoggerWindow setup(10);
  ASSERT_TRUE(setup.Link());
  TForm3& form = setup.Open();
  EXPECT_FALSE(form.Panel1.isVisible());
  // The panel starts at or past the window's width, beyond its visible area, so its buttons are
  // called directly below.
  EXPECT_GE(form.Panel1.x(), form.width());

  form.SpeedButton1Click();
  EXPECT_EQ(setup.rig.TraceCount("Test Item Sub 0x10 done!!"), 1u);
  form.Edit1.setText("0100");
  form.SpeedButton4Click();
  // The first frame comes from SpeedButton1; the second carries the typed 0100, whose first byte
  // 0x01 sits at byte 8.
  const auto dumps = setup.FramesWithCommand(cmd::Test_Item_Sub);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[1].bytes[8], 0x01);
  form.Edit1.setText("XYZ");
  form.SpeedButton4Click();
  // Edit1 is read as hex, so the message quotes the text with 0x before it.
  EXPECT_EQ(setup.rig.dialogs.Boxes().back().text, "'0xXYZ' is not a valid integer value");
  form.SpeedButton5Click();
  EXPECT_EQ(setup.rig.session.pendingCommand, 0);
}

TEST(DataLoggerWindow, CaptionsFitTheirPlaces) {
  DataLoggerWindow setup(1);
  ASSERT_TRUE(setup.Link());
  TForm3& form = setup.Open();
  for (QCheckBox* box : {&form.CheckBox2, &form.CheckBox3, &form.CheckBox4, &form.CheckBox5,
                         &form.CheckBox6, &form.CheckBox7}) {
    SCOPED_TRACE(box->objectName().toStdString());
    // Each check box's own text fits its width.
    EXPECT_LE(box->sizeHint().width(), box->width());
  }
  for (QComboBox* box : {&form.ComboBox2, &form.ComboBox3, &form.ComboBox6, &form.ComboBox1}) {
    SCOPED_TRACE(box->objectName().toStdString());
    const QFontMetrics metrics(box->font());
    // 24 pixels are left beyond the text's width for the box's arrow and frame.
    for (const QString& item : Items(*box))
      EXPECT_LE(metrics.horizontalAdvance(item) + 24, box->width()) << item.toStdString();
  }
  // Self-sizing captions stay clear of the control beside them.
  EXPECT_LE(form.Label3.geometry().right(), form.ComboBox2.x());
  // QRect::right() is the caption's last column, so a caption may end right at the control's x.
  EXPECT_LE(form.Label7.geometry().right(), form.ComboBox3.x());
  EXPECT_LE(form.Label9.geometry().right(), form.Edit3.x());
  EXPECT_LE(form.Label12.geometry().right(), form.Edit4.x());
  EXPECT_LE(form.Label16.geometry().right(), form.SpeedButton11.x());
  EXPECT_LE(form.RadioButton3.geometry().right(), form.RadioButton4.x());
}

} // namespace
} // namespace quillon::test
