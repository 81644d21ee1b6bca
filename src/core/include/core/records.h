#pragma once
// The device records that the Get-device and live-data replies fill.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

using IPv4Bytes = std::array<std::uint8_t, 4>; // first octet first

// Texts are single-byte device text: each std::string byte is one character (ISO 8859-1).
struct DeviceSettings {
  std::string locationText;
  std::string apSsid;
  std::uint8_t apKeyType = 0;
  std::string apKey;
  std::string staSsid;
  std::uint8_t staKeyType = 0;
  std::string staKey;
  std::uint8_t wifiMode = 0;
  bool staticIpEnabled = false;
  IPv4Bytes staticIp{};
  IPv4Bytes staticMask{};
  IPv4Bytes staticGateway{};
  std::uint16_t modbusPort = 502;
  std::uint16_t modbusIdleTimeout = 120;
};

// Who the logger says it is, from its device record.
struct DeviceIdentity {
  std::uint8_t modelCode = 0;
  std::uint8_t deviceType = 0;
  std::array<std::uint8_t, 6> mac{};
  std::uint8_t firmwareMajor = 0;
  std::uint8_t firmwareMinor = 0;
};

// The logger's clock as BCD yy MM dd hh mm ss.
using DeviceClockBcd = std::array<std::uint8_t, 6>;

struct LiveReadings {
  std::uint8_t outputBits = 0;
  std::uint8_t inputBits = 0;
  double temperatureC = 0.0;
  double temperatureF = 0.0;
  double humidity = 0.0;
  double illuminance = 0.0;
  double dewPoint = 0.0;
  std::optional<DeviceClockBcd> clock; // nothing until the logger told its time
};

using SensorOffsets = std::array<std::int16_t, 4>;

struct LogConfig {
  std::uint8_t enabled = 0;
  std::uint8_t running = 0;
  std::uint8_t recordMode = 0; // 1 = Schedule, 0 = Free Run
  std::uint8_t fullAction = 0; // 1 = Over Write, 0 = Stop
  std::uint32_t startDate = 0; // BCD 0xYYMMDD
  std::uint32_t startTime = 0; // BCD 0xhhmmss
  std::uint32_t endDate = 0;
  std::uint32_t endTime = 0;
  std::uint32_t intervalSeconds = 0; // 24 bits used
};

struct OutputRule {
  std::uint8_t source = 0;
  std::uint8_t mode = 0; // 0 latch, 5 momentary
  float lower = 0.0F;
  float upper = 0.0F;
};
using OutputRules = std::array<OutputRule, 2>;

struct DisplayConfig {
  std::uint8_t pageFlags = 0;
  std::uint8_t slideSeconds = 0;
};

} // namespace quillon
