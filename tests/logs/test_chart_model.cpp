// The chart's data without widgets: points from the chart walk, labels, pages and hint texts.

#include "logs/chart_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quillon {
namespace {

// 2024/05/09 14:05:00, 25.3 degC, 52.5 %, 0 lux.
constexpr std::array<std::uint8_t, 12> kExampleRecord{0x30, 0xA9, 0x0E, 0x05, 0x00, 0x00,
                                                      0xFD, 0x02, 0x0D, 0x00, 0x00, 0x00};

// Fills a block with erased bytes, then writes records in order. Record i sits on page i /
// kRecordsPerPage in slot i % kRecordsPerPage, so record number kRecordsPerPage starts exactly at
// kLogPageSize.
std::vector<std::uint8_t> BlockOf(std::size_t records) {
  std::vector<std::uint8_t> block(kLogBlockSize, 0xFF);
  for (std::size_t i = 0; i < records; ++i) {
    std::uint8_t* r =
        block.data() + i / kRecordsPerPage * kLogPageSize + i % kRecordsPerPage * kLogRecordSize;
    std::copy(kExampleRecord.begin(), kExampleRecord.end(), r);
    r[4] = static_cast<std::uint8_t>(i % 60); // second
    r[8] = static_cast<std::uint8_t>(i);      // humidity varies with the point
  }
  return block;
}

TEST(ChartModel, PointsFollowTheChartWalkWithTheirStamps) {
  const std::vector<std::uint8_t> block = BlockOf(250);
  ChartData data;
  SampleValues values;
  const LogWalkEnd end = data.LoadRecords(block, 5, values);
  ASSERT_EQ(data.PointCount(), 250u);
  EXPECT_FALSE(end.eofLength); // stopped at the first erased record
  EXPECT_EQ(data.SeriesCount(), 5);
  EXPECT_FLOAT_EQ(data.Value(0, 0), 25.3F);
  // 77.54 equals 25.3 × 1.8 + 32.
  EXPECT_NEAR(data.Value(1, 0), 77.54, 0.01);
  // Point 13 writes 0x0D into the low byte over a high byte of 2, and 525 × 0.1 = 52.5.
  EXPECT_NEAR(data.Value(2, 13), 52.5, 0.01); // raw 0x020D
  EXPECT_NEAR(data.Value(3, 13), 14.9, 0.05);
  EXPECT_EQ(data.PointLabel(0), "2024/05/09-14:05:00");
  // Record 22 lies on the second page: the stamp is read from the record itself.
  EXPECT_EQ(data.PointLabel(22), "2024/05/09-14:05:22");
  // A point past the last gives an empty label.
  EXPECT_EQ(data.PointLabel(250), "");
  // 250 points make 3 pages, as page 1 holds points 100 to 199.
  EXPECT_EQ(data.PageCount(), 3u);
}

TEST(ChartModel, FourSeriesWithoutLightAndAFullBlockEndsAtItsCount) {
  const std::vector<std::uint8_t> block = BlockOf(kRecordsPerBlock);
  ChartData data;
  SampleValues values;
  const LogWalkEnd end = data.LoadRecords(block, 4, values);
  EXPECT_EQ(data.PointCount(), kRecordsPerBlock);
  EXPECT_EQ(end.eofLength, 65536u);
  // With four series, the fifth has no values.
  EXPECT_TRUE(data.Values(4).empty());
  EXPECT_EQ(data.PageCount(), 54u);
}

TEST(ChartModel, PageRangeCoversOnlyTheShownSeriesOfThatPage) {
  const std::vector<std::uint8_t> block = BlockOf(250);
  ChartData data;
  SampleValues values;
  data.LoadRecords(block, 4, values);
  const std::array<bool, 5> humidityOnly{false, false, true, false, false};
  const ValueRange second = data.PageValueRange(1, humidityOnly);
  // Points 100..199 carry humidity low bytes 100..199 over a high byte of 2.
  EXPECT_NEAR(second.low, (512 + 100) * 0.1, 0.01);
  EXPECT_NEAR(second.high, (512 + 199) * 0.1, 0.01);
  const std::array<bool, 5> none{};
  // A page with no series shown, or a page past the last, gives an empty range.
  EXPECT_TRUE(data.PageValueRange(0, none).empty);
  EXPECT_TRUE(data.PageValueRange(7, humidityOnly).empty);
}

TEST(ChartModel, LivePointsAreLabelledWithPlainNumbers) {
  ChartData data;
  data.Reset(4);
  SampleValues values;
  values.humidity = 40.0F;
  data.AddLivePoint(values, {2024, 5, 9, 14, 5, 0, 4});
  ASSERT_EQ(data.PointCount(), 1u);
  // Live points' stamps are not zero padded, unlike the labels read from records.
  EXPECT_EQ(data.PointLabel(0), "2024/5/9-14:5:0");
  EXPECT_FLOAT_EQ(data.Value(2, 0), 40.0F);
}

TEST(ChartModel, HintValueAndUnit) {
  struct Case {
    double value;
    const char* text;
  };
  // Values are kept to three significant figures and shown with one decimal, so 123.46 becomes
  // 123.0 and 0.123 becomes 0.1. Once rounding reaches 1000, as for 999.7, the E+ form with three
  // digits is used.
  for (const Case& c : {Case{52.5, "52.5"}, Case{25.34, "25.3"}, Case{-3.06, "-3.1"},
                        Case{9.96, "10.0"}, Case{123.46, "123.0"}, Case{0.123, "0.1"},
                        Case{999.7, "1.00E+003"}, Case{81234.5, "8.12E+004"},
                        // the main window's readings round halves away from zero
                        Case{1225.0, "1.23E+003"}, Case{104.5, "105.0"}, Case{-0.25, "-0.3"}})
    EXPECT_EQ(PointHintText(4, c.value, "x"), std::string(c.text) + " LUX\nx") << c.value;
  EXPECT_EQ(PointHintText(2, 52.5, "2024/05/09-14:05:00"), "52.5 % Humidity\n2024/05/09-14:05:00");
  EXPECT_EQ(PointHintText(3, 14.9, "x"), "14.9 \u2103 DewPoint\nx");
  EXPECT_EQ(PointHintText(4, 12.0, "x"), "12.0 LUX\nx");
  // An unknown series index leaves the unit empty but keeps the space before the line break.
  EXPECT_EQ(PointHintText(9, 1.0, "x"), "1.0 \nx");
}

} // namespace
} // namespace quillon
