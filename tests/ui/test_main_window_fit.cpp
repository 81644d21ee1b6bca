// Texts must fit the fixed-size places they are shown in, and the self-sizing labels must not
// run into their neighbours, with the fonts this platform has.

#include "main_window_rig.h"

#include <QFontMetrics>
#include <QGroupBox>

namespace quillon::test {
namespace {

// Checks that the label shows exactly this text and that, in the label's own font, both the text's
// advance width and the line height fit inside the contents rectangle, which is the label less its
// frame and margins.
void ExpectFits(const QLabel& label, const QString& text) {
  SCOPED_TRACE(label.objectName().toStdString() + ": " + text.toStdString());
  EXPECT_EQ(label.text(), text);
  const QFontMetrics metrics(label.font());
  EXPECT_LE(metrics.horizontalAdvance(text), label.contentsRect().width());
  EXPECT_LE(metrics.height(), label.contentsRect().height());
}

// Pushes the longest text each fixed place can get through the presenter, and checks each one
// against its label or panel.
TEST(MainWindowFit, LongestTextsFitTheirFixedPlaces) {
  NoLoggerRig setup;
  MainWindowRig& rig = setup.rig;
  TForm1& form = rig.form1;
  form.show();

  for (const char* model : {"Same multiple IP found!!", "QN-22S-THL Device", "QN-20S-TH Device",
                            "Device not found!!", "Unknow Device??"}) {
    rig.status.model.text = model;
    // Each check directly follows the emit, so the presenter must have updated the form by the
    // time emit returns.
    emit rig.presenter.changed();
    ExpectFits(form.Label4, model);
  }
  // The location text can be 31 characters long.
  for (const char* location :
       {"Locate: Warehouse 12 - North Cold Room", "Locate: WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"}) {
    // The W-filled text is the full length in the widest letters, and Label5 must still fit it.
    rig.status.location.text = location;
    emit rig.presenter.changed();
    ExpectFits(form.Label5, location);
  }
  rig.status.location.text = "Locate: Lab";
  emit rig.presenter.changed();
  // Only a short text is promised the full pixel size of 19. The long texts above are checked only
  // for fitting.
  EXPECT_EQ(form.Label5.font().pixelSize(), 19) << "a short text keeps the full size";

  rig.status.identity = "Dev MAC: AA:BB:CC:DD:EE:FF";
  rig.status.address = "IP: 255.255.255.255";
  rig.status.result = "Retry timeout, abort transfer!";
  rig.status.firmware = "FW: VFF.FF";
  rig.status.clock = "Device Time: 2022/05/18 - 14:03:59";
  rig.status.logState = "Data Log: Recording";
  emit rig.presenter.changed();
  ExpectFits(form.StatusBar1.Panel(0), "Dev MAC: AA:BB:CC:DD:EE:FF");
  ExpectFits(form.StatusBar1.Panel(1), "IP: 255.255.255.255");
  ExpectFits(form.StatusBar2.Panel(0), "Retry timeout, abort transfer!");
  ExpectFits(form.StatusBar2.Panel(1), "FW: VFF.FF");
  ExpectFits(form.StatusBar3.Panel(0), "Device Time: 2022/05/18 - 14:03:59");
  ExpectFits(form.StatusBar3.Panel(1), "Data Log: Recording");

  // Buttons: the caption, and the glyph beside it, inside the raised frame.
  constexpr int kFrame = 2;
  constexpr int kGlyphSpacing = 4;
  for (QToolButton* button : {&form.SpeedButton1, &form.SpeedButton2, &form.SpeedButton5,
                              &form.SpeedButton4, &form.SpeedButton7}) {
    SCOPED_TRACE(button->objectName().toStdString());
    // A doubled ampersand is shown as a single "&", so the width is measured on the shown text:
    // "Log && Chart" is measured as "Log & Chart".
    const QString shown = QString(button->text()).replace("&&", "&");
    // Needed width is the text advance plus 2 px of frame on each side. When the button has an
    // icon, the icon width and 4 px of spacing are added.
    int needed = QFontMetrics(button->font()).horizontalAdvance(shown) + 2 * kFrame;
    if (!button->icon().isNull())
      needed += button->iconSize().width() + kGlyphSpacing;
    EXPECT_LE(needed, button->width());
  }
  // -32768 is the widest value in the 16-bit range, and the spin box's size hint for it must not
  // exceed its fixed width.
  form.SpinEdit3.setValue(-32768);
  EXPECT_LE(form.SpinEdit3.sizeHint().width(), form.SpinEdit3.width());
}

// Fills every place with its widest value and shows the stale-reading label. It then checks that
// each group box's visible direct children stay inside the box and do not overlap one another.
TEST(MainWindowFit, ControlsInAGroupDoNotRunIntoEachOther) {
  NoLoggerRig setup;
  MainWindowRig& rig = setup.rig;
  TForm1& form = rig.form1;
  form.show();

  // The widest values each place shows.
  rig.status.signal.text = "RSSI: -100dBm";
  rig.status.temperatureC = "-40.0";
  rig.status.temperatureF = "185.0";
  rig.status.humidity = "100.0";
  rig.status.dewPoint = "-40.0";
  rig.status.illuminance = "123457.0";
  rig.status.stale = true;
  rig.status.lastReading = "Last reading at 23:59:59";
  emit rig.presenter.changed();
  ASSERT_FALSE(form.Label37.isHidden());
  ExpectFits(form.Label37, "Last reading at 23:59:59");

  for (const QGroupBox* box : form.findChildren<QGroupBox*>()) {
    SCOPED_TRACE(box->objectName().toStdString());
    // Only direct children are taken, so widgets nested inside a child are not compared here.
    const auto children = box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* child : children) {
      // A hidden child may lie anywhere, so only visible children must stay inside their group.
      if (child->isHidden())
        continue;
      EXPECT_TRUE(box->rect().contains(child->geometry()))
          << child->objectName().toStdString() << " leaves its group";
    }
    for (qsizetype i = 0; i < children.size(); ++i) {
      // Each unordered pair is compared once, with j starting after i. That is why the lamp/switch
      // exemption below lists both orders.
      for (qsizetype j = i + 1; j < children.size(); ++j) {
        const QWidget* a = children[i];
        const QWidget* b = children[j];
        if (a->isHidden() || b->isHidden())
          continue;
        // Each lamp sits on its switch's top edge on purpose.
        const bool lampOnSwitch = (a == &form.Shape1 && b == &form.SpeedButton4) ||
                                  (a == &form.Shape2 && b == &form.SpeedButton7) ||
                                  (b == &form.Shape1 && a == &form.SpeedButton4) ||
                                  (b == &form.Shape2 && a == &form.SpeedButton7);
        if (lampOnSwitch)
          continue;
        EXPECT_FALSE(a->geometry().intersects(b->geometry()))
            << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
      }
    }
  }
}

} // namespace
} // namespace quillon::test
