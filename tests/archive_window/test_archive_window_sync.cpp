// "Sync now" in the Archive window, offscreen, against the stand-in logger on 127.0.0.1: what the
// operator is asked, what the logger received, what the archive and the window show after.

#include "archive_window/archive_window.h"
#include "logs/block_archiver.h"
#include "logs/log_flow_fixture.h"

#include <algorithm>

namespace quillon::testing {
namespace {

// Drives the Archive window's Sync button through a BlockArchiver that shares the fixture's link,
// controller and dialogs, then checks three things: the commands in the logger's journal, the
// scripted dialog boxes, and the window's logger table and message. Each test either links the
// logger with LinkUp first or leaves it unlinked. Any answer to the question is queued on the
// dialogs before the click. The checks that follow the click straight away rely on the sync having
// finished when click returns.
constexpr std::uint8_t kReadSpiBuffer = 0x58;
constexpr std::uint8_t kSetFuncCfg = 0xD7;

class ArchiveWindowSyncTest : public LogFlowTest {
protected:
  // Both waits are set to zero so the sync does not pause during reads or after logging is
  // stopped. ConnectSync must run before any test clicks Sync, or the button has no archiver to
  // drive.
  void SetUp() override {
    LogFlowTest::SetUp();
    controller.waits.readSpi = std::chrono::milliseconds(0);
    controller.waits.stopLogging = std::chrono::milliseconds(0);
    window.ConnectSync(archiver);
  }

  // Counts the sent frames carrying this command byte, out of everything the logger has received.
  std::size_t CountOf(std::uint8_t command) const {
    const std::vector<std::uint8_t> commands = Commands();
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
  }

  // Members are built in declaration order, so the archiver and the archive controller both get
  // the path, and the window is only built once its controller exists.
  std::string path = PathIn("archive.sqlite");
  BlockArchiver archiver{link, controller, dialogs, path};
  ArchiveController archiveController{path};
  ArchiveWindow window{archiveController, dialogs};
};

TEST_F(ArchiveWindowSyncTest, ARecordingLoggerIsSyncedAfterTheOperatorAgreesAndLogsAgain) {
  LinkUp();
  window.Open();
  // The archive starts empty, so the one row expected later can only come from the sync.
  ASSERT_EQ(window.Loggers.rowCount(), 0);
  // The journal is cleared so the counts below cover only what the sync sends.
  logger->ClearJournal();
  dialogs.QueueAnswer(BoxAnswer::Yes);
  window.SyncButton.click();

  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Question);
  EXPECT_GT(CountOf(kReadSpiBuffer), 0u);
  // A running log configuration after the sync shows that logging was started again.
  EXPECT_EQ(logger->State().logConfig.running, 1);
  ASSERT_EQ(window.Loggers.rowCount(), 1);
  EXPECT_EQ(window.Loggers.item(0, 1)->text().toStdString(), LinkedLoggerIdentity(link).mac);
  EXPECT_EQ(window.SelectedMac(), LinkedLoggerIdentity(link).mac);
  const std::string message = window.Message.text().toStdString();
  EXPECT_TRUE(message.starts_with("Sync: ")) << message;
  EXPECT_NE(message.find(" blocks read, 0 skipped, "), std::string::npos) << message;
  EXPECT_NE(message.find("Logging started again."), std::string::npos) << message;
  // Once the sync ends, the window is back to idle: Sync enabled, progress and Cancel hidden.
  EXPECT_TRUE(window.SyncButton.isEnabled());
  EXPECT_TRUE(window.SyncProgress.isHidden());
  EXPECT_TRUE(window.CancelButton.isHidden());
}

TEST_F(ArchiveWindowSyncTest, DecliningToStopTheLoggerSendsNothing) {
  LinkUp();
  window.Open();
  logger->ClearJournal();
  dialogs.QueueAnswer(BoxAnswer::No);
  window.SyncButton.click();
  // With No queued, neither command reaches the logger and no logger is stored.
  EXPECT_EQ(CountOf(kSetFuncCfg), 0u);
  EXPECT_EQ(CountOf(kReadSpiBuffer), 0u);
  EXPECT_EQ(window.Loggers.rowCount(), 0);
  EXPECT_EQ(window.Message.text(), "Nothing was synced: the logger goes on recording.");
}

TEST_F(ArchiveWindowSyncTest, CancelStopsTheSyncKeepsWhatWasStoredAndLogsAgain) {
  LinkUp();
  window.Open();
  // Cancel is clicked once more than one block's worth of bytes is reported done. The isEnabled
  // check keeps later progress reports from clicking it again.
  QObject::connect(&archiver, &BlockArchiver::syncProgress, [&](qint64 done, qint64) {
    if (done > static_cast<qint64>(kLogBlockSize) && window.CancelButton.isEnabled())
      window.CancelButton.click();
  });
  dialogs.QueueAnswer(BoxAnswer::Yes);
  window.SyncButton.click();
  // The question only: a cancel the operator asked for is no error box.
  EXPECT_EQ(dialogs.Boxes().size(), 1u);
  const std::string message = window.Message.text().toStdString();
  EXPECT_NE(message.find("Sync: 1 blocks read"), std::string::npos) << message;
  EXPECT_NE(message.find(". The sync was cancelled while"), std::string::npos) << message;
  EXPECT_NE(message.find("Logging started again."), std::string::npos) << message;
  EXPECT_EQ(logger->State().logConfig.running, 1);
  EXPECT_EQ(window.Loggers.rowCount(), 1);
}

TEST_F(ArchiveWindowSyncTest, WithoutALinkedLoggerNothingIsSentAndTheOperatorIsTold) {
  // LinkUp is never called here, so there is no link and no frame may be sent.
  window.Open();
  window.SyncButton.click();
  EXPECT_TRUE(Frames().empty());
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_NE(dialogs.Boxes()[0].text.find("No logger is linked"), std::string::npos);
}

} // namespace
} // namespace quillon::testing
