#pragma once
// The wireless, network and service settings: most are files in the logger's file store, read
// at its next start; the web key, the Wi-Fi mode and the Modbus restart are commands. Each write
// stops at its first failed step, so a setting is never left half-written without a word.

#include "core/setup_rules.h"
#include "setup_window/device_file_store.h"

#include <chrono>
#include <string_view>

namespace quillon {

class SettingsWriter {
public:
  SettingsWriter(Link& link, DeviceFileStore& files);

  // The callers have passed the host check (the window's apply pattern).
  // AP: the key file (written for WPA/WPA2, deleted when open), then the SSID file.
  FlowResult WriteApSettings(const WirelessEntries& ap);
  // Station: the key file (written or deleted), the key type file, then the SSID file.
  FlowResult WriteStationSettings(const WirelessEntries& station);
  FlowResult WriteStaticIpSettings(const IPv4Bytes& ip, const IPv4Bytes& mask,
                                   const IPv4Bytes& gateway);
  FlowResult DeleteStaticIpSettings();
  FlowResult WriteLocation(std::string_view location);
  // The Modbus file, then Set_Modbus_Cfg, which makes the logger restart its Modbus server.
  FlowResult WriteModbusSettings(const ModbusSettings& settings);

  // These make the host check themselves.
  // Set_WEB_Key; the key bytes are wiped from the command frame once it went out.
  FlowResult WriteWebKey(std::string_view key);
  // Set_WiFi_Mode: access point (2) or station (0); the logger restarts in that mode.
  FlowResult WriteWifiMode(bool accessPoint);

  // The logger's pauses; tests shorten them.
  struct Waits {
    std::chrono::milliseconds step{200};         // between the files of one settings write
    std::chrono::milliseconds modbusCommand{300}; // Modbus file, then its command
  };
  Waits waits;

private:
  // Writes a file and wipes its content buffer afterwards (key files hold secrets).
  FlowResult WriteFile(std::string_view name, std::vector<std::uint8_t> bytes);
  // Done when the logger took the command, the host-check result, or the failure named by what.
  static FlowResult Result(const Outcome& outcome, std::string_view what);

  Link& link_;
  DeviceFileStore& files_;
};

} // namespace quillon
