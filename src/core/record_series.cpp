/*
 * Converts logger clock fields to and from seconds counted from 2000-01-01 00:00:00, and turns
 * 12-byte log records into the parallel columns of a RecordSeries. ToLoggerSeconds and
 * FromLoggerSeconds are inverses built on day counts from 1970, shifted by kDaysTo2000. RecordTime
 * unpacks a record's packed date and time and rejects impossible fields. AppendBlockRecords walks
 * a block through WalkChartReadings and appends one entry to each column for every record whose
 * time decodes, counting the others.
 */
#include "core/record_series.h"

#include "core/log_memory.h"

#include <limits>

namespace quillon {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's days_from_civil).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting the year from March puts the leap day last, so January and February belong to the
  // year before: 2000-01-01 is handled as month 1 of year 1999.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: (153 * mp + 2) / 5 gives the running total of month lengths, so
  // March 1 gives 0 and January 1 gives 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A constant expression, so that times made while other files are initialised are right too.
constexpr std::int64_t kDaysTo2000 = DaysFromCivil(2000, 1, 1);

bool DaysInMonthHolds(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule, so 2000 is a leap year and 2100 is not; month must already be 1..12 because it
  // indexes kDays.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day >= 1 && day <= days;
}

} // namespace

LoggerSeconds ToLoggerSeconds(const LoggerClockFields& f) {
  const std::int64_t days =
      DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) -
      kDaysTo2000;
  // Example: 2000-01-02 01:00:00 gives days 1, so 86400 + 3600 = 90000.
  return days * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

LoggerClockFields FromLoggerSeconds(LoggerSeconds seconds) {
  // Division truncates toward zero, so a negative input leaves a negative remainder: -1 gives days
  // 0 and rest -1, corrected to days -1 and rest 86399, which is 1999-12-31 23:59:59.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // civil_from_days
  const std::int64_t z = days + kDaysTo2000 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
  return {static_cast<int>(y),
          static_cast<int>(m),
          static_cast<int>(d),
          static_cast<int>(rest / 3600),
          static_cast<int>(rest / 60 % 60),
          static_cast<int>(rest % 60)};
}

void RecordSeries::reserve(std::size_t n) {
  time.reserve(n);
  temperatureC.reserve(n);
  temperatureF.reserve(n);
  humidity.reserve(n);
  dewPoint.reserve(n);
  illuminance.reserve(n);
}

void RecordSeries::clear() {
  time.clear();
  utc.clear();
  temperatureC.clear();
  temperatureF.clear();
  humidity.clear();
  dewPoint.clear();
  illuminance.clear();
}

std::optional<LoggerSeconds> RecordTime(std::span<const std::uint8_t, 12> record) {
  // Byte 0 holds the year after 2000 in its upper seven bits and the month's high bit in bit 0;
  // byte 1 holds the month's low three bits and the day in five bits. Example: 0x31, 0x2F gives
  // 2024, month 9, day 15.
  const int year = 2000 + (record[0] >> 1);
  const int month = (record[0] & 0x01) * 8 + (record[1] >> 5);
  const int day = record[1] & 0x1F;
  // The month range is tested first so DaysInMonthHolds never indexes its table out of range;
  // bytes 2 to 4 are hour, minute and second.
  if (month < 1 || month > 12 || !DaysInMonthHolds(year, month, day) || record[2] > 23 ||
      record[3] > 59 || record[4] > 59)
    return std::nullopt;
  return ToLoggerSeconds({year, month, day, record[2], record[3], record[4]});
}

std::size_t AppendBlockRecords(ByteSpan block, RecordSeries& out) {
  std::size_t skipped = 0;
  SampleValues values;
  WalkChartReadings(block, values, [&](const SampleValues& v, LogRecordBytes record) {
    const std::optional<LoggerSeconds> time = RecordTime(record);
    // A skipped record adds nothing to any column, so every appended column keeps one entry per
    // accepted time.
    if (!time) {
      ++skipped;
      return;
    }
    out.time.push_back(*time);
    out.temperatureC.push_back(v.temperatureC);
    out.temperatureF.push_back(v.temperatureF);
    out.humidity.push_back(v.humidity);
    // Without a positive humidity the record carries NaN instead of a dew point.
    out.dewPoint.push_back(v.humidity > 0.0F ? v.dewPoint
                                             : std::numeric_limits<float>::quiet_NaN());
    out.illuminance.push_back(v.illuminance);
  });
  return skipped;
}

} // namespace quillon
