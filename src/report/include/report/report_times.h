#pragma once
// How a report writes its times. Archived records carry their UTC instants: the figures are then
// computed on a timeline of instants (so an hour a zone repeats is neither doubled nor lost and a
// skipped hour is no gap) and each time is written in ISO 8601 with the offset it was written
// under. Records read from files have no instants: their times stay the logger's clock.

#include "core/record_series.h"
#include "core/statistics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class ReportTimes {
public:
  ReportTimes() = default; // the logger's clock as it is
  explicit ReportTimes(const RecordSeries& records);

  bool instants() const { return !utc_.empty(); }
  // The records on the timeline: each time is its instant on a clock kept at the first record's
  // offset, so a range without a change of offset keeps the logger's own times.
  RecordSeries Timeline(const RecordSeries& records) const;
  // Options whose range edges (logger times) are moved onto the timeline.
  StatisticsOptions OnTimeline(StatisticsOptions options) const;
  // A time of the timeline as the report prints it: "2026-10-25T02:30:00+01:00", or without an
  // offset ("2026-10-25T02:30:00") for the logger's clock.
  std::string Text(LoggerSeconds time) const;

private:
  std::vector<std::int64_t> utc_;     // the records' instants, ascending
  std::vector<std::int32_t> offsets_; // the offset each record was written under
  std::int64_t shift_ = 0;            // timeline = instant - epoch + shift_
};

} // namespace quillon
