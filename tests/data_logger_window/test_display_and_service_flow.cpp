// Display pages (Set_Item_Sub 0x20) and the service panel's test items against the stand-in
// logger.

#include "data_logger_fixture.h"

namespace quillon::testing {
namespace {

using Display = DataLoggerTest;
using Service = DataLoggerTest;

TEST_F(Display, PagesAndSlideInterval) {
  // Device type 1 is a model that has display pages, so the apply is sent.
  LinkTo(1);
  const struct {
    DisplayEntry entry;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {{0x07, 3}, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x33, 0x20, 0x07, 0x03})},
      {{0x3F, 5}, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x33, 0x20, 0x3F, 0x05})},
      {{0x00, 1}, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x33, 0x20, 0x00, 0x01})},
  };
  for (const auto& c : cases) {
    logger->ClearJournal();
    // Each apply sends exactly one Set_Item_Sub frame whose last two bytes are the page flags and
    // the slide seconds. On success both the record and the logger's state take the new values.
    const ApplyReport report = controller.ApplyDisplayConfig(c.entry);
    EXPECT_TRUE(report.ok()) << report.message;
    EXPECT_EQ(report.status, "Set Item Sub 0x20 done!!");
    ASSERT_EQ(Sent(cmd::Set_Item_Sub).size(), 1u);
    EXPECT_EQ(Sent(cmd::Set_Item_Sub)[0], c.bytes);
    EXPECT_EQ(records.display.pageFlags, c.entry.pageFlags);
    EXPECT_EQ(logger->State().slideSeconds, c.entry.slideSeconds);
  }
  EXPECT_TRUE(Traced("Set Item Sub 0x20 done!!"));
}

TEST_F(Display, ReportedSlideIntervals) {
  // 0 shows the default 2; a value the box does not offer is shown and goes back unchanged.
  const struct {
    std::uint8_t reported;
    std::uint8_t shown;
  } cases[] = {{0, 2}, {3, 3}, {4, 4}, {255, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.reported));
    LinkTo(1, [&](sim::DeviceState& s) { s.slideSeconds = c.reported; });
    const LoggerWindowView view = controller.View();
    EXPECT_TRUE(view.displayEnabled);
    EXPECT_EQ(view.slideSeconds, c.shown);
    EXPECT_EQ(records.display.slideSeconds, c.reported); // showing changes no record
    // A reported value goes back as shown. 4 and 255 are not among the offered intervals, but they
    // pass here because they equal what the logger reported.
    ASSERT_TRUE(controller.ApplyDisplayConfig({view.pageFlags, view.slideSeconds}).ok());
    EXPECT_EQ(logger->State().slideSeconds, c.shown);
  }
  LinkTo(1, [](sim::DeviceState& s) { s.slideSeconds = 2; });
  // A typed value outside 1, 2, 3 and 5 that the logger did not report is refused before any frame
  // is built.
  EXPECT_EQ(controller.ApplyDisplayConfig({0x01, 7}).message,
            "Slide interval 7 Sec is not one of 1, 2, 3 or 5 Sec.");
  EXPECT_TRUE(Sent(cmd::Set_Item_Sub).empty());
}

TEST_F(Display, OnlyTheModelWithoutLightSensorHasPages) {
  // Device type 10 reports no display, so the apply is refused before any frame, not just
  // Set_Item_Sub, goes out.
  LinkTo(10);
  EXPECT_FALSE(controller.View().displayEnabled);
  EXPECT_EQ(controller.ApplyDisplayConfig({0x3F, 2}).message,
            "This logger has no display pages to set.");
  EXPECT_TRUE(Frames().empty());
}

TEST_F(Display, ARefusalIsReportedAndReleasesTheWindow) {
  LinkTo(1, [](sim::DeviceState& s) { s.pageFlags = 0x3F; });
  // Only the first Set_Item_Sub is answered with status 0x15.
  logger->SetFaults(Refusing(), {.command = cmd::Set_Item_Sub, .firstN = 1});
  const ApplyReport report = controller.ApplyDisplayConfig({0x01, 1});
  EXPECT_EQ(report.message, "Set_Item_Sub 0x20 failed: refused (status 0x15).");
  EXPECT_TRUE(Traced("Set Item Sub 0x20 fail!!"));
  EXPECT_EQ(session.pendingCommand, 0);
  EXPECT_EQ(records.display.pageFlags, 0x3F);
  // A following apply of a different kind still succeeds, which shows the refusal cleared the
  // pending command instead of leaving the window waiting.
  EXPECT_TRUE(controller.ApplyOutputRules(UntouchedRules(controller.View())).ok());
}

TEST_F(Service, TestItemsSendTheirBytes) {
  LinkTo(10);
  const struct {
    std::uint8_t item;
    std::vector<std::uint8_t> bytes;
    const char* trace; // nullptr: no reply expected
  } cases[] = {
      {test_item::Erase, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x70, 0x10, 0, 0, 0, 0}),
       "Test Item Sub 0x10 done!!"},
      {test_item::WriteFram, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x70, 0x16, 0, 0, 0, 0}),
       "Test Item Sub 0x16 done!!"},
      {test_item::ChipErase, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x70, 0x14, 0, 0, 0, 0}), nullptr},
  };
  for (const auto& c : cases) {
    logger->ClearJournal();
    const ApplyReport report = controller.SendTestItem(c.item);
    EXPECT_TRUE(report.ok()) << report.message;
    // The frame may arrive after the call returns, so the test waits up to two seconds for it
    // before reading the journal.
    ASSERT_TRUE(logger->WaitForFrames(1, std::chrono::seconds(2)));
    EXPECT_EQ(Sent(cmd::Test_Item_Sub)[0], c.bytes);
    if (c.trace) {
      EXPECT_TRUE(Traced(c.trace));
    }
    // Nothing is left pending, so the window's Apply buttons still send.
    EXPECT_EQ(session.pendingCommand, 0);
  }
  // Chip erase expects no reply, so its outcome is Sent rather than a reply-based result.
  EXPECT_EQ(controller.SendTestItem(test_item::ChipErase).outcome.kind, OutcomeKind::Sent);
}

TEST_F(Service, DumpPageNumbers) {
  LinkTo(10);
  // The page text is read as hex without a prefix: "0100" is page 0x100, sent as 00 00 01 00.
  ASSERT_TRUE(controller.DumpPage("0100").ok());
  EXPECT_EQ(Sent(cmd::Test_Item_Sub)[0],
            Bytes({0x5A, 0x35, 0x77, 0xA5, 0x70, 0x13, 0x00, 0x00, 0x01, 0x00}));
  logger->ClearJournal();

  // The text is checked with "0x" put in front, which is why an empty field reports '0x'.
  EXPECT_EQ(controller.DumpPage("ZZ").message, "'0xZZ' is not a valid integer value");
  EXPECT_EQ(controller.DumpPage("").message, "'0x' is not a valid integer value");
  // Nine hex digits are more than the four bytes the request carries, so the page is refused with
  // nothing sent.
  EXPECT_EQ(controller.DumpPage("100000000").message, "Page 0x100000000 does not fit in 32 bits.");
  EXPECT_TRUE(Frames().empty());

  // The logger refuses a page beyond its memory: traced, reported, nothing left pending.
  const ApplyReport refused = controller.DumpPage("FFFFFFFF");
  EXPECT_EQ(refused.message, "Test_Item_Sub 0x13 failed: refused (status 0x15).");
  EXPECT_TRUE(Traced("Test Item Sub 0x13 fail!!"));
  EXPECT_EQ(session.pendingCommand, 0);
}

TEST_F(Service, UsesTheNormalSendingChecks) {
  LinkTo(10);
  // While another command waits for its reply, every test item is held back, even chip erase,
  // which expects no reply itself.
  session.pendingCommand = cmd::Set_Range_Cfg;
  EXPECT_EQ(controller.SendTestItem(test_item::Start).outcome.kind, OutcomeKind::Pending);
  EXPECT_EQ(controller.SendTestItem(test_item::ChipErase).outcome.kind, OutcomeKind::Pending);
  session.pendingCommand = 0;
  // With the PC's only network moved elsewhere, the host check fails before anything is sent.
  inventory.SetSingleWifi("1", {"10.0.0.5"});
  EXPECT_EQ(controller.SendTestItem(test_item::Start).outcome.kind, OutcomeKind::HostCheckFailed);
  EXPECT_TRUE(Frames().empty());
}

} // namespace
} // namespace quillon::testing
