#include "core/text.h"

#include "core/replies.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quillon {

namespace {

// snprintf into a std::string. The buffer holds the longest text any caller asks for (a "%.1f"
// of the largest double runs to about 310 characters).
template <typename... Args> std::string Printf(const char* format, Args... args) {
  std::array<char, 512> buffer{};
  const int n = std::snprintf(buffer.data(), buffer.size(), format, args...);
  if (n < 0)
    return {};
  return std::string(buffer.data(), std::min(static_cast<std::size_t>(n), buffer.size() - 1));
}

// A rounded value that prints as zero must not keep the sign of a tiny negative input.
std::string WithoutNegativeZero(std::string text) {
  if (text.starts_with('-') && text.find_first_of("123456789") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

// Adds one unit in the last place of a run of decimal digits (a '.' is skipped); true when the
// carry ran out of the front ("9.99" -> "0.00" with a carry).
bool IncrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '.')
      continue;
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// printf rounds exact halves to even ("%.1f" of 0.25 is "0.2"); readings round them away from
// zero. The digits printed far past the kept ones are exact for the values shown here, so the
// first dropped digit decides.
constexpr int kExactDigits = 40;

// Fixed or scientific text of a double with the given digits after the point, rounded as printf
// rounds, but always with a decimal point: printf follows the process locale, which a desktop
// session may have set to one with a decimal comma.
std::string DoubleText(double value, std::chars_format format, int digits) {
  std::array<char, 512> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, digits);
  if (ec != std::errc())
    return {};
  return std::string(buffer.data(), end);
}

// The exponent after the 'e' at position e: "1.23e+03" gives 3.
int ExponentOf(std::string_view text, std::size_t e) {
  int exponent = 0;
  std::string_view digits = text.substr(e + 1);
  if (digits.starts_with('+'))
    digits.remove_prefix(1);
  std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
  return exponent;
}

// "%.*f" with halves rounded away from zero.
std::string FixedHalfAway(double value, int decimals) {
  std::string text = DoubleText(std::fabs(value), std::chars_format::fixed, kExactDigits);
  const std::size_t point = text.find('.');
  if (point == std::string::npos)
    return DoubleText(value, std::chars_format::fixed, decimals);
  const bool up = text[point + static_cast<std::size_t>(decimals) + 1] >= '5';
  text.resize(point + static_cast<std::size_t>(decimals) + (decimals > 0 ? 1 : 0));
  if (up && IncrementDigits(text))
    text.insert(0, 1, '1');
  return (std::signbit(value) ? "-" : "") + text;
}

// "%.*e" with halves rounded away from zero.
std::string ScientificHalfAway(double value, int significantDigits) {
  const std::string exact =
      DoubleText(std::fabs(value), std::chars_format::scientific, kExactDigits);
  const std::size_t e = exact.find('e');
  if (e == std::string::npos)
    return DoubleText(value, std::chars_format::scientific, significantDigits - 1);
  int exponent = ExponentOf(exact, e);
  const std::size_t keep = static_cast<std::size_t>(significantDigits) + (significantDigits > 1);
  std::string mantissa = exact.substr(0, keep);
  const char firstDropped = exact[keep == 1 ? 2 : keep];
  if (firstDropped >= '5' && IncrementDigits(mantissa)) {
    // 9.99 became 0.00: it is 1.00 of the next power of ten.
    mantissa[0] = '1';
    ++exponent;
  }
  return (std::signbit(value) ? "-" : "") + mantissa +
         Printf("e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
}

// Decimal exponent of a finite, non-zero value, as its scientific text gives it.
int DecimalExponent(double value, int significantDigits) {
  const std::string text = ScientificHalfAway(value, significantDigits);
  const auto e = text.find('e');
  return e == std::string::npos ? 0 : ExponentOf(text, e);
}

// Scientific fallback of the reading format: "1.00E+003".
std::string ScientificReading(double value, int precision) {
  const std::string text = ScientificHalfAway(value, precision);
  const auto e = text.find('e');
  if (e == std::string::npos)
    return text;
  const int exponent = ExponentOf(text, e);
  return text.substr(0, e) + Printf("E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
}

std::optional<int> DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  if (v < 0 || v >= base)
    return std::nullopt;
  return v;
}

} // namespace

std::string FormatReading(double value, int precision) {
  precision = std::clamp(precision, 1, 17);
  if (std::isnan(value))
    return "NAN";
  if (std::isinf(value))
    return value < 0 ? "-INF" : "INF";
  if (value == 0.0)
    return "0.0";
  // Round once: to one decimal when that keeps within `precision` significant digits, otherwise
  // to `precision` significant digits (which then are all integer digits).
  const int integerDigits = DecimalExponent(value, 17) + 1;
  if (integerDigits + 1 <= precision)
    return WithoutNegativeZero(FixedHalfAway(value, 1));
  const int roundedExponent = DecimalExponent(value, precision);
  if (roundedExponent + 1 > precision)
    return ScientificReading(value, precision);
  const std::string roundedText = ScientificHalfAway(value, precision);
  double rounded = 0.0;
  std::from_chars(roundedText.data(), roundedText.data() + roundedText.size(), rounded);
  return WithoutNegativeZero(FixedHalfAway(rounded, 1));
}

std::optional<double> DewPoint(double temperatureC, double humidity) {
  constexpr double a = 17.62;
  constexpr double b = 243.12;
  if (!(humidity > 0.0))
    return std::nullopt;
  const double gamma = std::log(humidity / 100.0) + a * temperatureC / (b + temperatureC);
  return b * gamma / (a - gamma);
}

std::string FormatMac(std::span<const std::uint8_t, 6> mac) {
  std::string text;
  for (std::size_t i = 0; i < mac.size(); ++i) {
    if (i != 0)
      text += ':';
    text += HexByte(mac[i]);
  }
  return text;
}

std::string FirmwareVersionText(std::uint8_t major, std::uint8_t minor) {
  return HexByte(major) + "." + HexByte(minor);
}

std::string FormatFirmware(std::uint8_t major, std::uint8_t minor) {
  return "FW: V" + FirmwareVersionText(major, minor);
}

std::string FormatDeviceTime(std::span<const std::uint8_t, 6> c) {
  return "Device Time: 20" + HexByte(c[0]) + "/" + HexByte(c[1]) + "/" + HexByte(c[2]) + " - " +
         HexByte(c[3]) + ":" + HexByte(c[4]) + ":" + HexByte(c[5]);
}

std::optional<std::string> ModelCodeText(std::uint8_t modelCode, std::uint8_t deviceType) {
  if (!IsKnownLogger(modelCode, deviceType))
    return std::nullopt;
  return deviceType == 1 ? "QN-20S-TH" : "QN-22S-THL";
}

std::string ModelName(std::uint8_t modelCode, std::uint8_t deviceType) {
  const std::optional<std::string> code = ModelCodeText(modelCode, deviceType);
  return code ? *code + " Device" : "Unknow Device??";
}

std::string LogStateText(std::uint8_t running) {
  return running == 1 ? "Data Log: Recording" : "Data Log: Stop";
}

std::optional<std::string> FormatRssi(std::uint16_t raw) {
  if (raw == 0)
    return std::nullopt;
  return "RSSI: " + std::to_string(static_cast<int>(raw) - 65536) + "dBm";
}

std::string DecodeTextField(ByteSpan reply, std::size_t offset, std::size_t width) {
  if (offset >= reply.size())
    return {};
  const ByteSpan field = reply.subspan(offset, std::min(width, reply.size() - offset));
  std::string text;
  for (std::uint8_t byte : field) {
    if (byte == 0)
      break;
    text += static_cast<char>(byte);
  }
  return text;
}

std::string HexByte(std::uint8_t value) {
  return Printf("%02X", static_cast<unsigned>(value));
}

std::string HexWord(std::int32_t value) {
  return Printf("%04X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with('$')) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty())
    return std::nullopt;
  // Accumulate as a negative magnitude so that the most negative value is representable.
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  std::int64_t acc = 0;
  for (char c : text) {
    const auto digit = DigitValue(c, base);
    if (!digit)
      return std::nullopt;
    if (acc < (min + *digit) / base)
      return std::nullopt;
    acc = acc * base - *digit;
  }
  if (negative)
    return acc;
  if (acc == min)
    return std::nullopt;
  return -acc;
}

std::string IntegerConversionError(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | byte >> 6);
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

} // namespace quillon
