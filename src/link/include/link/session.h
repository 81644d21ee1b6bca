#pragma once
// The session record of the one logger the utility works with, the device records its replies
// fill, and the timings of the link.

#include "core/records.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace quillon {

// The one record of the link. Its states, as a reader meets them:
//  - address: where the logger is;
//  - transaction: idle, or busy with one command (pendingCommand waits for its reply);
//  - deferred slot: at most one command that the next supervision tick sends;
//  - re-send: a missing reply counted down towards the next re-send or the abort;
//  - link: no network / not linked / linked and paused (a child window is open) / polling;
//  - stream: held while a raw data connection runs (nothing else may send).
struct DeviceSession {
  // Address.
  std::string subnetPrefix = "192.168.77.";
  std::string deviceIp = subnetPrefix + "1";
  std::uint16_t tcpPort = 13577;

  // Transaction.
  std::uint8_t pendingCommand = 0;
  bool busy = false;

  // Deferred-command slot.
  std::uint8_t deferredCommand = 0;
  std::uint8_t deferredParam1 = 0;
  std::uint8_t deferredParam2 = 0;

  // Re-send after a missing reply.
  bool replyTimedOut = false;
  std::uint8_t retryCount = 0;
  int rxTimeoutTicks = 0;
  int rxTimeoutLimit = 40;

  // Supervision and link.
  std::uint8_t supervisionTicks = 0;
  bool linked = false;
  bool linkedOnce = false;
  bool mainWindowActive = false;
  bool activated = false;

  // The identified logger.
  bool deviceIdentified = false;
  std::uint8_t deviceType = 0;
  std::uint8_t outputMask = 0;

  // A raw data connection holds the link from its announcing command to its end.
  bool streamHeld = false;
};

// The tick count at which the supervision step runs (every 31st tick).
inline constexpr std::uint8_t kSupervisionStep = 30;

struct DeviceRecords {
  DeviceIdentity identity;
  DeviceSettings settings;
  LiveReadings readings;
  SensorOffsets offsets{};
  LogConfig log;
  OutputRules rules{};
  DisplayConfig display;
};

// Every period, wait and time-out of the link. The defaults are the logger's own; tests pass
// shorter values (waits of zero) and drive the ticks themselves. Each flow owns its own waits.
struct Timing {
  std::chrono::milliseconds supervisionInterval{100};
  std::chrono::milliseconds resendInterval{100};
  std::chrono::milliseconds connectTimeout{3000};
  int replyWaitRounds = 1000;
  std::chrono::milliseconds replyWaitStep{10};
  int rxTimeoutLimit = 40;
  // After the first bytes of a reply, how long the rest may take to follow before the reply is
  // taken as it stands (a reply split across Wi-Fi segments).
  std::chrono::milliseconds replyPieceGap{50};

  // Raw data connections: a stream that moves no byte for this long has failed.
  std::chrono::milliseconds streamIdleTimeout{10000};
  // Content sent to the logger: how long after its last byte was acknowledged the logger has to
  // reset the connection (a close with bytes unread is one) before the PC ends it.
  std::chrono::milliseconds streamEndWait{300};
  // How often a content transfer moves the gauge and lets the window run: as often as a person
  // can see, not once per piece.
  std::chrono::milliseconds progressInterval{50};
};

} // namespace quillon
