/*
 * Tests two record series helpers. The first is the conversion between clock fields and
 * LoggerSeconds, counted from 2000-01-01 00:00:00. The second is AppendBlockRecords, which turns
 * the 12-byte records of a 512-byte block into parallel columns of time, temperature, humidity,
 * illuminance and dew point.
 */
#include "core/record_series.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quillon {
namespace {

TEST(RecordSeries, LoggerSecondsCountFromTheClocksEpochBothWays) {
  struct Case {
    LoggerClockFields fields;
    LoggerSeconds seconds;
  };
  // January's 31 days plus February's 29 in 2000 give 60 days. The 2100 case lies above 2^31 − 1.
  const Case cases[] = {
      {{2000, 1, 1, 0, 0, 0}, 0},
      {{2000, 3, 1, 0, 0, 0}, 60 * 86400}, // 2000 is a leap year
      {{2024, 5, 9, 14, 5, 0}, 768578700},
      {{2100, 3, 1, 0, 0, 1}, 3160857601}, // 2100 is not
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToLoggerSeconds(c.fields), c.seconds);
    const LoggerClockFields back = FromLoggerSeconds(c.seconds);
    EXPECT_EQ(back.year, c.fields.year);
    EXPECT_EQ(back.month, c.fields.month);
    EXPECT_EQ(back.day, c.fields.day);
    EXPECT_EQ(back.hour, c.fields.hour);
    EXPECT_EQ(back.minute, c.fields.minute);
    EXPECT_EQ(back.second, c.fields.second);
  }
}

TEST(RecordSeries, BlockRecordsBecomeColumnsUntilTheFirstErasedRecord) {
  std::vector<std::uint8_t> block(512, 0xFF);
  // 2024/05/09 14:05:00, 25.3 °C, 77.5 %RH, 1234.5 lx
  const std::array<std::uint8_t, 12> first = {0x30, 0xA9, 14,   5,    0,    0x00,
                                              0xFD, 0x03, 0x07, 0x00, 0x30, 0x39};
  // 2024/05/09 14:06:00, -1.2 °C, humidity 0 (no dew point)
  const std::array<std::uint8_t, 12> second = {0x30, 0xA9, 14,   6,    0,    0xFF,
                                               0xF4, 0x00, 0x00, 0x00, 0x00, 0x00};
  // month 13: no place on a time axis
  const std::array<std::uint8_t, 12> invalid = {0x31, 0xA9, 14, 7, 0, 0, 0, 0, 0, 0, 0, 0};
  // Each record packs the date in two bytes as 7 bits of year since 2000, 4 bits of month and 5
  // bits of day (0x30A9 is 24/5/9). Then come hour, minute and second, a signed 16-bit temperature
  // in tenths, 16-bit humidity in tenths and 24-bit illuminance in tenths.
  std::copy(first.begin(), first.end(), block.begin());
  std::copy(second.begin(), second.end(), block.begin() + 12);
  std::copy(invalid.begin(), invalid.end(), block.begin() + 24);

  RecordSeries series;
  // The month-13 record adds no row, and neither do the 0xFF bytes after it. So the series holds
  // two rows while the call returns 1.
  EXPECT_EQ(AppendBlockRecords(block, series), 1U);
  ASSERT_EQ(series.size(), 2U);
  EXPECT_EQ(series.time[0], 768578700);
  EXPECT_EQ(series.time[1], 768578760);
  EXPECT_FLOAT_EQ(series.temperatureC[0], 25.3F);
  EXPECT_FLOAT_EQ(series.humidity[0], 77.5F);
  EXPECT_FLOAT_EQ(series.illuminance[0], 1234.5F);
  // 25.3 °C at 77.5 %RH gives a dew point near 21.0 °C, while zero humidity gives NaN.
  EXPECT_NEAR(series.dewPoint[0], 21.0, 0.2);
  EXPECT_FLOAT_EQ(series.temperatureC[1], -1.2F);
  EXPECT_TRUE(std::isnan(series.dewPoint[1]));
}

} // namespace
} // namespace quillon
