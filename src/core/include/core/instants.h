#pragma once
// A logger's clock has no zone: its times are wall-clock times of wherever the PC set it. This
// turns them into UTC instants with the rules of a zone, keeping the records of a block in their
// order across a change of the zone's offset: the hour an autumn change repeats is told apart by
// record order and the logging interval, and a time that a spring change skips keeps the offset
// in force before the change.

#include "record_series.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillon {

// Unix seconds of the logger clock's epoch, 2000-01-01 00:00:00.
inline constexpr std::int64_t kLoggerEpochUnix = 946684800;

// The offset rules of one zone. Injectable so that tests and stored blocks can name their zone.
class ZoneRules {
public:
  virtual ~ZoneRules() = default;
  // The zone's offset from UTC at an instant (east positive).
  virtual std::int32_t UtcOffsetAt(std::int64_t unixSeconds) const = 0;
};

// The offsets under which a wall-clock time (as Unix seconds of that wall clock) is a real time
// of the zone, earliest instant first: one, two where a change repeats it, none where one skips
// it.
std::vector<std::int32_t> OffsetsOfWallTime(const ZoneRules& rules, std::int64_t wallSeconds);

struct RecordInstant {
  std::int64_t utc = 0;       // Unix seconds
  std::int32_t offset = 0;    // the wall time minus utc: the offset the record was written under
  std::uint8_t fold = 0;      // 1 for the second pass through a repeated hour
  bool skippedTime = false;   // a time the zone skips; offset is the one in force before it
};

// The instants of a block's records, given in the block's order. intervalSeconds is the logging
// interval (0 when unknown: the usual spacing of the records stands in for it).
std::vector<RecordInstant> ResolveInstants(std::span<const LoggerSeconds> times,
                                           std::uint32_t intervalSeconds, const ZoneRules& rules);

// "2026-10-25T02:30:00+02:00": the instant as the wall time of its offset.
std::string IsoTimeText(std::int64_t utc, std::int32_t offset);
// "+02:00", "-03:30"
std::string UtcOffsetText(std::int32_t offset);

} // namespace quillon
