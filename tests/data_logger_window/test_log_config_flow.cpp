// Set_Func_Cfg from the data logger window against the stand-in logger.

#include "data_logger_fixture.h"

namespace quillon::testing {
namespace {

using Log = DataLoggerTest;

TEST_F(Log, ApplySendsTheScheduleAndTheLoggerTakesIt) {
  // Device type 10 is the model used for all log-config applies here.
  LinkTo(10);
  LogConfigEntry entry;
  entry.enabled = true;
  entry.schedule = true;
  entry.overwrite = false;
  entry.interval = "1 Hr";
  entry.startDate = CalendarDate{2022, 5, 18};
  entry.startTime = "14:03:59";
  entry.endDate = CalendarDate{2023, 1, 1};
  entry.endTime = "00:00:00";

  // The text fields are converted before sending: "1 Hr" becomes 3600 seconds, and each date and
  // time is packed as six hex digits, so 2022/5/18 becomes 0x220518.
  const ApplyReport report = controller.ApplyLogConfig(entry);

  EXPECT_TRUE(report.ok()) << report.message;
  EXPECT_EQ(report.status, "Write config Done!");
  EXPECT_EQ(status.result, "Write config Done!");
  EXPECT_TRUE(report.message.empty());
  ASSERT_EQ(Sent(cmd::Set_Func_Cfg).size(), 1u);
  // Byte 7 is 0x00 because overwrite is off; the builder case with fullAction 1 sends 0x01 there.
  // The interval 3600 = 0x000E10 comes last.
  EXPECT_EQ(Sent(cmd::Set_Func_Cfg)[0],
            Bytes({0x5A, 0x35, 0x77, 0xA5, 0xD7, 0x01, 0x01, 0x00, 0x22, 0x05, 0x18, 0x14,
                   0x03, 0x59, 0x23, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x10}));
  // The trace shows the interval in decimal seconds and each date and time as its six hex digits
  // before the command name.
  for (const char* line : {"3600", "220518", "140359", "230101", "000000", "Set_Func_Cfg"})
    EXPECT_TRUE(Traced(line)) << line;
  EXPECT_EQ(records.log.intervalSeconds, 3600u);
  EXPECT_EQ(records.log.startDate, 0x220518u);
  EXPECT_EQ(session.pendingCommand, 0);

  // What the logger reports back on the next Get-device.
  LinkTo(10);
  const LoggerWindowView view = controller.View();
  EXPECT_EQ(view.interval, "1 Hr");
  EXPECT_TRUE(view.schedule);
  EXPECT_FALSE(view.overwrite);
  EXPECT_EQ(logger->State().logConfig.endDate, 0x230101u);
}

// An Apply that changes nothing sends back exactly what the logger reported, odd values too.
TEST_F(Log, UntouchedApplySendsTheReportedRecordBack) {
  const struct {
    const char* name;
    std::uint32_t startDate, startTime, endDate, endTime, interval;
  } cases[] = {
      {"plain", 0x230101, 0x080000, 0x991231, 0x235959, 5},
      {"not BCD", 0x1A2B3C, 0x256199, 0xFFFFFF, 0x0A0A0A, 90},
      {"no date", 0x000000, 0x000000, 0x230229, 0x240000, 3599},
      {"odd intervals", 0x220518, 0x140359, 0x220519, 0x000000, 7200},
      {"widest interval", 0x220518, 0x140359, 0x220519, 0x000000, 0xFFFFFF},
      {"one second", 0x220518, 0x140359, 0x220519, 0x000000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored values include digits above 9, all-FF fields and the widest 24-bit interval. An
    // untouched apply must send every one of them back unchanged instead of re-encoding it from
    // the shown text.
    LinkTo(10, [&](sim::DeviceState& s) {
      s.logConfig = {};
      s.logConfig.enabled = 0;
      s.logConfig.recordMode = 1;
      s.logConfig.fullAction = 0;
      s.logConfig.startDate = c.startDate;
      s.logConfig.startTime = c.startTime;
      s.logConfig.endDate = c.endDate;
      s.logConfig.endTime = c.endTime;
      s.logConfig.intervalSeconds = c.interval;
    });
    const LogConfig before = records.log;
    const ApplyReport report = controller.ApplyLogConfig(Untouched(controller.View()));
    ASSERT_TRUE(report.ok()) << report.message;
    const sim::LogConfigState after = logger->State().logConfig;
    EXPECT_EQ(after.startDate, c.startDate);
    EXPECT_EQ(after.startTime, c.startTime);
    EXPECT_EQ(after.endDate, c.endDate);
    EXPECT_EQ(after.endTime, c.endTime);
    EXPECT_EQ(after.intervalSeconds, c.interval);
    EXPECT_EQ(after.recordMode, 1);
    EXPECT_EQ(after.fullAction, 0);
    EXPECT_EQ(after.enabled, 0);
    EXPECT_EQ(records.log.startTime, before.startTime);
  }
}

// Every interval text either reaches the logger as the seconds it means, or is refused with a
// message and nothing is sent.
TEST_F(Log, IntervalTextsThatAreNotSentAndThoseThatAre) {
  LinkTo(10, [](sim::DeviceState& s) {
    // The interval of 0 is outside what an apply will accept, but it can still be shown as
    // reported.
    s.logConfig = {.enabled = 1,
                   .running = 1,
                   .reportedRunning = std::nullopt,
                   .recordMode = 1,
                   .fullAction = 0,
                   .startDate = 0x220518,
                   .startTime = 0x140359,
                   .endDate = 0x230101,
                   .endTime = 0x080000,
                   .intervalSeconds = 0};
  });
  const LoggerWindowView view = controller.View();
  EXPECT_EQ(view.interval, "0 Sec");
  // Every frame in the cases shares these 20 bytes; only the three interval bytes differ. The end
  // time 0x080000 appears as 08 00 00.
  const std::vector<std::uint8_t> head{0x5A, 0x35, 0x77, 0xA5, 0xD7, 0x01, 0x01, 0x00, 0x22, 0x05,
                                       0x18, 0x14, 0x03, 0x59, 0x23, 0x01, 0x01, 0x08, 0x00, 0x00};
  const auto unitMessage = [](const std::string& text) {
    return "Sampling interval '" + text +
           "' is not a number of seconds, minutes or hours: type for example 30 Sec, 2 Min or 1 "
           "Hr.";
  };

  const struct {
    const char* text;
    std::string message; // empty: sent
    std::vector<std::uint8_t> interval;
  } cases[] = {
      {"0 Sec", "The sampling interval must be at least 1 Sec.", {}},
      {"abc Sec", "'abc' is not a valid integer value", {}},
      {"16777216 Sec", "The sampling interval can be at most 16777215 Sec (4660 Hr).", {}},
      {"7 x", unitMessage("7 x"), {}},
      {"5 ms", unitMessage("5 ms"), {}},
      {"", unitMessage(""), {}},
      {"2 h", "", {0x00, 0x1C, 0x20}},
      {"2 H", "", {0x00, 0x1C, 0x20}},
      {"2 hr", "", {0x00, 0x1C, 0x20}},
      {"5 min", "", {0x00, 0x01, 0x2C}},
      {"90 s", "", {0x00, 0x00, 0x5A}},
      {"30", "", {0x00, 0x00, 0x1E}},
      {"2 Min", "", {0x00, 0x00, 0x78}},
      {"30 Sec", "", {0x00, 0x00, 0x1E}},
      {"24 Hr", "", {0x01, 0x51, 0x80}},
  };
  // Units are matched without regard to case, with h/hr, min and s or sec accepted; a bare number
  // counts as seconds. "2 h" gives 7200 = 00 1C 20, and "24 Hr" gives 86400 = 01 51 80.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    logger->ClearJournal();
    status.result.clear();
    const LogConfig before = records.log;
    LogConfigEntry entry = Untouched(view);
    entry.interval = c.text;
    const ApplyReport report = controller.ApplyLogConfig(entry);
    EXPECT_EQ(report.message, c.message);
    // A refused interval puts the message after "Nothing was sent: " in the status and sends no
    // frame. The result line and the record are left as they were.
    if (c.interval.empty()) {
      EXPECT_FALSE(report.ok());
      EXPECT_EQ(report.boxKind, BoxKind::Error);
      EXPECT_EQ(report.status, "Nothing was sent: " + c.message);
      EXPECT_TRUE(Frames().empty());
      EXPECT_EQ(status.result, "");
      EXPECT_EQ(records.log.intervalSeconds, before.intervalSeconds);
    } else {
      EXPECT_TRUE(report.ok());
      EXPECT_EQ(report.status, "Write config Done!");
      std::vector<std::uint8_t> frame = head;
      frame.insert(frame.end(), c.interval.begin(), c.interval.end());
      const auto sent = Sent(cmd::Set_Func_Cfg);
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0], frame);
    }
  }
}

// A time edit that was cleared, left half typed or holds no time of day ends the Apply.
TEST_F(Log, ABadTimeEndsTheApplyAndKeepsTheRecord) {
  // Each case changes only one time field of an untouched entry, so the message names the field at
  // fault.
  LinkTo(10);
  const LogConfig before = records.log;
  const LogConfigEntry untouched = Untouched(controller.View());
  const struct {
    bool end;
    const char* text; // as the edit shows it
    const char* message;
  } cases[] = {
      {true, "25:00:00", "End time '25:00:00' is not a valid time (hh:mm:ss)."},
      {false, "__:__:__", "Start time is empty: type the time as hh:mm:ss."},
      {true, "__:__:__", "End time is empty: type the time as hh:mm:ss."},
      {false, "", "Start time is empty: type the time as hh:mm:ss."},
      {false, "12:3_:__", "Start time '12:3_:__' is not a valid time (hh:mm:ss)."},
      {true, "07:30:0_", "End time '07:30:0_' is not a valid time (hh:mm:ss)."},
  };
  // A cleared masked edit shows only placeholders and counts as empty, just like ""; a half-typed
  // entry or an hour of 25 counts as an invalid time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    logger->ClearJournal();
    LogConfigEntry entry = untouched;
    (c.end ? entry.endTime : entry.startTime) = c.text;
    const ApplyReport report = controller.ApplyLogConfig(entry);
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.message, c.message);
    EXPECT_EQ(report.boxKind, BoxKind::Error);
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(records.log.startTime, before.startTime);
    EXPECT_EQ(records.log.endTime, before.endTime);
  }
}

TEST_F(Log, ARefusalIsShownLeavesTheRecordAndDoesNotBlockTheNextApply) {
  LinkTo(10);
  const LogConfig before = records.log;
  // Only the first Set_Func_Cfg is refused with status 0x15, so the same entry sent again gets
  // through.
  logger->SetFaults(Refusing(), {.command = cmd::Set_Func_Cfg, .firstN = 1});
  LogConfigEntry entry = Untouched(controller.View());
  entry.interval = "10 Min";

  // The refusal leaves the record as it was and clears the pending command, so nothing blocks the
  // next apply.
  const ApplyReport refused = controller.ApplyLogConfig(entry);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.message, "Set_Func_Cfg failed: refused (status 0x15).");
  EXPECT_EQ(refused.boxKind, BoxKind::Error);
  EXPECT_EQ(records.log.intervalSeconds, before.intervalSeconds);
  EXPECT_EQ(session.pendingCommand, 0);
  EXPECT_NE(status.result, "Write config Done!");

  const ApplyReport sent = controller.ApplyLogConfig(entry);
  EXPECT_TRUE(sent.ok()) << sent.message;
  // "10 Min" is 600 seconds, and it reaches both the record and the logger.
  EXPECT_EQ(records.log.intervalSeconds, 600u);
  EXPECT_EQ(logger->State().logConfig.intervalSeconds, 600u);
}

TEST_F(Log, NothingCanBeSentSaysSo) {
  LinkTo(10);
  const LogConfigEntry entry = Untouched(controller.View());

  // While a command is pending, the apply is not sent and the Set_Func_Cfg trace line is never
  // written.
  session.pendingCommand = cmd::Get_Device; // another command waits for its reply
  ApplyReport report = controller.ApplyLogConfig(entry);
  EXPECT_EQ(report.message, "Set_Func_Cfg was not sent: another command is still waiting for its "
                            "reply; nothing was sent.");
  EXPECT_TRUE(Traced("60"));
  EXPECT_FALSE(Traced("Set_Func_Cfg"));

  session.pendingCommand = 0;
  inventory.SetSingleWifi("1", {"10.0.0.5"}); // the PC left the logger's network
  // When the host check fails, the apply also reports a message and sends no frame.
  report = controller.ApplyLogConfig(entry);
  EXPECT_EQ(report.outcome.kind, OutcomeKind::HostCheckFailed);
  EXPECT_FALSE(report.message.empty());
  EXPECT_TRUE(Frames().empty());
}

} // namespace
} // namespace quillon::testing
