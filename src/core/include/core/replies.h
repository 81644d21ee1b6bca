#pragma once
// Parsers of the Get-device and live-data replies. Each takes the bytes that arrived and returns
// nothing when they are too few for the layout; it never reads past them.

#include "bytes.h"
#include "records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

inline constexpr std::size_t kGetDeviceReplySize = 290;
inline constexpr std::size_t kLiveDataReplyMinSize = 92;
inline constexpr std::uint8_t kModelCodeQuillon = 0xD1;

// The two loggers the utility works with: temperature and humidity (type 1), and with light
// (type 10).
bool IsKnownLogger(std::uint8_t modelCode, std::uint8_t deviceType);

struct GetDeviceReply {
  std::uint8_t modelCode = 0;
  std::array<std::uint8_t, 4> addressLastOctetFirst{}; // reply bytes 7..10 as they come
  std::array<std::uint8_t, 6> mac{};
  std::uint8_t firmwareMajor = 0;
  std::uint8_t firmwareMinor = 0;
  std::uint8_t deviceType = 0;
  std::string location;
  std::string apSsid;
  std::uint8_t apKeyType = 0;
  std::string apKey; // the field as it stands, whatever the key type
  std::string staSsid;
  std::uint8_t staKeyType = 0;
  std::string staKey;
  std::uint8_t wifiMode = 0;
  std::uint8_t outputBits = 0;
  std::uint8_t inputBits = 0;
  std::uint16_t modbusPort = 0;
  bool staticIpEnabled = false;
  IPv4Bytes staticIp{};
  IPv4Bytes staticMask{};
  IPv4Bytes staticGateway{};
  std::uint16_t rssiRaw = 0;
  std::uint16_t modbusIdleTimeout = 0;
  std::int16_t temperatureCRaw = 0;
  std::int16_t temperatureFRaw = 0;
  std::uint16_t humidityRaw = 0;
  DisplayConfig display;
  std::uint32_t illuminanceRaw = 0;
  SensorOffsets offsets{};
  std::array<std::uint8_t, 6> clockBcd{}; // yy MM dd hh mm ss
  LogConfig log;
  OutputRules rules{};
  std::array<std::uint8_t, 4> do0LowerBytes{}; // as received, for the trace
};

struct LiveDataReply {
  std::uint8_t outputBits = 0;
  std::uint8_t inputBits = 0;
  std::uint16_t rssiRaw = 0;
  std::int16_t temperatureCRaw = 0;
  std::int16_t temperatureFRaw = 0;
  std::uint16_t humidityRaw = 0;
  DisplayConfig display;
  std::uint32_t illuminanceRaw = 0;
  SensorOffsets offsets{};
  std::uint8_t logRunning = 0;
  std::uint8_t logEnabled = 0;
  std::array<std::uint8_t, 6> clockBcd{};
  OutputRules rules{};
};

// The whole reply from byte 0 (magic, command, status, data). Nothing when shorter than 290.
std::optional<GetDeviceReply> ParseGetDeviceReply(ByteSpan reply);
// Nothing when shorter than 92.
std::optional<LiveDataReply> ParseLiveDataReply(ByteSpan reply);

// Dotted text of the device address of a Get-device reply: byte 10 "." 9 "." 8 "." 7.
std::string DeviceAddressText(const GetDeviceReply& reply);

} // namespace quillon
