/*
 * Checks the text helpers that turn sensor readings, device identity, clock and signal values,
 * typed integers and single-byte strings into the exact strings the program shows or parses. Each
 * test feeds fixed inputs and compares whole strings or empty optionals, so any change to
 * rounding, padding, case or prefix shows up here. The cases also pin down the edges: halves,
 * negative zero, overflowing integers, fields without a terminating zero and offsets past the end.
 */
#include <gtest/gtest.h>

#include "core/text.h"

#include <string>
#include <vector>

namespace quillon {
namespace {

struct ReadingCase {
  double value;
  int precision;
  const char* text;
};

TEST(ReadingFormat, RoundsToSignificantDigitsThenShowsOneDecimal) {
  // Each value is first rounded half away from zero to the given number of significant digits,
  // then printed with one decimal. For example, 23.456 at 3 digits becomes 23.5, and 99.96 becomes
  // 100, printed "100.0". When rounding leaves more integer digits than the precision, the
  // scientific form is used instead, as with 1225.0 at 3 digits.
  const ReadingCase cases[] = {
      {23.456, 3, "23.5"},       {-4.0, 3, "-4.0"},
      {99.96, 3, "100.0"},       {104.7, 3, "105.0"}, // three significant digits leave no decimal
      {104.5, 3, "105.0"},       {-104.5, 3, "-105.0"},   {0.25, 3, "0.3"}, // halves away from zero
      {-0.25, 3, "-0.3"},       {1225.0, 3, "1.23E+003"}, {99.95, 3, "100.0"},
      {-200 * 0.1, 3, "-20.0"},                       // raw temperature 0xFF38
      {1000 * 0.1, 3, "100.0"},                       // raw humidity 1000
      {0.0, 3, "0.0"},           {0.06, 3, "0.1"},
      {1.2549, 3, "1.3"}, // rounded once; rounding to 1.25 first would give 1.2
      {999.4, 3, "999.0"},       {12345.6, 6, "12345.6"},
      {123456.7, 6, "123457.0"}, {0.04, 6, "0.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatReading(c.value, c.precision), c.text) << c.value << " p" << c.precision;
  }
}

TEST(ReadingFormat, NeverShowsNegativeZero) {
  // A value that rounds to zero from below prints without a sign, so -0.04 gives "0.0", not
  // "-0.0".
  for (double v : {-0.0, -0.04, -0.049})
    EXPECT_EQ(FormatReading(v), "0.0") << v;
}

TEST(ReadingFormat, MoreIntegerDigitsThanPrecisionIsScientific) {
  // The one-argument form rounds like precision 3 here. 1234.5 has four integer digits, so the
  // mantissa gets precision minus one decimals and the exponent is signed and three digits wide.
  EXPECT_EQ(FormatReading(1234.5), "1.23E+003");
  EXPECT_EQ(FormatReading(-1234.5), "-1.23E+003");
  EXPECT_EQ(FormatReading(999.96), "1.00E+003"); // only rounding pushes it to four digits
  // With precision 6 the mantissa carries five decimals: 1000000 becomes "1.00000E+006".
  EXPECT_EQ(FormatReading(1000000.0, 6), "1.00000E+006");
}

TEST(DewPoint, MagnusExamples) {
  // At 100% humidity the dew point equals the air temperature.
  const auto saturated = DewPoint(25.0, 100.0);
  ASSERT_TRUE(saturated.has_value());
  EXPECT_NEAR(*saturated, 25.0, 1e-9);
  EXPECT_EQ(FormatReading(*saturated), "25.0");
  const auto half = DewPoint(25.0, 50.0);
  ASSERT_TRUE(half.has_value());
  EXPECT_EQ(FormatReading(*half), "13.9");
  EXPECT_EQ(FormatReading(*DewPoint(-10.0, 80.0)), "-12.8"); // gamma -0.97897
}

TEST(DewPoint, NothingWithoutHumidity) {
  // Humidity of zero or below yields an empty optional instead of a number.
  EXPECT_FALSE(DewPoint(25.0, 0.0).has_value());
  EXPECT_FALSE(DewPoint(25.0, -0.1).has_value());
}

TEST(StatusTexts, IdentityFirmwareClockAndSignal) {
  const std::array<std::uint8_t, 6> mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE};
  // Each byte is printed as two upper-case hex digits, and the bytes are joined with colons.
  EXPECT_EQ(FormatMac(mac), "00:1A:2B:3C:4D:FE");
  EXPECT_EQ(FormatFirmware(1, 5), "FW: V01.05");
  // The two version bytes are printed as hex, not decimal, so 0x12 gives "12" and 1 gives "01".
  EXPECT_EQ(FormatFirmware(0x12, 0xAB), "FW: V12.AB");
  const std::array<std::uint8_t, 6> clock{0x22, 0x05, 0x18, 0x14, 0x03, 0x59};
  // Each clock byte is printed as its two hex digits, so 0x22 shows as "22" and the year is
  // written as 2022.
  EXPECT_EQ(FormatDeviceTime(clock), "Device Time: 2022/05/18 - 14:03:59");
  const std::array<std::uint8_t, 6> other{0x22, 0x05, 0x18, 0x13, 0x07, 0x09};
  EXPECT_EQ(FormatDeviceTime(other), "Device Time: 2022/05/18 - 13:07:09");
  // The value is read as a signed 16-bit number: 0xFFC4 is 65476, and 65476 - 65536 = -60. Zero
  // means no reading, so the result is empty.
  EXPECT_EQ(FormatRssi(0xFFC4), "RSSI: -60dBm");
  EXPECT_EQ(FormatRssi(0xFFFF), "RSSI: -1dBm");
  EXPECT_FALSE(FormatRssi(0).has_value());
}

TEST(StatusTexts, HexNumbers) {
  // Upper case, padded to at least four digits; a negative value prints as its 32-bit two's
  // complement, and more than four digits are kept whole.
  EXPECT_EQ(HexWord(-100), "FFFFFF9C");
  EXPECT_EQ(HexWord(0xFD), "00FD");
  EXPECT_EQ(HexWord(0x12345), "12345");
  EXPECT_EQ(HexByte(0x0A), "0A");
}

TEST(TextField, StopsAtZeroAndStaysInsideTheBytes) {
  const std::vector<std::uint8_t> bytes{'x', 'A', 'B', 0x00, 'C', 0xE9, 'D', 'E'};
  // The field starting at the offset ends at the first zero byte, at the given width, or at the
  // end of the bytes, whichever comes first. Bytes are copied unchanged: 0xE9 stays a single byte.
  EXPECT_EQ(DecodeTextField(bytes, 1, 31), "AB");
  EXPECT_EQ(DecodeTextField(bytes, 4, 3), std::string("C\xE9"
                                                      "D")); // width without zero
  EXPECT_EQ(DecodeTextField(bytes, 4, 31), std::string("C\xE9"
                                                       "DE")); // clipped to the span
  // An offset at or past the end, or one that lands on a zero byte, gives an empty string.
  EXPECT_EQ(DecodeTextField(bytes, 8, 14), "");
  EXPECT_EQ(DecodeTextField(bytes, 100, 14), "");
  EXPECT_EQ(DecodeTextField(bytes, 3, 5), "");
}

TEST(IntegerText, DecimalAndPrefixedHexadecimal) {
  // An optional sign may come before a 0x, 0X or $ hex prefix, and the whole int64 range is
  // accepted.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"0", 0},
      {"123", 123},
      {"-45", -45},
      {"+7", 7},
      {"0x1A", 26},
      {"0X10", 16},
      {"$ff", 255},
      {"-$10", -16},
      {"0x0100", 256}, // the "Dump Page" text
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"0x7FFFFFFFFFFFFFFF", INT64_MAX},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(ParseInteger(text), value) << text;
}

TEST(IntegerText, AnythingElseGivesNothing) {
  // Blanks, a lone sign or prefix, stray characters, hex digits without a prefix, and values
  // outside int64 all give nothing; hex is also capped at INT64_MAX.
  for (const char* text :
       {"", "-", "+", "0x", "$", "12a", " 1", "1 ", "1.5", "0x1G", "1A", "9223372036854775808",
        "-9223372036854775809", "0x8000000000000000", "--1"}) {
    EXPECT_FALSE(ParseInteger(text).has_value()) << text;
  }
  EXPECT_EQ(IntegerConversionError("abc"), "'abc' is not a valid integer value");
}

TEST(SingleByteText, EveryByteBecomesItsCharacter) {
  // Each byte becomes the code point of the same value, written as UTF-8. Bytes from 0x80 up take
  // two bytes, and an embedded zero is kept.
  EXPECT_EQ(Latin1ToUtf8("Cold room 3"), "Cold room 3");
  EXPECT_EQ(Latin1ToUtf8("K\xFChlraum 3"), "Kühlraum 3");
  EXPECT_EQ(Latin1ToUtf8("Caf\xE9-Net \xA0\xFF\x80"), "Café-Net \u00A0ÿ\u0080");
  EXPECT_EQ(Latin1ToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

} // namespace
} // namespace quillon
