#pragma once
// What `quillon-cli info` prints: the logger's facts as plain values, one "name: value" a line or
// one JSON object, never the main window's captions.

#include "core/records.h"

#include <cstdint>
#include <string>

namespace quillon::cli {

struct InfoFacts {
  std::string address; // "192.168.77.1:13577"
  DeviceIdentity identity;
  std::uint8_t deviceType = 0; // as the link took it, which says whether lux is measured
  std::string location;        // UTF-8
  LiveReadings readings;
  std::uint8_t logRunning = 0;
};

std::string InfoText(const InfoFacts& facts);
std::string InfoJson(const InfoFacts& facts);

} // namespace quillon::cli
