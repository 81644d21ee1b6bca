#pragma once
// The PC's own time zone, as the C library knows it (TZ, else /etc/localtime): its offsets and
// its name, so a download can say in which zone the logger's clock was read.

#include "core/instants.h"

#include <cstdint>
#include <string>

namespace quillon::archive {

class LocalZone final : public ZoneRules {
public:
  std::int32_t UtcOffsetAt(std::int64_t unixSeconds) const override;
};

// The zone's IANA name where the system gives one ("Europe/Berlin": TZ, /etc/timezone or the
// link /etc/localtime), else its abbreviation now ("CET"), else "UTC".
std::string LocalZoneName();

} // namespace quillon::archive
