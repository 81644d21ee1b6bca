// Numbers keep their decimal point and their rounding when the process runs in a locale with a
// decimal comma, as the desktop utility does on a German desktop.
#include <gtest/gtest.h>

#include "core/log_memory.h"
#include "core/logger_rules.h"
#include "core/text.h"
#include "support/decimal_comma_locale.h"

#include <string>

namespace quillon {
namespace {

TEST(DecimalCommaDesktop, NumberTextsKeepTheDecimalPoint) {
  const test::ProcessInDecimalCommaLocale desktop;
  if (!desktop.Unavailable().empty())
    GTEST_SKIP() << desktop.Unavailable();

  struct Case {
    double value;
    int precision;
    const char* text;
  };
  for (const Case& c :
       {Case{22.6, 3, "22.6"}, Case{-12.25, 3, "-12.3"}, Case{999.96, 3, "1.00E+003"},
        Case{1225.0, 3, "1.23E+003"}, Case{104.5, 3, "105.0"}, Case{1.2549, 3, "1.3"},
        Case{-0.04, 3, "0.0"}, Case{12345.6, 6, "12345.6"}, Case{123456.7, 6, "123457.0"}})
    EXPECT_EQ(FormatReading(c.value, c.precision), c.text) << c.value;

  // CSV fields and the command line's readings, small and beyond what a record holds.
  EXPECT_EQ(FormatFloatFixed1(25.3F).view(), "25.3");
  EXPECT_EQ(FormatFloatFixed1(-0.25F).view(), "-0.2");
  EXPECT_EQ(FormatFloatFixed1(1e20F).view(), "100000002004087734272.0");

  // The limits of the output rules, shown and read back.
  EXPECT_EQ(LimitText(10.0F), "10.0");
  EXPECT_EQ(ReadLimit("22.5"), 22.5F);
  EXPECT_FALSE(ReadLimit("22,5").has_value());
}

} // namespace
} // namespace quillon
