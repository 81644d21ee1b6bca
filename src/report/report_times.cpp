#include "report/report_times.h"

#include "core/instants.h"

#include <algorithm>

namespace quillon {

ReportTimes::ReportTimes(const RecordSeries& records) {
  if (records.size() == 0 || records.utc.size() != records.size())
    return;
  utc_ = records.utc;
  offsets_.reserve(utc_.size());
  for (std::size_t i = 0; i < utc_.size(); ++i)
    offsets_.push_back(static_cast<std::int32_t>(records.time[i] + kLoggerEpochUnix - utc_[i]));
  shift_ = offsets_.front();
}

RecordSeries ReportTimes::Timeline(const RecordSeries& records) const {
  RecordSeries timeline = records;
  if (!instants())
    return timeline;
  for (std::size_t i = 0; i < utc_.size(); ++i)
    timeline.time[i] = utc_[i] - kLoggerEpochUnix + shift_;
  return timeline;
}

StatisticsOptions ReportTimes::OnTimeline(StatisticsOptions options) const {
  if (!instants())
    return options;
  // The start is read at the first record's offset, the end at the last record's.
  if (options.rangeTo)
    *options.rangeTo += shift_ - offsets_.back();
  return options;
}

std::string ReportTimes::Text(LoggerSeconds time) const {
  if (!instants())
    return IsoTimeText(time);
  const std::int64_t instant = time - shift_ + kLoggerEpochUnix;
  // The offset of the last record at or before it (of the first, before them all).
  const auto after = std::upper_bound(utc_.begin(), utc_.end(), instant);
  const std::size_t at = after == utc_.begin() ? 0 : static_cast<std::size_t>(after - utc_.begin()) - 1;
  return IsoTimeText(instant, offsets_[at]);
}

} // namespace quillon
