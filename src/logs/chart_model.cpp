/*
 * Builds the chart's values per series and a stamp per point, from record bytes or live readings,
 * and derives labels, hint texts, pages and value ranges from them. LoadRecords and AddLivePoint
 * append to values_ and stamps_ in step, one stamp per point. The page, label and range functions
 * rely on that. PaddedRange turns a range into an axis.
 */
#include "logs/chart_model.h"

#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillon {

std::string_view ChartTitle(int seriesCount) {
  return seriesCount == 5 ? "QN-22-THL Data Logger" : "QN-20-TH Data Logger";
}

std::string FormatPointStamp(const PointStamp& s) {
  char text[64];
  // The year always gets a literal 20 prefix, so an offset of 24 prints as 2024.
  const char* format = s.live ? "20%u/%u/%u-%u:%u:%u" : "20%02u/%02u/%02u-%02u:%02u:%02u";
  const int n =
      std::snprintf(text, sizeof text, format, unsigned{s.yearOffset}, unsigned{s.month},
                    unsigned{s.day}, unsigned{s.hour}, unsigned{s.minute}, unsigned{s.second});
  // A negative snprintf result gives an empty label.
  return std::string(text, static_cast<std::size_t>(std::max(n, 0)));
}

std::string PointHintText(int series, double value, std::string_view label) {
  std::string text = FormatReading(value);
  text += ' ';
  if (series >= 0 && series < kMaxChartSeries)
    text += kChartSeriesLooks[static_cast<std::size_t>(series)].unit;
  text += '\n';
  text += label;
  return text;
}

void ChartData::Reset(int seriesCount) {
  // Counts outside 4 to 5 are clamped, so values_ is never indexed past its five series.
  seriesCount_ = std::clamp(seriesCount, 4, kMaxChartSeries);
  for (auto& series : values_)
    series.clear();
  stamps_.clear();
}

LogWalkEnd ChartData::LoadRecords(ByteSpan valid, int seriesCount, SampleValues& values) {
  Reset(seriesCount);
  // An upper bound on records: one page more than the whole pages covers a partial tail, so 2.5
  // pages of bytes reserves 3 pages of records.
  const std::size_t most = (valid.size() / kLogPageSize + 1) * kRecordsPerPage;
  for (int s = 0; s < seriesCount_; ++s)
    values_[static_cast<std::size_t>(s)].reserve(most);
  stamps_.reserve(most);

  // The walk stops at the first erased record and skips nothing before it, so the n-th visit is
  // the n-th record slot; its stamp is read from the bytes in place.
  std::size_t index = 0;
  const bool withLight = seriesCount_ == 5;
  auto& c = values_[0];
  auto& f = values_[1];
  auto& h = values_[2];
  auto& d = values_[3];
  auto& lux = values_[4];
  const LogWalkEnd end = WalkChartRecords(valid, values, [&](const SampleValues& v) {
    // Page and slot of the index-th record; with 4 records per page, index 5 is page 1, slot 1.
    const std::uint8_t* r = valid.data() + index / kRecordsPerPage * kLogPageSize +
                            index % kRecordsPerPage * kLogRecordSize;
    ++index;
    // Year offset in the top seven bits of byte 0; month from byte 0's low bit and byte 1's top
    // three bits; day in byte 1's low five bits; hour, minute and second in bytes 2 to 4.
    stamps_.push_back({static_cast<std::uint16_t>(r[0] >> 1),
                       static_cast<std::uint8_t>((r[0] & 1) << 3 | r[1] >> 5),
                       static_cast<std::uint8_t>(r[1] & 0x1F), r[2], r[3], r[4], false});
    c.push_back(v.temperatureC);
    f.push_back(v.temperatureF);
    h.push_back(v.humidity);
    d.push_back(v.dewPoint);
    // Lux gets values only for five-series data, so a four-series chart never fills values_[4].
    if (withLight)
      lux.push_back(v.illuminance);
  });
  return end;
}

void ChartData::AddLivePoint(const SampleValues& v, const LocalDateTime& when) {
  const auto byte = [](int n) { return static_cast<std::uint8_t>(std::clamp(n, 0, 255)); };
  // Each field is clamped into its range so an out-of-range clock value cannot wrap.
  stamps_.push_back({static_cast<std::uint16_t>(std::clamp(when.year - 2000, 0, 65535)),
                     byte(when.month), byte(when.day), byte(when.hour), byte(when.minute),
                     byte(when.second), true});
  const std::array<float, kMaxChartSeries> point{v.temperatureC, v.temperatureF, v.humidity,
                                                 v.dewPoint, v.illuminance};
  for (int s = 0; s < seriesCount_; ++s)
    values_[static_cast<std::size_t>(s)].push_back(point[static_cast<std::size_t>(s)]);
}

std::span<const float> ChartData::Values(int series) const {
  if (series < 0 || series >= seriesCount_)
    return {};
  return values_[static_cast<std::size_t>(series)];
}

std::string ChartData::PointLabel(std::size_t index) const {
  return index < stamps_.size() ? FormatPointStamp(stamps_[index]) : std::string();
}

std::size_t ChartData::PageCount() const {
  // Rounds up: 250 points make 3 pages, and 0 points still make 1.
  return std::max<std::size_t>(1, (stamps_.size() + kPointsPerPage - 1) / kPointsPerPage);
}

ValueRange ChartData::PageValueRange(std::size_t page, std::span<const bool> shown) const {
  return ValueRangeOf(page * kPointsPerPage, page * kPointsPerPage + kPointsPerPage - 1, shown);
}

ValueRange ChartData::ValueRangeOf(std::size_t first, std::size_t last,
                                   std::span<const bool> shown) const {
  ValueRange range;
  if (stamps_.empty() || first >= stamps_.size())
    return range;
  last = std::min(last, stamps_.size() - 1);
  for (int s = 0; s < seriesCount_; ++s) {
    if (static_cast<std::size_t>(s) < shown.size() && !shown[static_cast<std::size_t>(s)])
      continue;
    // A wild record can decode to a value that is not finite; it must not spoil the scale.
    for (const float value : Values(s).subspan(first, last - first + 1))
      range.Take(value);
  }
  return range;
}

void ValueRange::Take(double value) {
  if (!std::isfinite(value))
    return;
  // The first finite value sets both ends.
  low = empty ? value : std::min(low, value);
  high = empty ? value : std::max(high, value);
  empty = false;
}

std::pair<double, double> PaddedRange(const ValueRange& range) {
  if (range.empty)
    return {0.0, kEmptyValueRangeHigh};
  double low = range.low;
  double high = range.high;
  // A flat range, such as all 20.0, is widened to 19 to 21 before the 5% pad, giving 18.9 to 21.1.
  if (high - low < 1e-9) {
    low -= 1.0;
    high += 1.0;
  }
  const double pad = (high - low) * 0.05;
  return {low - pad, high + pad};
}

} // namespace quillon
