/*
 * Finds the steps between consecutive logger times longer than three logging intervals, taking the
 * interval as given or from the median spacing.
 */
#include "archive/archive.h"

#include <algorithm>

namespace quillon::archive {

std::vector<Gap> FindGaps(std::span<const LoggerSeconds> times,
                          std::optional<std::uint32_t> intervalSeconds) {
  std::vector<Gap> gaps;
  if (times.size() < 2)
    return gaps;
  LoggerSeconds interval = intervalSeconds.value_or(0);
  // An interval of 0 counts as unknown. Times 0,60,120,600 give spacings 60,60,480 and a median of
  // 60, so the 480 step (above 180) is the gap (120,600).
  if (interval <= 0) {
    std::vector<LoggerSeconds> spacing(times.size() - 1);
    for (std::size_t i = 1; i < times.size(); ++i)
      spacing[i - 1] = times[i] - times[i - 1];
    const auto middle = spacing.begin() + static_cast<std::ptrdiff_t>(spacing.size() / 2);
    std::nth_element(spacing.begin(), middle, spacing.end());
    interval = std::max<LoggerSeconds>(*middle, 1);
  }
  for (std::size_t i = 1; i < times.size(); ++i)
    if (times[i] - times[i - 1] > 3 * interval)
      gaps.push_back({times[i - 1], times[i]});
  return gaps;
}

} // namespace quillon::archive
