/*
 * Checks the logger rule helpers as pure functions: interval text in both directions, BCD packing
 * of schedule dates and times, clock text, and the range check of output trigger limits. Each test
 * walks a table of cases under SCOPED_TRACE so that a failure names its input. No state is shared,
 * so the tests can run in any order.
 */
#include "core/logger_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace quillon {
namespace {

// ExactIntervalText picks the largest unit that divides the seconds evenly: 5400 becomes 90 Min
// rather than 1.5 Hr, and 3599 stays in seconds. Zero is shown as 0 Sec but is not read back,
// because reading refuses it.
TEST(IntervalText, ReadsBackToExactlyTheStoredSeconds) {
  const struct {
    std::uint32_t seconds;
    const char* text;
  } cases[] = {{0, "0 Sec"},
               {1, "1 Sec"},
               {5, "5 Sec"},
               {60, "1 Min"},
               {90, "90 Sec"},
               {3599, "3599 Sec"},
               {3600, "1 Hr"},
               {7200, "2 Hr"},
               {5400, "90 Min"},
               {86400, "24 Hr"},
               {0xFFFFFF, "16777215 Sec"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(ExactIntervalText(c.seconds), c.text);
    if (c.seconds != 0) {
      EXPECT_EQ(ReadIntervalText(c.text).seconds, c.seconds);
    }
  }
}

// A bare number means seconds. Units match in any case, in short, plural and long forms, with no
// space, one space or two between number and unit. 4660 Hr is 16776000 s, still under the 16777215
// cap.
TEST(IntervalText, UnitsInAnyCaseAndBareSeconds) {
  const struct {
    const char* text;
    std::uint32_t seconds;
  } cases[] = {
      {"1 Hr", 3600},        {"30 Sec", 30},         {"2 Min", 120},     {"2 h", 7200},
      {"2 H", 7200},         {"2 hr", 7200},         {"2 HR", 7200},     {"1 hour", 3600},
      {"3 Hours", 10800},    {"2 hrs", 7200},        {"5 min", 300},     {"5 m", 300},
      {"5 M", 300},          {"5 MIN", 300},         {"2 minutes", 120}, {"1 Minute", 60},
      {"5 mins", 300},       {"90 s", 90},           {"90 S", 90},       {"90 sec", 90},
      {"90 secs", 90},       {"1 second", 1},        {"45 Seconds", 45}, {"30", 30},
      {" 30 ", 30},          {"2h", 7200},           {"15Min", 900},     {"5  Min", 300},
      {"4660 Hr", 16776000}, {"16777215", 0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const IntervalReading reading = ReadIntervalText(c.text);
    EXPECT_EQ(reading.seconds, c.seconds);
    EXPECT_EQ(reading.error, "");
  }
}

// With a number and a known unit, a number that is not a non-negative integer gets the integer
// message ('abc Sec', '-5 Sec', '2.5 h'). Zero gets the minimum message, and any value past
// 16777215 gets the maximum message, even one too large for 64 bits. 4661 Hr is 16779600 s. Text
// without that shape, including empty and blank input, gets the unit message.
TEST(IntervalText, AnythingElseIsRefusedWithAMessage) {
  const auto unit = [](const char* text) {
    return std::string("Sampling interval '") + text +
           "' is not a number of seconds, minutes or hours: type for example 30 Sec, 2 Min or 1 "
           "Hr.";
  };
  const struct {
    const char* text;
    std::string error;
  } refused[] = {
      {"0 Sec", "The sampling interval must be at least 1 Sec."},
      {"0", "The sampling interval must be at least 1 Sec."},
      {"0 Hr", "The sampling interval must be at least 1 Sec."},
      {"abc Sec", "'abc' is not a valid integer value"},
      {"-5 Sec", "'-5' is not a valid integer value"},
      {"2.5 h", "'2.5' is not a valid integer value"},
      {"16777216 Sec", "The sampling interval can be at most 16777215 Sec (4660 Hr)."},
      {"4661 Hr", "The sampling interval can be at most 16777215 Sec (4660 Hr)."},
      {"99999999999999999999 Sec", "The sampling interval can be at most 16777215 Sec (4660 Hr)."},
      {"7 x", unit("7 x")},
      {"5 ms", unit("5 ms")}, // not minutes
      {"2 days", unit("2 days")},
      {"1 h 30", unit("1 h 30")},
      {"5 Mon", unit("5 Mon")},
      {"abc", unit("abc")},
      {"", unit("")},
      {"   ", unit("   ")},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    const IntervalReading reading = ReadIntervalText(c.text);
    EXPECT_FALSE(reading.seconds);
    EXPECT_EQ(reading.error, c.error);
  }
}

TEST(ScheduleBcd, DatesAndTimesBothWays) {
  // The packed value is 0xYYMMDD with the year taken as 2000 + YY, so 0x220518 is 2022-05-18.
  const auto date = DateOfBcd(0x220518);
  ASSERT_TRUE(date);
  EXPECT_EQ(date->year, 2022);
  EXPECT_EQ(date->month, 5);
  EXPECT_EQ(date->day, 18);
  EXPECT_EQ(BcdOfDate(*date), 0x220518u);
  EXPECT_TRUE(DateOfBcd(0x240229));
  EXPECT_EQ(BcdOfDate({2099, 12, 31}), 0x991231u);
  // Refused are a hex digit in the year, month 13, day 00, the all-zero value, day FF, a value
  // wider than 24 bits, and 29 February in 2023.
  for (std::uint32_t bad :
       {0x230229u, 0x1A0101u, 0x221301u, 0x220500u, 0x000000u, 0x2205FFu, 0x1220518u})
    EXPECT_FALSE(DateOfBcd(bad)) << std::hex << bad;
  EXPECT_FALSE(BcdOfDate({1999, 12, 31}));
  EXPECT_FALSE(BcdOfDate({2100, 1, 1}));

  const auto time = TimeOfBcd(0x140359);
  ASSERT_TRUE(time);
  EXPECT_EQ(BcdOfTime(*time), 0x140359u);
  EXPECT_TRUE(TimeOfBcd(0x000000));
  // Hour 24, minute 60, second 60, a hex digit in the hour and 0x256199 are refused, while
  // midnight 0x000000 passes.
  for (std::uint32_t bad : {0x240000u, 0x236000u, 0x000060u, 0x0A0000u, 0x256199u})
    EXPECT_FALSE(TimeOfBcd(bad)) << std::hex << bad;

  EXPECT_EQ(BcdOfTime(*ReadClockTime("23:59:59")), 0x235959u);
  // ReadClockTime wants two digits in each part, separated by colons, so '12:3:00' and '12-30-00'
  // fail.
  for (const char* bad : {"24:00:00", "12:60:00", "12:3:00", "::", "12-30-00", ""})
    EXPECT_FALSE(ReadClockTime(bad)) << bad;
}

// CheckRuleLimits parses both texts, rounds them to one decimal, then checks them against the
// range for that output and source. For example, source 1 on DO0 allows -20 to 60, and source 4
// allows -30 on DO0 but not on DO1. A lower limit above the upper one is an Upper error. Text that
// is not a finite float, such as nan, inf, empty or 1e40, gets the To Float message for that side.
TEST(OutputRuleLimits, RangesPerSourceAndOutput) {
  const struct {
    int output;
    std::uint8_t source;
    const char* lower;
    const char* upper;
    float wantLower;
    float wantUpper;
    const char* error;
  } cases[] = {
      {0, 1, "10.0", "30.0", 10.0F, 30.0F, ""},
      {0, 1, "-20", "60", -20.0F, 60.0F, ""},
      {0, 1, "-20.1", "0", 0, 0, "DO0 Lower Range Error!!"},
      {0, 1, "-20.05", "0", 0, 0, "DO0 Lower Range Error!!"}, // rounds to -20.1
      {0, 1, "10", "60.1", 0, 0, "DO0 Upper Range Error!!"},
      {0, 3, "50.0", "40.0", 0, 0, "DO0 Upper Range Error!!"},
      {0, 3, "25.0", "25.0", 25.0F, 25.0F, ""},
      {0, 2, "-4", "140", -4.0F, 140.0F, ""},
      {0, 4, "-30.0", "0", -30.0F, 0.0F, ""},
      {1, 4, "-30.0", "0", 0, 0, "DO1 Lower Range Error!!"},
      {1, 4, "0", "60", 0.0F, 60.0F, ""},
      {0, 5, "0", "1000000", 0.0F, 1000000.0F, ""},
      {1, 5, "0", "1000000.1", 0, 0, "DO1 Upper Range Error!!"},
      {0, 1, "12.34", "12.36", 12.3F, 12.4F, ""},
      {0, 1, " 12.5 ", "+13", 12.5F, 13.0F, ""},
      {0, 1, "abc", "1", 0, 0,
       "DO0 Lower to Float Exception : 'abc' is not a valid floating point value"},
      {1, 2, "1", "nan", 0, 0,
       "DO1 Upper to Float Exception : 'nan' is not a valid floating point value"},
      {1, 2, "1", "inf", 0, 0,
       "DO1 Upper to Float Exception : 'inf' is not a valid floating point value"},
      {0, 3, "", "1", 0, 0,
       "DO0 Lower to Float Exception : '' is not a valid floating point value"},
      {0, 3, "1e40", "1", 0, 0,
       "DO0 Lower to Float Exception : '1e40' is not a valid floating point value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + " / " + c.upper);
    const RuleLimits limits = CheckRuleLimits(c.output, c.source, c.lower, c.upper);
    EXPECT_EQ(limits.error, c.error);
    if (*c.error == '\0') {
      EXPECT_EQ(limits.lower, c.wantLower);
      EXPECT_EQ(limits.upper, c.wantUpper);
    }
  }
  // Sources without limits are not checked.
  EXPECT_FALSE(AllowedLimits(0, 0));
  EXPECT_FALSE(AllowedLimits(1, 7));
  // 'abc' and '' would fail parsing for a source with limits, so the empty error here shows that
  // source 7 skips parsing as well as the range.
  EXPECT_EQ(CheckRuleLimits(0, 7, "abc", "").error, "");
}

TEST(OutputRuleLimits, ShownWithOneDecimal) {
  // LimitText rounds to one decimal, so -12.34 becomes -12.3, and it prints NaN as 'nan'.
  EXPECT_EQ(LimitText(10.0F), "10.0");
  EXPECT_EQ(LimitText(-12.34F), "-12.3");
  EXPECT_EQ(LimitText(1000000.0F), "1000000.0");
  EXPECT_EQ(LimitText(std::nanf("")), "nan");
  EXPECT_EQ(TriggerSourceCount(1), 5);
  EXPECT_EQ(TriggerSourceCount(10), 6);
}

} // namespace
} // namespace quillon
