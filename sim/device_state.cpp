/*
 * Builds the settings of a new or factory-reset logger. FactoryState sets the type and clock,
 * zeroes the light reading on type 1, then calls ApplyFactorySettings. That function copies most
 * values from a default-built DeviceState and names the access point from the MAC, so the type
 * must be set before it runs.
 */
#include "sim/device_state.h"

#include <cstdio>

namespace quillon::sim {

namespace {

// The access point is named after the unit so that two loggers side by side can be told apart.
std::string ApSsidFor(const DeviceState& state) {
  char suffix[8];
  // Takes the last two MAC bytes as four upper-case hex digits: the default MAC gives "0A17", so a
  // type-10 unit becomes "QN-22S-0A17".
  std::snprintf(suffix, sizeof suffix, "%02X%02X", state.mac[4], state.mac[5]);
  return std::string(state.deviceType == 1 ? "QN-20S-" : "QN-22S-") + suffix;
}

} // namespace

void ApplyFactorySettings(DeviceState& state) {
  const DeviceState defaults;
  state.location = "Quillon Logger";
  state.apSsid = ApSsidFor(state);
  state.apKeyType = 0;
  state.apKey.clear();
  state.staSsid.clear();
  state.staKeyType = 0;
  state.staKey.clear();
  state.wifiMode = defaults.wifiMode;
  state.staticIpEnabled = false;
  state.staticIp = {};
  state.staticMask = {};
  state.staticGateway = {};
  state.modbusPort = defaults.modbusPort;
  state.modbusIdleTimeout = defaults.modbusIdleTimeout;
  state.webKey = "admin";
  state.outputBits = 0;
  state.offsets = {};
  state.pageFlags = defaults.pageFlags;
  state.slideSeconds = defaults.slideSeconds;
  state.logConfig = defaults.logConfig;
  state.outputRules = defaults.outputRules;
  state.files.clear();
}

DeviceState FactoryState(std::uint8_t deviceType, std::chrono::sys_seconds clock) {
  DeviceState state;
  state.deviceType = deviceType;
  state.deviceClock = clock;
  if (deviceType == 1) {
    state.illuminance = 0;
  }
  ApplyFactorySettings(state);
  return state;
}

const char* ModelName(std::uint8_t deviceType) {
  switch (deviceType) {
  case 1:
    return "QN-20S-TH";
  case 10:
    return "QN-22S-THL";
  default:
    return "unknown";
  }
}

} // namespace quillon::sim
