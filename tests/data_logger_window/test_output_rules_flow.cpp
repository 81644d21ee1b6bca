// Set_Range_Cfg from the data logger window against the stand-in logger.

#include "data_logger_fixture.h"

#include <cmath>
#include <cstring>

namespace quillon::testing {
namespace {

using Rules = DataLoggerTest;

// Copies the float's bit pattern into an integer with memcpy and then returns its four bytes most
// significant first, so the expected payloads can be built from float values rather than
// hand-written bytes.
std::vector<std::uint8_t> FloatBytes(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

// Reported: DO0 disabled with 10.0 .. 10.0, DO1 disabled with 5.5 .. 7.5.
void Reported(sim::DeviceState& s) {
  s.outputRules[0] = {0, 0, 10.0F, 10.0F};
  s.outputRules[1] = {0, 0, 5.5F, 7.5F};
}

// Each case relinks to the same reported rules, applies one DO0 and one DO1 entry, and then checks
// either the refusal message with nothing sent or the one Set_Range_Cfg frame and the updated
// rule.
TEST_F(Rules, ApplyCasesAndTheBytesTheLoggerReceived) {
  // The cases show that rounding happens before the limit check. A source 1 lower limit of "-20.0"
  // is sent, but "-20.05" rounds to -20.1 and is refused. A disabled DO1 sends the same ten bytes
  // whether its texts are "x"/"y" or empty, so those texts are never converted.
  const struct {
    const char* name;
    RuleEntry do0;
    RuleEntry do1;
    const char* message;               // empty: sent
    std::vector<std::uint8_t> payload; // bytes 5..24
  } cases[] = {
      {"temperature rule, DO1 off",
       {1, false, "10.0", "30.0"},
       {0, false, "x", "y"},
       "",
       {0x01, 0x00, 0x41, 0x20, 0x00, 0x00, 0x41, 0xF0, 0x00, 0x00,
        0x00, 0x00, 0x40, 0xB0, 0x00, 0x00, 0x40, 0xF0, 0x00, 0x00}},
      {"limits at their bounds, momentary",
       {1, true, "-20.0", "60.0"},
       {3, true, "0", "100"},
       "",
       {0x01, 0x05, 0xC1, 0xA0, 0x00, 0x00, 0x42, 0x70, 0x00, 0x00,
        0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x42, 0xC8, 0x00, 0x00}},
      {"rounded to one decimal",
       {2, false, "12.34", "12.36"},
       {4, false, "0", "60"},
       "",
       [] {
         // Payload layout is source, mode, then lower and upper as four-byte floats, once per
         // rule. The texts "12.34" and "12.36" are expected as 12.3F and 12.4F, the floats of the
         // rounded values.
         std::vector<std::uint8_t> p{0x02, 0x00};
         for (float v : {12.3F, 12.4F})
           for (auto b : FloatBytes(v))
             p.push_back(b);
         for (int b : {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x70, 0x00, 0x00})
           p.push_back(static_cast<std::uint8_t>(b));
         return p;
       }()},
      {"DO0 dew point below zero",
       {4, false, "-30", "-1"},
       {0, false, "", ""},
       "",
       [] {
         // A negative dew point range is accepted for DO0 here, while the same -30 lower limit on
         // DO1 is refused in a later case.
         std::vector<std::uint8_t> p{0x04, 0x00};
         for (float v : {-30.0F, -1.0F})
           for (auto b : FloatBytes(v))
             p.push_back(b);
         for (int b : {0x00, 0x00, 0x40, 0xB0, 0x00, 0x00, 0x40, 0xF0, 0x00, 0x00})
           p.push_back(static_cast<std::uint8_t>(b));
         return p;
       }()},
      {"-20.05 rounds to -20.1",
       {1, false, "-20.05", "0"},
       {0, false, "", ""},
       "DO0 Lower Range Error!!",
       {}},
      {"upper below lower",
       {3, false, "50.0", "40.0"},
       {0, false, "", ""},
       "DO0 Upper Range Error!!",
       {}},
      {"DO1 dew point stays at or above 0",
       {1, false, "10", "20"},
       {4, false, "-30", "0"},
       "DO1 Lower Range Error!!",
       {}},
      {"a limit that does not convert",
       {1, false, "10", "20"},
       {2, false, "1", "abc"},
       "DO1 Upper to Float Exception : 'abc' is not a valid floating point value",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Relinking before each case resets the records and the journal, so one case's outcome cannot
    // leak into the next.
    LinkTo(10, Reported);
    // This copy is taken before the apply, so a refused case can prove that nothing was written
    // back.
    const OutputRules before = records.rules;
    const ApplyReport report = controller.ApplyOutputRules({c.do0, c.do1});
    EXPECT_EQ(report.message, c.message);
    const auto sent = Sent(cmd::Set_Range_Cfg);
    // An empty expected payload marks a case that must be refused before any frame is built.
    if (c.payload.empty()) {
      EXPECT_FALSE(report.ok());
      EXPECT_TRUE(sent.empty());
      // Neither rule changed, not even DO0's when DO1 failed.
      EXPECT_EQ(records.rules[0].source, before[0].source);
      // DO0's lower limit is compared too, because in the last two cases DO0 is valid and only DO1
      // fails.
      EXPECT_EQ(records.rules[0].lower, before[0].lower);
      EXPECT_EQ(records.rules[1].source, before[1].source);
      continue;
    }
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(report.status, "Set_Range_Cfg Done!!");
    EXPECT_TRUE(Traced("DO Set_Range_Cfg"));
    EXPECT_TRUE(Traced("Set_Range_Cfg Done!!"));
    // 25 bytes are five header bytes plus twenty payload bytes, which is 2 rules × (1 source + 1
    // mode + 4 + 4).
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 25u);
    EXPECT_EQ(std::vector<std::uint8_t>(sent[0].begin(), sent[0].begin() + 5),
              Bytes({0x5A, 0x35, 0x77, 0xA5, 0xD6}));
    EXPECT_EQ(std::vector<std::uint8_t>(sent[0].begin() + 5, sent[0].end()), c.payload);
    // Both the window's records and the logger's own state must carry the new DO0 source after the
    // reply.
    EXPECT_EQ(records.rules[0].source, c.do0.source);
    EXPECT_EQ(logger->State().outputRules[0].source, c.do0.source);
  }
}

// Sources the list does not offer go back unchanged, with their limits as they came.
TEST_F(Rules, ReportedSourcesOutsideTheListGoBackUnchanged) {
  const float nan = std::nanf("");
  LinkTo(1, [&](sim::DeviceState& s) {
    s.outputRules[0] = {5, 3, 0.0F, 500.0F}; // lux on the model without light sensor
    s.outputRules[1] = {7, 0, nan, nan};     // unknown source with no limits
  });
  const LoggerWindowView view = controller.View();
  // Five sources are offered for this model, so the reported sources 5 and 7 both lie outside the
  // list.
  EXPECT_EQ(view.sourceCount, 5);
  EXPECT_EQ(view.rules[0].source, 5);
  EXPECT_TRUE(view.rules[0].momentary);
  EXPECT_EQ(view.rules[1].source, 7);
  // The NaN limit is shown as the text "nan" and must come back through the apply without a
  // conversion error.
  EXPECT_EQ(view.rules[1].lower, "nan");

  ASSERT_TRUE(controller.ApplyOutputRules(UntouchedRules(view)).ok());
  const auto sent = Sent(cmd::Set_Range_Cfg);
  ASSERT_EQ(sent.size(), 1u);
  // Offset 5 is DO0's source and 6 its mode; DO1's source starts ten bytes later, at 15.
  EXPECT_EQ(sent[0][5], 0x05);
  EXPECT_EQ(sent[0][6], 0x05); // a reported mode 3 is momentary, sent as 5
  EXPECT_EQ(sent[0][15], 0x07);
  // The NaN survives the round trip to the logger as NaN.
  EXPECT_TRUE(std::isnan(logger->State().outputRules[1].lower));

  // A source this model lacks cannot be picked anew.
  logger->ClearJournal();
  RuleEntries entries = UntouchedRules(view);
  // Only a newly chosen source is checked against the list: DO0 moves to 0 and DO1 picks source 5
  // anew, which is refused.
  entries[0].source = 0;
  entries[1].source = 5;
  entries[1].lower = "0";
  entries[1].upper = "10";
  const ApplyReport refused = controller.ApplyOutputRules(entries);
  EXPECT_EQ(refused.message, "DO1: trigger source 5 is not one of this logger's.");
  EXPECT_TRUE(Sent(cmd::Set_Range_Cfg).empty());
}

TEST_F(Rules, ARefusalKeepsTheRecordsAndClearsThePendingCommand) {
  LinkTo(10, Reported);
  // Only the first Set_Range_Cfg is refused, so the retry below reaches a logger that accepts it.
  logger->SetFaults(Refusing(), {.command = cmd::Set_Range_Cfg, .firstN = 1});
  const ApplyReport report = controller.ApplyOutputRules({RuleEntry{1, false, "1", "2"}, {}});
  EXPECT_EQ(report.message, "Set_Range_Cfg failed: refused (status 0x15).");
  // The source is still 0, the value Reported gave DO0, so the refusal wrote nothing.
  EXPECT_EQ(records.rules[0].source, 0);
  // The pending command is cleared after a refusal, unlike a refused offset write; without this
  // the retry would be blocked.
  EXPECT_EQ(session.pendingCommand, 0);
  EXPECT_FALSE(Traced("Set_Range_Cfg Done!!"));
  EXPECT_TRUE(controller.ApplyOutputRules({RuleEntry{1, false, "1", "2"}, {}}).ok());
  EXPECT_EQ(records.rules[0].source, 1);
}

} // namespace
} // namespace quillon::testing
