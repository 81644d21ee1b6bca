#pragma once
// The session record of the one logger the utility works with, the device records its replies
// fill, and the timings of the link.

#include "core/records.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace quillon {

struct DeviceSession {
  std::string subnetPrefix = "192.168.77.";
  std::string deviceIp = subnetPrefix + "1";
  std::uint16_t tcpPort = 13577;
  std::uint8_t pendingCommand = 0;
  bool busy = false;
  std::uint8_t deferredCommand = 0;
  std::uint8_t deferredParam1 = 0;
  std::uint8_t deferredParam2 = 0;
  bool replyTimedOut = false;
  std::uint8_t retryCount = 0;
  int rxTimeoutTicks = 0;
  int rxTimeoutLimit = 40;
  std::uint8_t supervisionTicks = 0;
  bool linked = false;
  bool linkedOnce = false;
  bool mainWindowActive = false;
  bool deviceIdentified = false;
  std::uint8_t deviceType = 0;
  std::uint8_t outputMask = 0;
  bool activated = false;
};

// The tick count at which the supervision step runs (every 31st tick).
inline constexpr std::uint8_t kSupervisionStep = 30;

struct DeviceRecords {
  DeviceSettings settings;
  LiveReadings readings;
  SensorOffsets offsets{};
  LogConfig log;
  OutputRules rules{};
  DisplayConfig display;
};

// Every period, wait and time-out of the link. The defaults are the logger's documented ones;
// tests pass shorter values and drive the ticks themselves.
struct Timing {
  std::chrono::milliseconds supervisionInterval{100};
  std::chrono::milliseconds resendInterval{100};
  std::chrono::milliseconds connectTimeout{3000};
  int replyWaitRounds = 1000;
  std::chrono::milliseconds replyWaitStep{10};
  int rxTimeoutLimit = 40;
};

} // namespace quillon
