/*
 * Checks and converts settings typed for a logger: sampling interval texts, BCD-coded dates and
 * times, clock time texts, and output limits for each trigger source. Failures come back as empty
 * optionals or error texts instead of exceptions. Dates are limited to 2000 to 2099 because BCD
 * keeps only two year digits, and the BCD conversions check ranges in both directions, so a value
 * that converts one way always converts back.
 */
#include "core/logger_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quillon {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text) {
  // Only spaces are trimmed, not tabs.
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The seconds of an interval unit, named in any case by its letter or a word that begins with
// it; no word at all means seconds. Nothing for any other word: "ms" or "Mon" must not pass for
// minutes.
std::optional<std::uint64_t> UnitSeconds(std::string_view word) {
  // A lower-case copy, so "MIN" and "Hr" match as well.
  std::string lower;
  for (char c : word)
    lower += Lower(c);
  const struct {
    std::uint64_t seconds;
    std::array<std::string_view, 5> words;
  } units[] = {{1, {"s", "sec", "secs", "second", "seconds"}},
               {60, {"m", "min", "mins", "minute", "minutes"}},
               {3600, {"h", "hr", "hrs", "hour", "hours"}}};
  // A number with no unit word, such as "30", means seconds.
  if (lower.empty())
    return 1;
  for (const auto& unit : units) {
    // Only whole words match, so "ms", "Mon" or "days" yield nothing.
    if (std::ranges::find(unit.words, lower) != unit.words.end())
      return unit.seconds;
  }
  return std::nullopt;
}

// The three BCD bytes of a 24-bit value as numbers, or nothing when a nibble is not a digit.
std::optional<std::array<int, 3>> BcdBytes(std::uint32_t bcd) {
  // Values over 24 bits are refused.
  if (bcd > 0xFFFFFF)
    return std::nullopt;
  std::array<int, 3> parts{};
  for (int i = 0; i < 3; ++i) {
    // i = 0 takes the top byte: 0x241231 gives 24, 12 and 31, while any nibble from A to F fails.
    const unsigned byte = (bcd >> (8 * (2 - i))) & 0xFF;
    const unsigned high = byte >> 4;
    const unsigned low = byte & 0x0F;
    if (high > 9 || low > 9)
      return std::nullopt;
    parts[static_cast<std::size_t>(i)] = static_cast<int>(high * 10 + low);
  }
  return parts;
}

std::uint32_t BcdOf(int a, int b, int c) {
  // v must be 0 to 99; 24 gives 0x24.
  const auto byte = [](int v) { return static_cast<std::uint32_t>((v / 10) << 4 | (v % 10)); };
  return byte(a) << 16 | byte(b) << 8 | byte(c);
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12; IsRealDate checks the month before this call.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

bool IsRealDate(const CalendarDate& d) {
  return d.year >= 2000 && d.year <= 2099 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d.year, d.month);
}

bool IsRealTime(const ClockTime& t) {
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
         t.second <= 59;
}

} // namespace

std::string ExactIntervalText(std::uint32_t seconds) {
  // Uses the largest unit that divides exactly: 7200 gives "2 Hr", 90 gives "90 Sec", and 0 gives
  // "0 Sec".
  if (seconds != 0 && seconds % 3600 == 0)
    return std::to_string(seconds / 3600) + " Hr";
  if (seconds != 0 && seconds % 60 == 0)
    return std::to_string(seconds / 60) + " Min";
  return std::to_string(seconds) + " Sec";
}

IntervalReading ReadIntervalText(std::string_view text) {
  IntervalReading result;
  const std::string_view trimmed = Trimmed(text);
  // The number runs to the first blank, or without one to the first letter ("2h").
  std::size_t numberEnd = trimmed.find(' ');
  // Without a blank, "2h" ends the number at 1.
  if (numberEnd == std::string_view::npos)
    numberEnd = trimmed.find_first_of(kLetters);
  const std::string_view number = trimmed.substr(0, numberEnd);
  // The unit text is trimmed again, so "2   min" works.
  const std::optional<std::uint64_t> unit =
      UnitSeconds(numberEnd == std::string_view::npos ? std::string_view{}
                                                      : Trimmed(trimmed.substr(numberEnd)));
  // Signs and decimal points are refused with the integer message: "-5 min" gives "'-5' is not a
  // valid integer value", and so does "1.5h".
  if (!number.empty() && !std::ranges::all_of(number, IsDigit)) {
    result.error = "'" + std::string(number) + "' is not a valid integer value";
    return result;
  }
  // An empty number or an unknown unit word, as in "5 days", gives the general message.
  if (number.empty() || !unit) {
    result.error = "Sampling interval '" + std::string(text) +
                   "' is not a number of seconds, minutes or hours: type for example 30 Sec, 2 "
                   "Min or 1 Hr.";
    return result;
  }
  std::uint64_t value = 0;
  for (char c : number)
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), 1ULL << 40);
  const std::uint64_t seconds = value * *unit;
  // "0 min" lands here.
  if (seconds == 0) {
    result.error = "The sampling interval must be at least 1 Sec.";
  } else if (seconds > kMaxIntervalSeconds) {
    result.error = "The sampling interval can be at most " + std::to_string(kMaxIntervalSeconds) +
                   " Sec (" + std::to_string(kMaxIntervalSeconds / 3600) + " Hr).";
  } else {
    result.seconds = static_cast<std::uint32_t>(seconds);
  }
  return result;
}

std::optional<CalendarDate> DateOfBcd(std::uint32_t bcd) {
  const auto parts = BcdBytes(bcd);
  if (!parts)
    return std::nullopt;
  // The first BCD byte is the year within 2000 to 2099.
  const CalendarDate date{2000 + (*parts)[0], (*parts)[1], (*parts)[2]};
  if (!IsRealDate(date))
    return std::nullopt;
  return date;
}

std::optional<ClockTime> TimeOfBcd(std::uint32_t bcd) {
  const auto parts = BcdBytes(bcd);
  if (!parts)
    return std::nullopt;
  const ClockTime time{(*parts)[0], (*parts)[1], (*parts)[2]};
  if (!IsRealTime(time))
    return std::nullopt;
  return time;
}

std::optional<std::uint32_t> BcdOfDate(const CalendarDate& date) {
  if (!IsRealDate(date))
    return std::nullopt;
  return BcdOf(date.year - 2000, date.month, date.day);
}

std::optional<std::uint32_t> BcdOfTime(const ClockTime& time) {
  if (!IsRealTime(time))
    return std::nullopt;
  return BcdOf(time.hour, time.minute, time.second);
}

std::optional<ClockTime> ReadClockTime(std::string_view text) {
  text = Trimmed(text);
  // Exactly "hh:mm:ss" after trimming; "9:05:00" is refused.
  if (text.size() != 8 || text[2] != ':' || text[5] != ':')
    return std::nullopt;
  std::array<int, 3> parts{};
  for (std::size_t i = 0; i < 3; ++i) {
    const char high = text[3 * i];
    const char low = text[3 * i + 1];
    if (!IsDigit(high) || !IsDigit(low))
      return std::nullopt;
    // The fields sit at 0, 3 and 6.
    parts[i] = (high - '0') * 10 + (low - '0');
  }
  const ClockTime time{parts[0], parts[1], parts[2]};
  if (!IsRealTime(time))
    return std::nullopt;
  return time;
}

std::uint8_t TriggerSourceCount(std::uint8_t deviceType) {
  return deviceType == 1 ? 5 : 6;
}

// Sources 1 to 5 have ranges; any other source gets none. Source 4 allows a lower bound of -63
// only for output 0.
std::optional<LimitRange> AllowedLimits(int output, std::uint8_t source) {
  switch (source) {
  case 1:
    return LimitRange{-20.0F, 60.0F};
  case 2:
    return LimitRange{-4.0F, 140.0F};
  case 3:
    return LimitRange{0.0F, 100.0F};
  case 4:
    return LimitRange{output == 0 ? -63.0F : 0.0F, 60.0F};
  case 5:
    return LimitRange{0.0F, 1000000.0F};
  default:
    return std::nullopt;
  }
}

std::string LimitText(float value) {
  std::array<char, 64> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                       static_cast<double>(value), std::chars_format::fixed, 1);
  // "nan" is returned when the conversion fails.
  if (ec != std::errc())
    return "nan";
  return std::string(buffer.data(), end);
}

std::optional<float> ReadLimit(std::string_view text) {
  text = Trimmed(text);
  // The plus sign is dropped here because from_chars does not accept it.
  if (text.starts_with('+'))
    text.remove_prefix(1);
  // Digits with at most one decimal point and an optional exponent; no "inf" or "nan".
  if (text.empty() || !(IsDigit(text.front()) || text.front() == '-' || text.front() == '.'))
    return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "1.5x" is refused.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  // Round to one decimal through its text, as the edits show it.
  std::array<char, 400> buffer{};
  const auto [textEnd, formatError] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                    value, std::chars_format::fixed, 1);
  if (formatError != std::errc())
    return std::nullopt;
  double rounded = 0.0;
  std::from_chars(buffer.data(), textEnd, rounded);
  // Values beyond float range, such as "1e39", are refused.
  if (std::fabs(rounded) > 3.4e38)
    return std::nullopt;
  return static_cast<float>(rounded);
}

std::string FloatConversionError(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid floating point value";
}

RuleLimits CheckRuleLimits(int output, std::uint8_t source, std::string_view lowerText,
                           std::string_view upperText) {
  RuleLimits result;
  const std::string name = "DO" + std::to_string(output);
  const auto range = AllowedLimits(output, source);
  // With an unknown source the result comes back with no error set and its limits left as
  // constructed.
  if (!range)
    return result;
  const auto lower = ReadLimit(lowerText);
  if (!lower) {
    result.error = name + " Lower to Float Exception : " + FloatConversionError(lowerText);
    return result;
  }
  const auto upper = ReadLimit(upperText);
  if (!upper) {
    result.error = name + " Upper to Float Exception : " + FloatConversionError(upperText);
    return result;
  }
  if (!(range->min <= *lower && *lower <= range->max)) {
    result.error = name + " Lower Range Error!!";
  } else if (!(*lower <= *upper && *upper <= range->max)) {
    result.error = name + " Upper Range Error!!";
  }
  // The limits are stored even when a range error was set.
  result.lower = *lower;
  result.upper = *upper;
  return result;
}

} // namespace quillon
