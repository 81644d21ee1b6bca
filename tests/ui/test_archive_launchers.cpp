// The launchers of the Archive and the site window: a button in free space of the main window
// (and of the log chart window for the archive), with its hint, that asks for the window.
#include "log_chart_window_rig.h"
#include "main_window_rig.h"

#include <QAbstractButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

// The button sits where no other control of its parent reaches.
void ExpectInFreeSpace(const QWidget& button) {
  for (const QObject* object : button.parent()->children()) {
    const auto* other = qobject_cast<const QWidget*>(object);
    if (other && other != &button && other->isVisibleTo(button.parentWidget())) {
      EXPECT_FALSE(other->geometry().intersects(button.geometry()))
          << other->objectName().toStdString();
    }
  }
}

TEST(ArchiveLaunchers, MainWindowButtonsAskForTheArchiveAndTheSiteWindow) {
  NoLoggerRig setup;
  TForm1& form = setup.rig.form1;
  const struct {
    const char* name;
    const char* caption;
    const char* hint;
    void (TForm1::*request)();
  } launchers[] = {{"SpeedButton8", "Archive", "archive", &TForm1::archiveRequested},
                   {"SpeedButton9", "Site", "every logger", &TForm1::siteRequested}};
  for (const auto& l : launchers) {
    SCOPED_TRACE(l.name);
    auto* button = form.findChild<QAbstractButton*>(l.name);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), l.caption);
    EXPECT_NE(button->toolTip().indexOf(l.hint), -1);
    ExpectInFreeSpace(*button);
    QSignalSpy asked(&form, l.request);
    button->click();
    EXPECT_EQ(asked.count(), 1);
  }
}

TEST(ArchiveLaunchers, LogChartWindowButtonAsksForTheArchiveWindow) {
  LogChartWindowRig rig;
  auto* button = rig.form.findChild<QAbstractButton*>("SpeedButton14");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), "Archive...");
  EXPECT_NE(button->toolTip().indexOf("archive"), -1);
  ExpectInFreeSpace(*button);
  QSignalSpy asked(&rig.form, &TForm4::archiveRequested);
  button->click();
  EXPECT_EQ(asked.count(), 1);
}

} // namespace
} // namespace quillon::test
