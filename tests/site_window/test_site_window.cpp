// The site window offscreen over a real SQLite archive: states in words and colour, a refresh that
// keeps the chosen logger, acknowledgement through the window (comment required), a double-click
// opening the Archive window on that logger, and new alarms told once.

#include "site_fixture.h"

#include "archive_window/archive_window.h"
#include "site_window/site_window.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using namespace site_test;

// Every test starts from a filled archive and a controller whose clock always returns kNow. The
// window is opened and its first read is awaited in SetUp, so each test body finds the tables
// already filled.
class SiteWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    location = dir.filePath("archive.sqlite").toStdString();
    ids = FillSite(location);
    controller = std::make_unique<SiteController>(
        location, archive::ThisProcessActor("quillon", "1.0.0"), std::chrono::hours(1),
        [] { return kNow; });
    window = std::make_unique<SiteWindow>(*controller, dialogs);
    window->Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The first read must have landed before any test reads the tables.
    ASSERT_TRUE(Refreshed());
  }
  // Reads the archive again and waits for the read to land in the window.
  bool Refreshed() {
    // The spy is made before Refresh, so a refreshed signal emitted quickly is still caught.
    QSignalSpy spy(controller.get(), &SiteController::refreshed);
    // When a read is already running no new one is asked for, and the wait catches that read's
    // signal instead; success also requires Problem() to be empty, with the wait giving up after 5
    // s.
    if (!controller->Reading())
      controller->Refresh();
    return spy.wait(5000) && controller->Problem().empty();
  }
  // Returns the first row whose cell in column holds exactly text, skipping rows with no item, or
  // -1 when none matches.
  int RowOf(const QTableWidget& table, int column, const QString& text) {
    for (int row = 0; row < table.rowCount(); ++row)
      if (table.item(row, column) != nullptr && table.item(row, column)->text() == text)
        return row;
    return -1;
  }
  // Alarm rows carry the alarm id in column 0 under Qt::UserRole, so a row is found by its id
  // rather than by its position; -1 when the id is absent.
  int AlarmRow(std::int64_t id) {
    for (int row = 0; row < window->OpenAlarms.rowCount(); ++row)
      if (window->OpenAlarms.item(row, 0)->data(Qt::UserRole).toLongLong() == id)
        return row;
    return -1;
  }

  QTemporaryDir dir;
  std::string location;
  std::vector<std::int64_t> ids;
  // Text prompts are answered from what QueueText was given, and the message boxes that were shown
  // are read back through Boxes().
  ScriptedDialogs dialogs;
  std::unique_ptr<SiteController> controller;
  std::unique_ptr<SiteWindow> window;
};

TEST_F(SiteWindowTest, EveryLoggerShowsItsStateInWordsAndColour) {
  QTableWidget& t = window->Loggers;
  ASSERT_EQ(t.rowCount(), 5);
  const struct {
    const char* mac;
    const char* words;
    QRgb colour;
  } expected[] = {{kAlarmMac, "alarm", 0xD00000},
                  {kWarningMac, "warning", 0xC86400},
                  {kSilentMac, "not answering", 0x800080},
                  {kStaleMac, "stale", 0x6D6D6D},
                  {kNormalMac, "normal", 0x008000}};
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(t.item(row, SiteWindow::Mac)->text(), expected[row].mac);
    EXPECT_EQ(t.item(row, SiteWindow::State)->text(), expected[row].words);
    // Only the low 24 bits are compared, so the colour's alpha plays no part.
    EXPECT_EQ(t.item(row, SiteWindow::State)->foreground().color().rgb() & 0xFFFFFF,
              expected[row].colour);
    EXPECT_FALSE(t.item(row, SiteWindow::Temperature)->text().isEmpty());
  }
  EXPECT_EQ(t.item(4, SiteWindow::Location)->text(), "Room 5");
  EXPECT_TRUE(t.item(0, SiteWindow::Light)->text().isEmpty()); // no light sensor
  EXPECT_FALSE(t.item(4, SiteWindow::Light)->text().isEmpty());
  // Row 0, the alarm logger, counts its two open alarms by level; on row 2 the not-answering
  // system alarm comes before the count.
  EXPECT_EQ(t.item(0, SiteWindow::Alarms)->text(), "1 alarm, 1 warning");
  EXPECT_EQ(t.item(2, SiteWindow::Alarms)->text(), "not answering, 1 alarm");
  EXPECT_EQ(window->OpenAlarms.rowCount(), 5);
  // The summary lists its counts in a different order from the rows; startsWith allows more text
  // to follow.
  EXPECT_TRUE(window->Summary.text().startsWith(
      "5 loggers: 1 not answering, 1 alarm, 1 warning, 1 stale, 1 normal"))
      << window->Summary.text().toStdString();
}

TEST_F(SiteWindowTest, ARefreshKeepsTheChosenLoggerWhenAnotherArrivesAbove) {
  window->Loggers.selectRow(3);
  ASSERT_EQ(window->SelectedMac(), kStaleMac);
  {
    auto opened = archive::Archive::Open(location);
    ASSERT_TRUE(opened);
    // A logger with no readings is stored; it is expected at row 0, which moves the stale logger
    // from row 3 to row 4. The selection follows the MAC, not the row number.
    archive::LoggerIdentity first = archive::test::Identity("00:1A:2B:00:00:00");
    ASSERT_TRUE(opened->Store(first, {}));
  }
  ASSERT_TRUE(Refreshed());
  EXPECT_EQ(window->Loggers.rowCount(), 6);
  EXPECT_EQ(window->SelectedMac(), kStaleMac);
  EXPECT_EQ(window->Loggers.currentRow(), 4);
  // Nothing stored for the new one yet: stale, with dashes for its reading.
  EXPECT_EQ(window->Loggers.item(0, SiteWindow::State)->text(), "stale");
  EXPECT_EQ(window->Loggers.item(0, SiteWindow::Temperature)->text(), "-");
}

TEST_F(SiteWindowTest, AcknowledgeAsksForACommentAndRefusesABlankOne) {
  const int row = AlarmRow(ids[1]);
  ASSERT_GE(row, 0);
  window->OpenAlarms.selectRow(row);
  ASSERT_TRUE(window->AcknowledgeButton.isEnabled());

  // A cancelled prompt is expected to show no box, so only the blank comment produces the single
  // error box counted below.
  dialogs.QueueText(std::nullopt); // cancelled
  QTest::mouseClick(&window->AcknowledgeButton, Qt::LeftButton);
  dialogs.QueueText("   ");
  QTest::mouseClick(&window->AcknowledgeButton, Qt::LeftButton);
  ASSERT_EQ(dialogs.Boxes().size(), 1U);
  EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Error);
  EXPECT_NE(dialogs.Boxes()[0].text.find("needs a comment"), std::string::npos);
  {
    auto opened = archive::Archive::Open(location, archive::Access::Read);
    EXPECT_FALSE(opened->Alarm(ids[1])->acknowledgedBy);
    // Neither the cancel nor the blank comment wrote to the archive.
    EXPECT_TRUE(opened->AuditEvents({})->empty());
  }

  dialogs.QueueText("Door closed, goods checked");
  QTest::mouseClick(&window->AcknowledgeButton, Qt::LeftButton);
  // A successful acknowledgement adds no box, so the count stays at one.
  EXPECT_EQ(dialogs.Boxes().size(), 1U);
  ASSERT_TRUE(Refreshed());
  const std::string user = archive::ThisProcessActor("quillon", "1.0.0").user;
  // Column 6 of the alarm's row shows who acknowledged it, as "user at …".
  EXPECT_TRUE(window->OpenAlarms.item(AlarmRow(ids[1]), 6)
                  ->text()
                  .startsWith(QString::fromStdString(user) + " at "));
  EXPECT_EQ(window->SelectedAlarm(), ids[1]); // still chosen
  EXPECT_FALSE(window->AcknowledgeButton.isEnabled()); // acknowledged once only
  auto opened = archive::Archive::Open(location, archive::Access::Read);
  EXPECT_EQ(opened->Alarm(ids[1])->comment, "Door closed, goods checked");
  EXPECT_EQ(opened->AuditEvents({})->size(), 1U);
}

TEST_F(SiteWindowTest, ADoubleClickOpensThatLoggerInTheArchiveWindow) {
  ArchiveController archiveController(location);
  ArchiveWindow archiveWindow(archiveController, dialogs);
  // The test itself connects the site window's archiveRequested signal to the archive window.
  QObject::connect(window.get(), &SiteWindow::archiveRequested, &archiveWindow,
                   [&archiveWindow](const QString& mac) {
                     archiveWindow.OpenLogger(mac.toStdString());
                   });
  QTableWidget& t = window->Loggers;
  const int row = RowOf(t, SiteWindow::Mac, kSilentMac);
  const QPoint at = t.visualItemRect(t.item(row, SiteWindow::Location)).center();
  // The single click selects the row first; the double-click on its Location cell is then expected
  // to emit archiveRequested with that row's MAC.
  QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(t.viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(archiveWindow.isVisible());
  EXPECT_FALSE(archiveWindow.isModal());
  EXPECT_EQ(archiveWindow.SelectedMac(), kSilentMac);
  EXPECT_EQ(archiveController.ShownMac(), kSilentMac);
}

TEST_F(SiteWindowTest, AnAlarmRaisedWhileRunningIsToldOnce) {
  QSignalSpy raised(controller.get(), &SiteController::alarmsRaised);
  ASSERT_TRUE(Refreshed());
  // The read made in SetUp primed the watch, so the alarms open at that time are not reported.
  EXPECT_EQ(raised.count(), 0); // those open at the first read are not new
  std::int64_t id = 0;
  {
    auto opened = archive::Archive::Open(location);
    ASSERT_TRUE(opened);
    // The alarm is raised through a writable archive that is closed at the end of this block,
    // before the next read.
    id = *opened->RaiseAlarm(OpenAlarm(kNormalMac, AlarmLevel::Alarm));
  }
  ASSERT_TRUE(Refreshed());
  ASSERT_EQ(raised.count(), 1);
  ASSERT_EQ(controller->Raised().size(), 1U);
  EXPECT_EQ(controller->Raised()[0].id, id);
  // The normal logger in row 4 now shows the new alarm.
  EXPECT_EQ(window->Loggers.item(4, SiteWindow::State)->text(), "alarm");
  ASSERT_TRUE(Refreshed());
  // A further read reports nothing new, so the count stays at one.
  EXPECT_EQ(raised.count(), 1);
}

// A read asked for while one runs (an acknowledgement, a tick) is not lost: another follows, and
// it sees what was written meanwhile.
TEST_F(SiteWindowTest, ARefreshAskedDuringAReadFollowsIt) {
  QSignalSpy landed(controller.get(), &SiteController::refreshed);
  // Refresh is not awaited, so the read is still running when the alarm is written and when
  // Refresh is asked for again.
  controller->Refresh();
  ASSERT_TRUE(controller->Reading());
  {
    auto opened = archive::Archive::Open(location);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->RaiseAlarm(OpenAlarm(kStaleMac, AlarmLevel::Warning)));
  }
  controller->Refresh();
  // A single wait could return after the first signal only, so the loop waits until both reads
  // have landed.
  while (landed.count() < 2)
    ASSERT_TRUE(landed.wait(5000));
  // The 5 alarms open before plus the new warning make 6, and the stale logger in row 3 now shows
  // "warning".
  EXPECT_EQ(controller->Site().active.size(), 6U);
  EXPECT_EQ(window->Loggers.item(3, SiteWindow::State)->text(), "warning");
}

TEST(SiteControllerTest, AnArchiveThatCannotBeReadIsToldNotThrown) {
  QTemporaryDir dir;
  // The file does not exist in the new folder; the failed read is expected to arrive as a
  // refreshed signal with Problem() set and an empty site.
  SiteController controller(dir.filePath("none.sqlite").toStdString(),
                            archive::ThisProcessActor("quillon", "1.0.0"));
  QSignalSpy spy(&controller, &SiteController::refreshed);
  controller.Refresh();
  ASSERT_TRUE(spy.wait(5000));
  EXPECT_FALSE(controller.Problem().empty());
  EXPECT_TRUE(controller.Site().loggers.empty());
}

} // namespace
} // namespace quillon
