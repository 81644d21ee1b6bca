#pragma once
// The settings files the utility writes to the logger's flash file store. Every file is raw
// bytes: no line ending, label or terminator. The logger reads them on its next start.

#include "records.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace quillon {

inline constexpr std::string_view kApSsidFile = "/local/ap_ssid.cfg";
inline constexpr std::string_view kApKeyFile = "/local/ap_key.cfg"; // present means WPA/WPA2
inline constexpr std::string_view kStationSsidFile = "/local/sta_ssid.cfg";
inline constexpr std::string_view kStationKeyFile = "/local/sta_key.cfg";
inline constexpr std::string_view kStationKeyTypeFile = "/local/sta_keyT.cfg";
inline constexpr std::string_view kStaticIpFile = "/local/sta_ip.cfg";
inline constexpr std::string_view kLocationFile = "/local/locate.cfg";
inline constexpr std::string_view kModbusFile = "/local/mbport.cfg";

inline constexpr std::size_t kStaticIpFileSize = 12;
inline constexpr std::size_t kModbusFileSize = 10;

// A file's name and its exact content.
struct SettingsFile {
  std::string_view name;
  std::vector<std::uint8_t> bytes;
};

// Text files hold the single-byte text as typed (already validated by the setup rules).
SettingsFile ApSsidFile(std::string_view ssid);
SettingsFile ApKeyFile(std::string_view key);
SettingsFile StationSsidFile(std::string_view ssid);
SettingsFile StationKeyFile(std::string_view key);
SettingsFile LocationFile(std::string_view location);

// One byte: 0 open, 1 WEP, 2 WPA/WPA2.
SettingsFile StationKeyTypeFile(std::uint8_t keyType);
// 12 bytes: IP, mask, gateway, each first octet first.
SettingsFile StaticIpFile(const IPv4Bytes& ip, const IPv4Bytes& mask, const IPv4Bytes& gateway);
// 10 bytes: port big-endian, idle timeout in seconds big-endian, six zero bytes.
SettingsFile ModbusFile(std::uint16_t port, std::uint16_t idleTimeoutSeconds);

} // namespace quillon
