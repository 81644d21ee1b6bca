/*
 * Names the five series, maps each to its RecordSeries column, reads and writes limits in the form
 * SERIES:LOW..HIGH, turns output rules into limits, and formats times and decimals. Numbers go
 * through std::from_chars and std::to_chars, so the locale never affects them. ReadLimitText
 * relies on SeriesOfKey and ReadFiniteNumber, while LimitArgumentText writes the same syntax back
 * with ShortestText, so its text reads back to the same limit.
 */
#include "core/statistics.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quillon {

namespace {

// SeriesKey indexes this array with the numeric value of a SeriesId, so the order must follow that
// enum.
constexpr std::array<std::string_view, kSeriesCount> kSeriesKeys = {
    "temperature_c", "temperature_f", "humidity", "dew_point", "lux"};

std::string ShortestText(double value) {
  char buffer[32];
  // Without a format, to_chars writes the shortest text that reads back to the same double, for
  // example "0.1".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, result.ptr};
}

std::optional<SeriesId> SeriesOfRuleSource(std::uint8_t source) {
  switch (source) {
  case 1:
    return SeriesId::TemperatureC;
  case 2:
    return SeriesId::TemperatureF;
  case 3:
    return SeriesId::Humidity;
  case 4:
    return SeriesId::DewPoint;
  case 5:
    return SeriesId::Illuminance;
  default:
    // Any other source, including 0, names no series, and LimitsOfOutputRules skips that rule.
    return std::nullopt;
  }
}

} // namespace

// A whole text as a finite number, without the locale; a leading '+' is allowed.
std::optional<double> ReadFiniteNumber(std::string_view text) {
  // from_chars accepts no leading '+', so one is stripped; "++1" still fails.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Rejects empty text, trailing characters as in "1.5x", out-of-range values, and the inf and nan
  // that from_chars would otherwise accept.
  if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Casting a float straight to double keeps its binary error (0.1F becomes 0.100000001490116...);
// going through the float's shortest text yields the decimal it stands for, 0.1.
double DecimalOfFloat(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  double exact = 0.0;
  std::from_chars(buffer, result.ptr, exact);
  return exact;
}

std::string_view SeriesKey(SeriesId series) {
  return kSeriesKeys[static_cast<std::size_t>(series)];
}

std::optional<SeriesId> SeriesOfKey(std::string_view key) {
  for (const SeriesId id : kAllSeries) {
    // Exact, case-sensitive match against the keys in kSeriesKeys.
    if (SeriesKey(id) == key) {
      return id;
    }
  }
  return std::nullopt;
}

std::span<const float> SeriesValues(const RecordSeries& records, SeriesId series) {
  switch (series) {
  case SeriesId::TemperatureC:
    return records.temperatureC;
  case SeriesId::TemperatureF:
    return records.temperatureF;
  case SeriesId::Humidity:
    return records.humidity;
  case SeriesId::DewPoint:
    return records.dewPoint;
  case SeriesId::Illuminance:
    // Without illuminance the lux column counts as empty, whatever the vector holds.
    return records.hasIlluminance ? std::span<const float>(records.illuminance)
                                  : std::span<const float>();
  }
  return {};
}

std::vector<SeriesId> SeriesOf(const RecordSeries& records) {
  std::vector<SeriesId> series(kAllSeries.begin(), kAllSeries.end());
  if (!records.hasIlluminance) {
    // Drops the final entry of kAllSeries, which stands for leaving out lux only while lux is
    // last, as it is in kSeriesKeys.
    series.pop_back();
  }
  return series;
}

LimitReading ReadLimitText(std::string_view text) {
  const std::string quoted = "limit '" + std::string(text) + "': ";
  const auto colon = text.find(':');
  // The ".." is searched from the colon on, so dots in the key cannot be taken for it;
  // "humidity:20..80" gives colon 8 and dots 11.
  const auto dots = text.find("..", colon == std::string_view::npos ? 0 : colon);
  if (colon == std::string_view::npos || dots == std::string_view::npos) {
    return {std::nullopt, quoted + "expected SERIES:LOW..HIGH (either bound may be left out)"};
  }
  const std::string_view key = text.substr(0, colon);
  const auto series = SeriesOfKey(key);
  if (!series) {
    return {std::nullopt, quoted + "unknown series '" + std::string(key) +
                              "' (one of temperature_c, temperature_f, humidity, dew_point, lux)"};
  }
  Limit limit{*series, std::nullopt, std::nullopt};
  // The low bound lies between the colon and the dots, the high bound after the dots: "lux:..500"
  // gives "" and "500".
  const std::string_view bounds[2] = {text.substr(colon + 1, dots - colon - 1),
                                      text.substr(dots + 2)};
  std::optional<double>* targets[2] = {&limit.low, &limit.high};
  for (std::size_t i = 0; i < 2; ++i) {
    // An empty bound leaves that side open.
    if (bounds[i].empty()) {
      continue;
    }
    *targets[i] = ReadFiniteNumber(bounds[i]);
    if (!*targets[i]) {
      return {std::nullopt, quoted + "'" + std::string(bounds[i]) + "' is not a number"};
    }
  }
  if (!limit.low && !limit.high) {
    return {std::nullopt, quoted + "give a lower bound, an upper bound or both"};
  }
  // Equal bounds are allowed, so "humidity:50..50" is valid.
  if (limit.low && limit.high && *limit.low > *limit.high) {
    return {std::nullopt, quoted + "the lower bound is above the upper bound"};
  }
  // An empty error text marks success.
  return {limit, {}};
}

std::string_view LimitSourceName(LimitSource source) {
  return source == LimitSource::OutputRule ? "output rule" : "entered";
}

std::string LimitArgumentText(const Limit& limit) {
  std::string text(SeriesKey(limit.series));
  text += ':';
  if (limit.low) {
    // An open bound writes nothing, so "lux:..500" comes out as it went in.
    text += ShortestText(*limit.low);
  }
  text += "..";
  if (limit.high) {
    text += ShortestText(*limit.high);
  }
  return text;
}

std::vector<Limit> LimitsOfOutputRules(const OutputRules& rules, bool hasIlluminance) {
  std::vector<Limit> limits;
  for (const OutputRule& rule : rules) {
    const auto series = SeriesOfRuleSource(rule.source);
    // A lux rule is dropped when the records have no illuminance.
    if (!series || (*series == SeriesId::Illuminance && !hasIlluminance)) {
      continue;
    }
    limits.push_back({*series, DecimalOfFloat(rule.lower), DecimalOfFloat(rule.upper),
                      LimitSource::OutputRule});
  }
  return limits;
}

std::string IsoTimeText(LoggerSeconds time) {
  const LoggerClockFields f = FromLoggerSeconds(time);
  const int parts[6] = {f.year, f.month, f.day, f.hour, f.minute, f.second};
  static constexpr char kSeparators[6] = {'-', '-', 'T', ':', ':', '\0'};
  std::string text;
  for (std::size_t i = 0; i < 6; ++i) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, parts[i]);
    const std::size_t digits = static_cast<std::size_t>(result.ptr - buffer);
    const std::size_t width = i == 0 ? 4 : 2;
    // Pads the year to four digits and the other parts to two, for example 2024-03-05T07:08:09;
    // longer numbers are not cut.
    text.append(digits < width ? width - digits : 0, '0');
    text.append(buffer, result.ptr);
    if (kSeparators[i] != '\0') {
      text += kSeparators[i];
    }
  }
  return text;
}

std::string DecimalText(double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string text(buffer, result.ptr);
  // A small negative value rounds to "-0.0"; show it as the zero it is.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

} // namespace quillon
