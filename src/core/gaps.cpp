/*
 * FindGaps turns ascending times into spacings, asks SpacingAround for the median of each
 * spacing's neighbours, and passes it to GapThreshold. Any spacing above the threshold becomes a
 * Gap between its two records.
 */
#include "core/gaps.h"

#include <algorithm>
#include <array>

namespace quillon {

std::optional<std::int64_t> SpacingAround(std::span<const std::int64_t> spacings,
                                          std::size_t i) {
  std::array<std::int64_t, 4> near{};
  std::size_t count = 0;
  // The window runs from i-2 to i+2, clipped at both ends and skipping i, so it holds at most four
  // neighbours; for i=0 it holds only spacings 1 and 2.
  const std::size_t end = std::min(spacings.size(), i + 3);
  for (std::size_t k = i >= 2 ? i - 2 : 0; k < end; ++k)
    if (k != i)
      near[count++] = spacings[k];
  if (count == 0)
    return std::nullopt;
  const auto last = near.begin() + static_cast<std::ptrdiff_t>(count);
  // A steady interval: every neighbour the same, nothing to select.
  if (std::all_of(near.begin() + 1, last, [&](std::int64_t s) { return s == near[0]; }))
    return near[0];
  // count/2 picks the upper median: for the neighbours 60, 600, 60, 60 the middle is index 2,
  // which is 60.
  const auto middle = near.begin() + static_cast<std::ptrdiff_t>(count / 2);
  std::nth_element(near.begin(), middle, last);
  return *middle;
}

std::optional<std::int64_t> GapThreshold(std::optional<std::int64_t> intervalSeconds,
                                         std::optional<std::int64_t> around) {
  const std::int64_t interval = intervalSeconds.value_or(0);
  if (interval <= 0 && !around)
    return std::nullopt;
  // For an interval of 60 and 600 around, this gives 3*600 = 1800. The 1 keeps a zero or negative
  // value from making every spacing a gap.
  return 3 * std::max<std::int64_t>({interval, around.value_or(0), 1});
}

std::vector<Gap> FindGaps(std::span<const LoggerSeconds> times,
                          std::optional<std::int64_t> intervalSeconds) {
  std::vector<Gap> gaps;
  if (times.size() < 2)
    return gaps;
  std::vector<std::int64_t> spacings(times.size() - 1);
  for (std::size_t i = 1; i < times.size(); ++i)
    spacings[i - 1] = times[i] - times[i - 1];
  for (std::size_t i = 0; i < spacings.size(); ++i) {
    const auto threshold = GapThreshold(intervalSeconds, SpacingAround(spacings, i));
    // With an unknown interval and only two times, the lone spacing has no neighbour, so there is
    // no threshold and no gap.
    if (threshold && spacings[i] > *threshold)
      gaps.push_back({times[i], times[i + 1]});
  }
  return gaps;
}

} // namespace quillon
