#include "core/instants.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace quillon {

namespace {

// Zones change offset at most a few times a year, so a day either side of a wall time holds the
// offsets in force before and after any change it falls into.
constexpr std::int64_t kOneDay = 86400;

struct WallCandidates {
  std::vector<std::int32_t> offsets; // earliest instant first
  std::int32_t offsetBefore = 0;     // in force a day before
};

WallCandidates CandidatesOf(const ZoneRules& rules, std::int64_t wall) {
  WallCandidates out;
  const std::int32_t before = rules.UtcOffsetAt(wall - kOneDay);
  const std::int32_t after = rules.UtcOffsetAt(wall + kOneDay);
  out.offsetBefore = before;
  // A larger offset gives the earlier instant.
  for (const std::int32_t offset : {std::max(before, after), std::min(before, after)}) {
    if (!out.offsets.empty() && out.offsets.back() == offset)
      continue;
    if (rules.UtcOffsetAt(wall - offset) == offset)
      out.offsets.push_back(offset);
  }
  return out;
}

// The usual spacing of a block's records when the interval is not known: the median of the
// forward steps of its clock.
std::int64_t UsualSpacing(std::span<const LoggerSeconds> times) {
  std::vector<std::int64_t> steps;
  for (std::size_t i = 1; i < times.size(); ++i)
    if (times[i] > times[i - 1])
      steps.push_back(times[i] - times[i - 1]);
  if (steps.empty())
    return 0;
  std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2),
                   steps.end());
  return steps[steps.size() / 2];
}

RecordInstant Chosen(std::int64_t wall, const std::vector<std::int32_t>& offsets,
                     std::size_t index) {
  return {wall - offsets[index], offsets[index], static_cast<std::uint8_t>(index), false};
}

// Of a repeated time's candidates, the one nearest to expected among those on the right side of
// a neighbour's instant (after it when later is true); the extreme one when none is.
RecordInstant Nearest(std::int64_t wall, const std::vector<std::int32_t>& offsets,
                      std::int64_t neighbour, std::int64_t expected, bool later) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::int64_t utc = wall - offsets[i];
    if (later ? utc <= neighbour : utc >= neighbour)
      continue;
    if (!best || std::llabs(utc - expected) < std::llabs(wall - offsets[*best] - expected))
      best = i;
  }
  return Chosen(wall, offsets, best.value_or(later ? offsets.size() - 1 : 0));
}

} // namespace

std::vector<std::int32_t> OffsetsOfWallTime(const ZoneRules& rules, std::int64_t wallSeconds) {
  return CandidatesOf(rules, wallSeconds).offsets;
}

std::vector<RecordInstant> ResolveInstants(std::span<const LoggerSeconds> times,
                                           std::uint32_t intervalSeconds, const ZoneRules& rules) {
  const std::int64_t step = intervalSeconds > 0 ? intervalSeconds : UsualSpacing(times);
  std::vector<WallCandidates> candidates;
  candidates.reserve(times.size());
  for (const LoggerSeconds time : times)
    candidates.push_back(CandidatesOf(rules, time + kLoggerEpochUnix));

  std::vector<RecordInstant> out(times.size());
  std::optional<std::size_t> firstSure;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const std::int64_t wall = times[i] + kLoggerEpochUnix;
    const WallCandidates& c = candidates[i];
    if (c.offsets.size() == 1) {
      out[i] = Chosen(wall, c.offsets, 0);
    } else if (c.offsets.empty()) {
      out[i] = {wall - c.offsetBefore, c.offsetBefore, 0, true};
    } else {
      continue;
    }
    if (!firstSure)
      firstSure = i;
  }
  if (times.empty())
    return out;

  // Repeated times before the first record that is not: back from it, one interval a record.
  std::size_t forwardFrom = 0;
  if (firstSure && *firstSure > 0) {
    for (std::size_t i = *firstSure; i-- > 0;) {
      const std::int64_t next = out[i + 1].utc;
      out[i] = Nearest(times[i] + kLoggerEpochUnix, candidates[i].offsets, next, next - step,
                       false);
    }
    forwardFrom = *firstSure + 1;
  } else if (!firstSure) {
    // The whole block lies in a repeated hour: its first record is taken on the first pass.
    out[0] = Chosen(times[0] + kLoggerEpochUnix, candidates[0].offsets, 0);
    forwardFrom = 1;
  } else {
    forwardFrom = 1;
  }
  for (std::size_t i = forwardFrom; i < times.size(); ++i) {
    if (candidates[i].offsets.size() < 2)
      continue;
    const std::int64_t previous = out[i - 1].utc;
    out[i] =
        Nearest(times[i] + kLoggerEpochUnix, candidates[i].offsets, previous, previous + step, true);
  }
  return out;
}

std::string UtcOffsetText(std::int32_t offset) {
  const std::int32_t minutes = std::abs(offset) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60 % 100,
                minutes % 60);
  return text;
}

std::string IsoTimeText(std::int64_t utc, std::int32_t offset) {
  const LoggerClockFields f = FromLoggerSeconds(utc + offset - kLoggerEpochUnix);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", f.year % 10000, f.month, f.day,
                f.hour, f.minute, f.second);
  return text + UtcOffsetText(offset);
}

} // namespace quillon
