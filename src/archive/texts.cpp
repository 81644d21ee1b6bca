// The texts of the archive: MAC spellings, range times, digests, the local UTC offset.
#include "archive/archive.h"

#include <charconv>
#include <ctime>

namespace quillon::archive {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reads exactly width digits at text[at].
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t width) {
  if (at + width > text.size())
    return std::nullopt;
  int value = 0;
  const char* begin = text.data() + at;
  const auto [end, error] = std::from_chars(begin, begin + width, value);
  if (error != std::errc() || end != begin + width)
    return std::nullopt;
  return value;
}

} // namespace

std::optional<std::string> NormalizeMac(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (const char c : text) {
    if (c == ':' || c == '-' || c == '.')
      continue;
    if (HexValue(c) < 0)
      return std::nullopt;
    digits += c;
  }
  if (digits.size() != 12)
    return std::nullopt;
  std::string mac;
  for (std::size_t i = 0; i < 12; ++i) {
    if (i != 0 && i % 2 == 0)
      mac += ':';
    mac += kHex[HexValue(digits[i])];
  }
  return mac;
}

std::optional<LoggerSeconds> ParseRangeTime(std::string_view text, RangeEdge edge) {
  if (text.size() != 10 && text.size() != 19)
    return std::nullopt;
  if (text[4] != '-' || text[7] != '-')
    return std::nullopt;
  const std::optional<int> year = Digits(text, 0, 4);
  const std::optional<int> month = Digits(text, 5, 2);
  const std::optional<int> day = Digits(text, 8, 2);
  LoggerClockFields fields;
  if (!year || !month || !day)
    return std::nullopt;
  fields.year = *year;
  fields.month = *month;
  fields.day = *day;
  if (text.size() == 19) {
    if (text[10] != 'T' || text[13] != ':' || text[16] != ':')
      return std::nullopt;
    const std::optional<int> hour = Digits(text, 11, 2);
    const std::optional<int> minute = Digits(text, 14, 2);
    const std::optional<int> second = Digits(text, 17, 2);
    if (!hour || !minute || !second)
      return std::nullopt;
    fields.hour = *hour;
    fields.minute = *minute;
    fields.second = *second;
  } else if (edge == RangeEdge::To) {
    fields.hour = 23;
    fields.minute = 59;
    fields.second = 59;
  }
  const LoggerSeconds seconds = ToLoggerSeconds(fields);
  // A date that does not exist (2024-02-30) does not come back the same.
  const LoggerClockFields back = FromLoggerSeconds(seconds);
  if (back.year != fields.year || back.month != fields.month || back.day != fields.day ||
      back.hour != fields.hour || back.minute != fields.minute || back.second != fields.second)
    return std::nullopt;
  return seconds;
}

std::string FormatLoggerTime(LoggerSeconds seconds) {
  const LoggerClockFields f = FromLoggerSeconds(seconds);
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", f.year, f.month,
                              f.day, f.hour, f.minute, f.second);
  return std::string(text, static_cast<std::size_t>(n));
}

std::string DigestHex(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

std::int32_t LocalUtcOffsetSeconds(std::int64_t unixSeconds) {
  const auto time = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr)
    return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

} // namespace quillon::archive
