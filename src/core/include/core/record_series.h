#pragma once
// Decoded log records as columns: the one form the archive, the statistics, the report and the
// charts share. Times are the logger's own clock as it wrote them (no zone), counted in seconds
// from 2000-01-01 00:00:00 of that clock, so sorting, spacing and ranges are plain integer work.

#include "bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillon {

// Seconds of the logger clock since 2000-01-01 00:00:00; the year 2000 is the clock's own epoch.
using LoggerSeconds = std::int64_t;

struct LoggerClockFields {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LoggerSeconds ToLoggerSeconds(const LoggerClockFields& fields);
LoggerClockFields FromLoggerSeconds(LoggerSeconds seconds);

struct RecordSeries {
  std::vector<LoggerSeconds> time;
  std::vector<float> temperatureC;
  std::vector<float> temperatureF;
  std::vector<float> humidity;
  // Not a number where the humidity is 0 (the CSV writes "Err" there).
  std::vector<float> dewPoint;
  std::vector<float> illuminance;
  bool hasIlluminance = false; // the model with the light sensor; set by whoever knows the model
  // Each record's UTC instant (Unix seconds) where it is known (archived records), else empty.
  // Where known, the records are in the order of these, which a repeated hour's logger times
  // are not.
  std::vector<std::int64_t> utc;

  std::size_t size() const { return time.size(); }
  void reserve(std::size_t n);
  void clear();
};

// The time of a record on the logger's clock; nothing when its date or time fields cannot be a
// time (month 13, 31 April, minute 75).
std::optional<LoggerSeconds> RecordTime(std::span<const std::uint8_t, 12> record);

// Appends the written records of a block image in memory order, stopping at the first erased
// record. A record whose date or time fields are out of range (month 13, minute 75) is skipped and
// counted in the result, since it has no place on a time axis.
std::size_t AppendBlockRecords(ByteSpan block, RecordSeries& out);

} // namespace quillon
