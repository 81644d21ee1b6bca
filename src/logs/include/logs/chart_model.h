#pragma once
// What the log chart shows, without any widget: the values of every point per series, the
// stamp each point is labelled with, and the 100-point pages. Labels and hint texts are made
// only for the points on screen, so charting the whole memory costs one pass over the records.

#include "core/local_date_time.h"
#include "core/log_memory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

inline constexpr int kMaxChartSeries = 5;
inline constexpr std::size_t kPointsPerPage = 100;

// Title, colour (0xRRGGBB) and hint unit of each series, by series index.
struct ChartSeriesLook {
  std::string_view title;
  std::uint32_t rgb;
  std::string_view unit;
};
inline constexpr std::array<ChartSeriesLook, kMaxChartSeries> kChartSeriesLooks{{
    {"\u2103", 0x0000FF, "\u2103"},
    {"\u2109", 0xFFA500, "\u2109"},
    {"Humidity", 0x00CED1, "% Humidity"},
    {"DewPoint", 0x008000, "\u2103 DewPoint"},
    {"Lux", 0xA52A2A, "LUX"},
}};

// Five series for the model with light sensor, four for every other device type.
constexpr int ChartSeriesCountFor(std::uint8_t deviceType) {
  return deviceType == kDeviceTypeWithLight ? 5 : 4;
}
std::string_view ChartTitle(int seriesCount);

// The date and time a point is labelled with. Record points are labelled with two digits per
// field ("2024/05/09-14:05:00"), live points with plain numbers ("2024/5/9-14:5:0").
struct PointStamp {
  std::uint16_t yearOffset = 0; // year - 2000
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  bool live = false;
};
std::string FormatPointStamp(const PointStamp& stamp);

// "52.5 % Humidity\n2024/05/09-14:05:00": the value as the main window shows readings, its unit
// (none for an unknown series) and the point's label.
std::string PointHintText(int series, double value, std::string_view label);

struct ValueRange {
  double low = 0.0;
  double high = 0.0;
  bool empty = true;

  void Take(double value); // a value that is not finite is no value
};

// An axis for range with room around it, so that thick lines at its edges stay whole; an empty
// range gets 0 to kEmptyValueRangeHigh.
inline constexpr double kEmptyValueRangeHigh = 10.0;
std::pair<double, double> PaddedRange(const ValueRange& range);

class ChartData {
public:
  // Empties every series and sets how many there are (4 or 5).
  void Reset(int seriesCount);
  // Replaces the points with the chart walk of `valid` (up to its first erased record). values
  // carries the decoder's state across calls, as the window's one SampleValues does.
  LogWalkEnd LoadRecords(ByteSpan valid, int seriesCount, SampleValues& values);
  // One live point per series, labelled with the PC's clock.
  void AddLivePoint(const SampleValues& values, const LocalDateTime& when);

  int SeriesCount() const { return seriesCount_; }
  std::size_t PointCount() const { return stamps_.size(); }
  std::span<const float> Values(int series) const;
  float Value(int series, std::size_t index) const { return Values(series)[index]; }
  std::string PointLabel(std::size_t index) const;
  const PointStamp& Stamp(std::size_t index) const { return stamps_[index]; }

  // Pages of kPointsPerPage points; an empty chart has one (empty) page.
  std::size_t PageCount() const;
  // Lowest and highest value of the shown series on one page.
  ValueRange PageValueRange(std::size_t page, std::span<const bool> shown) const;
  // Lowest and highest value of the shown series over points [first, last].
  ValueRange ValueRangeOf(std::size_t first, std::size_t last, std::span<const bool> shown) const;

private:
  int seriesCount_ = 4;
  std::array<std::vector<float>, kMaxChartSeries> values_;
  std::vector<PointStamp> stamps_;
};

} // namespace quillon
