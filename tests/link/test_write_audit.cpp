// Each window's write to the stand-in logger leaves one audit event in a SQLite archive: the
// logger's MAC, its values before and after, the outcome, and the reason where one was asked for.

#include "archive/archive.h"
#include "core/settings_files.h"
#include "core/text.h"
#include "data_logger_window/data_logger_fixture.h"
#include "link/link_fixture.h"
#include "link/log_config_sender.h"
#include "logs/archive_write_audit.h"
#include "logs/log_chart_controller.h"
#include "setup_window/setup_flows.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace quillon::testing {
namespace {

// Gives every test its own archive folder and an ArchiveWriteAudit on the link, together with the
// window controllers that write through that link. The audit's opener, reason asker and warner all
// reach back into this fixture only when they are called.
class WriteAuditTest : public LinkTest {
public:
  void SetUp() override {
    LinkTest::SetUp();
    // The process id and the test name keep concurrent runs and separate tests out of each other's
    // folders. The folder is emptied first so an archive left from an earlier run adds no events.
    folder_ = std::filesystem::temp_directory_path() /
              ("quillon-write-audit-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    location_ = (folder_ / "archive.sqlite").string();
    // The audit is attached before the link comes up and detached in TearDown. The link, in the
    // base class, outlives this class's own members, audit among them, during destruction.
    link.UseWriteAudit(&audit);
    LinkUp();
  }
  void TearDown() override {
    link.UseWriteAudit(nullptr);
    std::filesystem::remove_all(folder_);
  }

  // Opens the archive afresh on each call so every write so far is read back. A failure to open or
  // to read gives an empty list, which the count checks then catch.
  std::vector<archive::AuditEvent> Events() {
    archive::Result<archive::Archive> opened = archive::Archive::Open(location_);
    if (!opened)
      return {};
    archive::Result<std::vector<archive::AuditEvent>> events = opened->AuditEvents({});
    return events ? *events : std::vector<archive::AuditEvent>{};
  }

  // Counts the journal frames that carry the given command code, to tell whether a write reached
  // the logger.
  std::size_t FramesOf(std::uint8_t code) const {
    std::size_t count = 0;
    for (const sim::JournalEntry& entry : logger->Frames())
      count += entry.command == code ? 1 : 0;
    return count;
  }

  std::filesystem::path folder_;
  std::string location_;
  // When set, the audit's opener fails with the text that the warning in the last test quotes.
  bool archiveAway_ = false;
  ScriptedDialogs dialogs;
  // The opener reads location_ only when called, after SetUp has set it. A reason is whatever the
  // next scripted text answer is. Warnings become Warning boxes titled Audit trail.
  ArchiveWriteAudit audit{
      {"tester", "host", "quillon", "0"},
      [this]() -> archive::Result<archive::Archive> {
        if (archiveAway_)
          return archive::Failure{"the archive is away"};
        return archive::Archive::Open(location_);
      },
      [this](std::string_view what) {
        return dialogs.AskText("Reason for the change", std::string(what));
      },
      [this](const std::string& warning) {
        dialogs.ShowMessage(BoxKind::Warning, "Audit trail", warning);
      }};
  // Declared before the controllers that are built from it, since members are built in declaration
  // order.
  LogConfigSender sender{link};
  DataLoggerController loggerWindow{link, sender};
  LogChartController chart{link, sender, dialogs};
  SetupFlows setup{link};
};

// An empty before or after substring matches any text, because find of an empty string returns 0.
struct WriteCase {
  const char* name;
  std::function<void(WriteAuditTest&)> write;
  std::string action;
  std::string before; // a part of the before values
  std::string after;  // a part of the after values
};

TEST_F(WriteAuditTest, EachWindowsWriteIsOneEventWithValuesBeforeAndAfter) {
  // The six writes run in turn on one logger and one archive, so each row is checked by the event
  // count rising by exactly one.
  const std::vector<WriteCase> cases = {
      {"data logger window: interval",
       [](WriteAuditTest& t) {
         LogConfigEntry entry = Untouched(t.loggerWindow.View());
         entry.interval = "2 Min";
         ASSERT_TRUE(t.loggerWindow.ApplyLogConfig(entry).ok());
       },
       "data log settings", "\"interval_seconds\":60", "\"interval_seconds\":120"},
      {"data logger window: output rules",
       [](WriteAuditTest& t) {
         RuleEntries rules = UntouchedRules(t.loggerWindow.View());
         rules[0].source = 1;
         rules[0].lower = "20";
         rules[0].upper = "30.5";
         ASSERT_TRUE(t.loggerWindow.ApplyOutputRules(rules).ok());
       },
       "output rules", "\"rules\":[", "\"upper\":30.5"},
      {"main window: sensor offset", [](WriteAuditTest& t) { t.main.SetOffset(0, 7); },
       "sensor offsets", "\"offsets\":[0,", "\"offsets\":[7,"},
      {"setup window: location",
       [](WriteAuditTest& t) { ASSERT_TRUE(t.setup.settings.WriteLocation("Cold room 2").ok()); },
       "file store", "\"location\":", "\"file\":\"/local/locate.cfg\",\"sha256\":\""},
      {"setup window: reset",
       [](WriteAuditTest& t) { ASSERT_TRUE(t.setup.maintenance.ResetToDefault().ok()); },
       "reset to defaults", "", "\"outcome\":\"accepted\""},
      {"log chart window: stop before a download",
       [](WriteAuditTest& t) { ASSERT_TRUE(t.chart.StopLogging().ok()); }, "data log stopped",
       "\"enabled\":true", "\"enabled\":false"},
  };
  const std::string mac = FormatMac(records.identity.mac);
  std::size_t seen = 0;
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.write(*this);
    const std::vector<archive::AuditEvent> events = Events();
    // seen + 1 proves the write added one event and no more; for the third row seen is 2, so three
    // events must be present.
    ASSERT_EQ(events.size(), seen + 1);
    const archive::AuditEntry& entry = events.back().entry;
    seen = events.size();
    EXPECT_EQ(entry.action, c.action);
    EXPECT_EQ(entry.loggerMac.value_or(""), mac);
    // The reset row's empty before passes even when before is absent, since value_or gives an
    // empty string to search.
    EXPECT_NE(entry.before.value_or("").find(c.before), std::string::npos) << *entry.before;
    ASSERT_TRUE(entry.after);
    EXPECT_TRUE(entry.after->starts_with("{\"outcome\":\"accepted\"")) << *entry.after;
    EXPECT_NE(entry.after->find(c.after), std::string::npos) << *entry.after;
    // No reason is stored because RequireReason was never switched on here.
    EXPECT_FALSE(entry.reason);
  }
  EXPECT_TRUE(dialogs.Prompts().empty()); // no reason is asked for by default
  archive::Result<archive::Archive> opened = archive::Archive::Open(location_);
  ASSERT_TRUE(opened);
  // VerifyAudit runs over all six events; when it fails, its problem text is printed.
  const archive::Result<archive::AuditCheck> check = opened->VerifyAudit();
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->intact) << check->problem;
}

TEST_F(WriteAuditTest, ARefusedWriteIsRecordedAsRefusedAndTheValuesStay) {
  // Set_Range_Cfg answers with the fault status here, so the logger refuses the output rules
  // write, yet the write still leaves one event.
  logger->SetFaults({.status = 0x15}, {.command = cmd::Set_Range_Cfg});
  RuleEntries rules = UntouchedRules(loggerWindow.View());
  rules[0].source = 1;
  rules[0].lower = "20";
  rules[0].upper = "30.5";
  EXPECT_FALSE(loggerWindow.ApplyOutputRules(rules).ok());
  const std::vector<archive::AuditEvent> events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].entry.action, "output rules");
  EXPECT_TRUE(events[0].entry.after->starts_with("{\"outcome\":\"refused\",\"problem\":\"refused"))
      << *events[0].entry.after;
  // The asked-for upper value 30.5 is absent from the record.
  EXPECT_EQ(events[0].entry.after->find("30.5"), std::string::npos);
}

TEST_F(WriteAuditTest, WithReasonsRequiredCancelSendsNothingAndAGivenReasonIsKept) {
  audit.RequireReason(true);
  LogConfigEntry entry = Untouched(loggerWindow.View());
  entry.interval = "2 Min";
  // A cancelled prompt (no value) and a blank answer both count as no reason, and each refusal
  // sends nothing.
  for (const std::optional<std::string>& refusal :
       {std::optional<std::string>(), std::optional<std::string>("  ")}) {
    dialogs.QueueText(refusal);
    const ApplyReport report = loggerWindow.ApplyLogConfig(entry);
    EXPECT_FALSE(report.ok());
    EXPECT_NE(report.message.find("no reason was given"), std::string::npos) << report.message;
  }
  // There is no Set_Func_Cfg frame and no event after the two refusals, because the reason is
  // asked for before anything is sent.
  EXPECT_EQ(FramesOf(cmd::Set_Func_Cfg), 0u);
  EXPECT_TRUE(Events().empty());

  dialogs.QueueText("probe moved to shelf 3");
  ASSERT_TRUE(loggerWindow.ApplyLogConfig(entry).ok());
  EXPECT_EQ(FramesOf(cmd::Set_Func_Cfg), 1u);
  // A settings write of several files asks once.
  dialogs.QueueText("new site network");
  ASSERT_TRUE(setup.settings.WriteApSettings({"site-ap", "secret-key", kKeyTypeWpa}).ok());
  // Four prompts: the two refused, the accepted one, and a single one for the several-file AP
  // write.
  EXPECT_EQ(dialogs.Prompts().size(), 4u);
  const std::vector<archive::AuditEvent> events = Events();
  // The first event is the log settings write; every later one belongs to the AP write and carries
  // its reason.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].entry.reason.value_or(""), "probe moved to shelf 3");
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i].entry.reason.value_or(""), "new site network");
    // A key file is named, never hashed.
    if (events[i].entry.after->find("ap_key") != std::string::npos) {
      EXPECT_EQ(events[i].entry.after->find("sha256"), std::string::npos);
    }
  }
}

TEST_F(WriteAuditTest, AWriteThatCannotBeRecordedIsMadeAndWarnedOf) {
  // With the archive away, the sensor offset still goes out as one Set_Item_Sub frame, and the
  // single warning names the action and the opener's failure text.
  archiveAway_ = true;
  main.SetOffset(1, -3);
  EXPECT_EQ(FramesOf(cmd::Set_Item_Sub), 1u);
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].kind, BoxKind::Warning);
  EXPECT_EQ(dialogs.Boxes()[0].text,
            "The logger was changed (sensor offsets), but the change is not recorded in the "
            "audit trail: the archive is away.");
}

} // namespace
} // namespace quillon::testing
