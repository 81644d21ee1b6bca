#pragma once
// The stand-in logger's device model as plain data: what a real logger keeps in its settings,
// sensors, clock and flash. Values are kept as they travel on the wire (tenths, BCD, raw bytes),
// so a test can set a field and expect exactly those bytes in a reply.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillon::sim {

// Data-log configuration. Dates are BCD 0xYYMMDD, times BCD 0xhhmmss. The replies report every
// field as it is set, invalid dates or modes included.
struct LogConfigState {
  std::uint8_t enabled = 1;
  std::uint8_t running = 1; // follows enabled and the schedule; the model keeps it up to date
  // When set, the replies report this running byte whatever the model keeps in `running`.
  std::optional<std::uint8_t> reportedRunning;
  std::uint8_t recordMode = 0; // 0 free run, 1 schedule
  std::uint8_t fullAction = 1; // 1 overwrite, 0 stop
  std::uint32_t startDate = 0;
  std::uint32_t startTime = 0;
  std::uint32_t endDate = 0;
  std::uint32_t endTime = 0;
  std::uint32_t intervalSeconds = 60;
};

// Trigger rule of one digital output.
struct OutputRuleState {
  std::uint8_t source = 0; // 0 disabled, 1 degC, 2 degF, 3 %RH, 4 dew point, 5 lux
  std::uint8_t mode = 0;   // 0 latch, not 0 momentary
  float lower = 10.0f;
  float upper = 10.0f;
};

struct DeviceState {
  // Identity.
  std::uint8_t modelCode = 0xD1;
  std::uint8_t deviceType = 10; // 1 = QN-20S-TH, 10 = QN-22S-THL
  // When set, the Get-device reply reports this dotted address instead of the one it was reached
  // on.
  std::optional<std::string> reportedAddress;
  std::array<std::uint8_t, 6> mac = {0x02, 0x51, 0x4E, 0x22, 0x0A, 0x17};
  std::uint8_t firmwareMajor = 0x01;
  std::uint8_t firmwareMinor = 0x08;

  // Network and service settings (what the settings files set at boot).
  std::string location;
  std::string apSsid;
  std::uint8_t apKeyType = 0; // 0 open, 2 WPA/WPA2
  std::string apKey;
  std::string staSsid;
  std::uint8_t staKeyType = 0; // 0 open, 1 WEP, 2 WPA/WPA2
  std::string staKey;
  std::uint8_t wifiMode = 2; // not 0 = access point
  bool staticIpEnabled = false;
  std::array<std::uint8_t, 4> staticIp{};
  std::array<std::uint8_t, 4> staticMask{};
  std::array<std::uint8_t, 4> staticGateway{};
  std::uint16_t modbusPort = 502;
  std::uint16_t modbusIdleTimeout = 120;
  std::string webKey;

  // Outputs and inputs.
  std::uint8_t outputBits = 0; // bit 0 DO0, bit 1 DO1
  std::uint8_t inputBits = 0;

  // Readings, in tenths, offsets already applied. They drift unless freezeReadings is set; while
  // frozen, outputs with a trigger rule are not driven either.
  std::uint16_t rssiRaw = 0xFFC4; // minus 65536 = dBm
  std::int16_t temperatureC = 235;
  std::int16_t temperatureF = 743;
  std::uint16_t humidity = 520;
  std::uint32_t illuminance = 3200; // 0 on the model without light sensor
  bool freezeReadings = false;
  std::array<std::int16_t, 4> offsets{}; // degC tenths, degF tenths, %RH tenths, lux tenths
  // Tenths of degC the room is warmer than the usual course (a stand-in site gives each room its
  // own, and warms one past a limit); not a calibration offset, so no reply reports it.
  std::int16_t roomWarmth = 0;

  // Display.
  std::uint8_t pageFlags = 0x3F;
  std::uint8_t slideSeconds = 2;

  // The logger's own clock (local time, no zone). It runs unless freezeClock is set.
  std::chrono::sys_seconds deviceClock{};
  bool freezeClock = false;

  LogConfigState logConfig;
  std::array<OutputRuleState, 2> outputRules{};

  // Flash: the file store (name -> content) and the firmware slot.
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::vector<std::uint8_t> firmwareSlot;

  // Counters a test can look at.
  unsigned rebootCount = 0;       // every restart, a factory reset's included
  unsigned factoryResetCount = 0; // Kill_Flash_Config requests carried out
  unsigned locateCount = 0;       // Set_Locator requests served
  unsigned firmwareCommits = 0;   // images committed with a matching checksum
};

// The state of a new logger of this type with its clock at the given time.
DeviceState FactoryState(std::uint8_t deviceType, std::chrono::sys_seconds clock);

// Resets the settings a factory reset clears, keeping identity, readings, clock, counters and
// firmware.
void ApplyFactorySettings(DeviceState& state);

// The model name of a device type: "QN-20S-TH", "QN-22S-THL", or "unknown".
const char* ModelName(std::uint8_t deviceType);

} // namespace quillon::sim
