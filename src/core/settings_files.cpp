/*
 * Builds SettingsFile entries, each a file name paired with the bytes to store under it, for the
 * device's settings. Text settings become the string's raw bytes with no terminator and no length
 * check here. The static IP file is the address, mask and gateway in that order, and the Modbus
 * file is zero-filled to kModbusFileSize with port and idle timeout written big-endian at offsets
 * 0 and 2.
 */
#include "core/settings_files.h"

#include "core/bytes.h"

#include <algorithm>

namespace quillon {

namespace {
SettingsFile TextFile(std::string_view name, std::string_view text) {
  SettingsFile file{name, std::vector<std::uint8_t>(text.size())};
  // Each char is copied as its byte value; an empty text gives an empty file.
  std::transform(text.begin(), text.end(), file.bytes.begin(),
                 [](char c) { return static_cast<std::uint8_t>(c); });
  return file;
}
} // namespace

SettingsFile ApSsidFile(std::string_view ssid) {
  return TextFile(kApSsidFile, ssid);
}
SettingsFile ApKeyFile(std::string_view key) {
  return TextFile(kApKeyFile, key);
}
SettingsFile StationSsidFile(std::string_view ssid) {
  return TextFile(kStationSsidFile, ssid);
}
SettingsFile StationKeyFile(std::string_view key) {
  return TextFile(kStationKeyFile, key);
}
SettingsFile LocationFile(std::string_view location) {
  return TextFile(kLocationFile, location);
}

SettingsFile StationKeyTypeFile(std::uint8_t keyType) {
  return {kStationKeyTypeFile, {keyType}};
}

SettingsFile StaticIpFile(const IPv4Bytes& ip, const IPv4Bytes& mask, const IPv4Bytes& gateway) {
  SettingsFile file{kStaticIpFile, {}};
  file.bytes.reserve(kStaticIpFileSize);
  // The order ip, mask, gateway fixes the file layout.
  for (const IPv4Bytes* address : {&ip, &mask, &gateway}) {
    file.bytes.insert(file.bytes.end(), address->begin(), address->end());
  }
  return file;
}

SettingsFile ModbusFile(std::uint16_t port, std::uint16_t idleTimeoutSeconds) {
  SettingsFile file{kModbusFile, std::vector<std::uint8_t>(kModbusFileSize, 0)};
  WriteU16BE(file.bytes, 0, port);
  WriteU16BE(file.bytes, 2, idleTimeoutSeconds);
  return file;
}

} // namespace quillon
