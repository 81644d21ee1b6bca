// The Archive window's "Audit trail" tab over a SQLite archive: the events of the logger and
// range shown, newest first, and the check of the chain, intact and after an event was changed
// behind the program's back.

#include "archive_window/archive_window.h"
#include "report/raw_block_fixture.h"
#include "support/scripted_dialogs.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace quillon {
namespace {

constexpr const char* kShownMac = "00:0E:C6:0A:0B:0C";
constexpr const char* kNeighbourMac = "00:0E:C6:0D:0E:0F";

archive::AuditActor Auditor() {
  return {"ana", "lab-pc", "quillon-cli", "1.2.0"};
}

class AuditTabTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("archive.sqlite").toStdString();
    auto opened = archive::Archive::Open(path);
    ASSERT_TRUE(opened) << opened.error();
    archive::DownloadedBlock block;
    block.stamp = "2026/11/05-08:00:00";
    block.bytes = testing::Block({{5, 8, 0, 50, 500}, {5, 8, 1, 60, 500}}, 1);
    block.deviceType = 1;
    for (const char* mac : {kShownMac, kNeighbourMac}) {
      const archive::LoggerIdentity logger{mac, archive::LoggerModel{0xD1, 1},
                                           archive::FirmwareVersion{1, 5}, "Cold room", 60};
      ASSERT_TRUE(opened->Store(logger, std::span(&block, 1)));
    }
    // 1 and 3 of the logger shown, 2 of its neighbour, 4 of none.
    const std::vector<archive::AuditEntry> entries = {
        {kShownMac, "logger interval", R"({"interval_s":60})", R"({"interval_s":300})",
         "<b>weekly</b> review"},
        {kNeighbourMac, "log sync", std::nullopt, R"({"blocks_read":2})", std::nullopt},
        {kShownMac, "archive export", std::nullopt,
         R"({"file":")" + std::string(300, 'x') + R"(.csv"})", std::nullopt},
        {std::nullopt, "archive import", std::nullopt, "{}", std::nullopt},
    };
    for (const archive::AuditEntry& entry : entries)
      ASSERT_TRUE(opened->RecordEvent(Auditor(), entry));
  }

  // Shows the logger over a range that holds today, when the events were recorded.
  static void ShowAroundToday(ArchiveWindow& window) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    window.FromEdit.setDateTime(now.addDays(-1));
    window.ToEdit.setDateTime(now.addDays(1));
    QTest::mouseClick(&window.ShowButton, Qt::LeftButton);
  }

  static QString CheckOutcome(ArchiveWindow& window) {
    QSignalSpy checked(&window.AuditTrail, &AuditTrailPanel::checked);
    QTest::mouseClick(&window.AuditTrail.CheckButton, Qt::LeftButton);
    EXPECT_TRUE(checked.wait(10000));
    return window.AuditTrail.CheckResult.text();
  }

  QTemporaryDir dir;
  std::string path;
  ScriptedDialogs dialogs;
};

TEST_F(AuditTabTest, ShowsTheEventsOfTheLoggerAndRangeShownNewestFirst) {
  ArchiveController controller(path);
  ArchiveWindow window(controller, dialogs);
  window.Open();
  ASSERT_EQ(window.SelectedMac(), kShownMac);
  QTableWidget& events = window.AuditTrail.Events;
  // The last 7 days of its records are in November: nothing was recorded then.
  EXPECT_EQ(events.rowCount(), 0);
  EXPECT_TRUE(window.AuditTrail.Scope.text().startsWith("No audit events"))
      << window.AuditTrail.Scope.text().toStdString();

  ShowAroundToday(window);
  ASSERT_EQ(events.rowCount(), 2) << window.AuditTrail.Scope.text().toStdString();
  const auto cell = [&](int row, int column) { return events.item(row, column)->text(); };
  EXPECT_EQ(cell(0, AuditTrailPanel::kWhat), "archive export");
  EXPECT_EQ(cell(1, AuditTrailPanel::kWhat), "logger interval");
  EXPECT_TRUE(cell(1, AuditTrailPanel::kTime).endsWith(" UTC"));
  EXPECT_EQ(cell(1, AuditTrailPanel::kTime).size(), 23);
  EXPECT_EQ(cell(1, AuditTrailPanel::kWho), "ana@lab-pc");
  EXPECT_EQ(cell(1, AuditTrailPanel::kProgram), "quillon-cli 1.2.0");
  EXPECT_EQ(cell(1, AuditTrailPanel::kChange),
            QString::fromUtf8(R"({"interval_s":60} → {"interval_s":300})"));
  // A stored text is shown as written, never as markup, and whole in the tooltip.
  EXPECT_EQ(cell(1, AuditTrailPanel::kReason), "<b>weekly</b> review");
  EXPECT_NE(events.item(1, AuditTrailPanel::kReason)->toolTip().indexOf("&lt;b&gt;weekly"), -1);
  EXPECT_NE(events.item(0, AuditTrailPanel::kChange)->toolTip().indexOf(QString(300, 'x')), -1);

  // The neighbour shows its own event only.
  window.Loggers.selectRow(1);
  ASSERT_EQ(window.SelectedMac(), kNeighbourMac);
  ShowAroundToday(window);
  ASSERT_EQ(events.rowCount(), 1);
  EXPECT_EQ(cell(0, AuditTrailPanel::kWhat), "log sync");
}

TEST_F(AuditTabTest, TheChainCheckSaysIntactOrNamesTheChangedEvent) {
  ArchiveController controller(path);
  ArchiveWindow window(controller, dialogs);
  window.Open();
  const QString intact = CheckOutcome(window);
  EXPECT_TRUE(intact.startsWith("The audit trail is intact: 4 event(s) and 2 stored block(s)"))
      << intact.toStdString();

  // A value changed behind the program's back, its refusal dropped first.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const int changed = sqlite3_exec(db,
                                   "DROP TRIGGER audit_events_refuse_update;"
                                   "UPDATE audit_events SET after_value = '{\"interval_s\":60}' "
                                   "WHERE sequence = 1",
                                   nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(changed, SQLITE_OK);

  const QString broken = CheckOutcome(window);
  EXPECT_TRUE(broken.startsWith("The audit trail is NOT intact: event 1 (")) << broken.toStdString();
  EXPECT_NE(broken.indexOf("logger interval) does not match its hash"), -1) << broken.toStdString();
  EXPECT_EQ(window.AuditTrail.CheckResult.palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
}

} // namespace
} // namespace quillon
