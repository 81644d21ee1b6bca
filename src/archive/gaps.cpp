#include "archive/archive.h"

#include <algorithm>
#include <array>

namespace quillon::archive {

namespace {

// The spacing in force around spacing[i]: the upper median of up to two spacings on each side.
// A logger's interval changes between sessions, so one interval for the whole record would call
// every spacing of a slower session a gap; records on both sides of a real gap keep their own
// session's spacing.
LoggerSeconds SpacingAround(const std::vector<LoggerSeconds>& spacing, std::size_t i) {
  std::array<LoggerSeconds, 4> near{};
  std::size_t count = 0;
  for (std::size_t k = i >= 2 ? i - 2 : 0; k < std::min(spacing.size(), i + 3); ++k)
    if (k != i)
      near[count++] = spacing[k];
  if (count == 0)
    return 0;
  const auto middle = near.begin() + static_cast<std::ptrdiff_t>(count / 2);
  std::nth_element(near.begin(), middle, near.begin() + static_cast<std::ptrdiff_t>(count));
  return *middle;
}

} // namespace

std::vector<Gap> FindGaps(std::span<const LoggerSeconds> times,
                          std::optional<std::uint32_t> intervalSeconds) {
  std::vector<Gap> gaps;
  if (times.size() < 2)
    return gaps;
  std::vector<LoggerSeconds> spacing(times.size() - 1);
  for (std::size_t i = 1; i < times.size(); ++i)
    spacing[i - 1] = times[i] - times[i - 1];
  LoggerSeconds known = intervalSeconds.value_or(0);
  if (known <= 0 && spacing.size() < 2) {
    // Two records alone: nothing tells their spacing apart from a gap.
    return gaps;
  }
  for (std::size_t i = 0; i < spacing.size(); ++i) {
    const LoggerSeconds interval = std::max<LoggerSeconds>({known, SpacingAround(spacing, i), 1});
    if (spacing[i] > 3 * interval)
      gaps.push_back({times[i], times[i + 1]});
  }
  return gaps;
}

} // namespace quillon::archive
