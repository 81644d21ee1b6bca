#pragma once
// Gaps in a record: consecutive records further apart than three logging intervals. A logger's
// interval changes between sessions, so one interval for a whole range would call every spacing
// of a slower session a gap; the interval in force at each spacing is read from the spacings
// around it.

#include "record_series.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillon {

struct Gap {
  LoggerSeconds start = 0; // time of the record before (or the start of the range asked for)
  LoggerSeconds end = 0;   // time of the record after (or the end of the range asked for)
  // A start or end of the range asked for without records, rather than a spacing between two.
  bool rangeEdge = false;
  std::int64_t seconds() const { return end - start; }
};

// The spacing in force around spacings[i]: the upper median of up to two spacings on each side
// of it; nothing when it has no neighbour. The records on both sides of a real gap keep their own
// session's spacing, so a gap does not hide itself.
std::optional<std::int64_t> SpacingAround(std::span<const std::int64_t> spacings, std::size_t i);

// Above this, a spacing is a gap: three times the larger of the logging interval (when known)
// and the spacing around it. Nothing when neither is known: a spacing alone cannot be told apart
// from a gap.
std::optional<std::int64_t> GapThreshold(std::optional<std::int64_t> intervalSeconds,
                                         std::optional<std::int64_t> around);

// The gaps between consecutive times (ascending).
std::vector<Gap> FindGaps(std::span<const LoggerSeconds> times,
                          std::optional<std::int64_t> intervalSeconds);

} // namespace quillon
