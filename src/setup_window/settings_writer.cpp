#include "setup_window/settings_writer.h"

#include "core/settings_files.h"
#include "platform/wait.h"

#include <algorithm>

namespace quillon {

namespace {
// Overwrites bytes that held a secret; the volatile access keeps the compiler from dropping it.
void Wipe(std::span<std::uint8_t> bytes) {
  volatile std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i)
    p[i] = 0;
}
} // namespace

SettingsWriter::SettingsWriter(Link& link, DeviceFileStore& files) : link_(link), files_(files) {}

FlowResult SettingsWriter::WriteFile(std::string_view name, std::vector<std::uint8_t> bytes) {
  FlowResult result = files_.Send(name, bytes);
  Wipe(bytes);
  return result;
}

FlowResult SettingsWriter::WriteApSettings(const WirelessEntries& ap) {
  const bool open = ap.keyType == kKeyTypeOpen;
  FlowResult key =
      open ? files_.Delete(kApKeyFile) : WriteFile(kApKeyFile, ApKeyFile(ap.key).bytes);
  if (!key.ok())
    return key;
  if (!open)
    link_.Trace("AP_KEY =");
  link_.Waiter().Sleep(waits.step);
  FlowResult ssid = WriteFile(kApSsidFile, ApSsidFile(ap.ssid).bytes);
  if (ssid.ok())
    link_.Trace("AP_SSID =" + ap.ssid);
  return ssid;
}

FlowResult SettingsWriter::WriteStationSettings(const WirelessEntries& station) {
  const bool open = station.keyType == kKeyTypeOpen;
  FlowResult key = open ? files_.Delete(kStationKeyFile)
                        : WriteFile(kStationKeyFile, StationKeyFile(station.key).bytes);
  if (!key.ok())
    return key;
  if (!open)
    link_.Trace("STA_KEY =");
  link_.Waiter().Sleep(waits.step);
  FlowResult type = WriteFile(kStationKeyTypeFile, StationKeyTypeFile(station.keyType).bytes);
  if (!type.ok())
    return type;
  link_.Trace("STA_KTYPE =" + std::to_string(station.keyType));
  link_.Waiter().Sleep(waits.step);
  FlowResult ssid = WriteFile(kStationSsidFile, StationSsidFile(station.ssid).bytes);
  if (ssid.ok())
    link_.Trace("STA_SSID =" + station.ssid);
  return ssid;
}

FlowResult SettingsWriter::WriteStaticIpSettings(const IPv4Bytes& ip, const IPv4Bytes& mask,
                                                 const IPv4Bytes& gateway) {
  return WriteFile(kStaticIpFile, StaticIpFile(ip, mask, gateway).bytes);
}

FlowResult SettingsWriter::DeleteStaticIpSettings() {
  return files_.Delete(kStaticIpFile);
}

FlowResult SettingsWriter::WriteLocation(std::string_view location) {
  FlowResult result = WriteFile(kLocationFile, LocationFile(location).bytes);
  if (result.ok())
    link_.Trace("Location =" + std::string(location));
  return result;
}

FlowResult SettingsWriter::WriteModbusSettings(const ModbusSettings& settings) {
  FlowResult file = WriteFile(kModbusFile, ModbusFile(settings.port, settings.idleTimeout).bytes);
  if (!file.ok())
    return file;
  link_.Trace("Modbus Port =" + std::to_string(settings.port) +
              ", Idle Timeout: " + std::to_string(settings.idleTimeout));
  link_.Waiter().Sleep(waits.modbusCommand);
  if (auto refused = link_.CheckBeforeSend(cmd::Set_Modbus_Cfg))
    return refused->kind == OutcomeKind::HostCheckFailed
               ? FlowResult::Failed("The Modbus file was written, but Set_Modbus_Cfg was not "
                                    "sent: " +
                                    refused->Describe() + ".")
               : FlowResult::Failed("Set_Modbus_Cfg: " + refused->Describe() + ".");
  return Command(cmd::Set_Modbus_Cfg, BuildSetModbusCfg(link_.CommandFrame()), "Set_Modbus_Cfg");
}

FlowResult SettingsWriter::WriteWebKey(std::string_view key) {
  if (auto refused = link_.CheckBeforeSend(cmd::Set_WEB_Key))
    return refused->kind == OutcomeKind::HostCheckFailed
               ? FlowResult::HostCheck()
               : FlowResult::Failed("Set_WEB_Key: " + refused->Describe() + ".");
  Frame& frame = link_.CommandFrame();
  FlowResult result = Command(cmd::Set_WEB_Key, BuildSetWebKey(frame, key), "Set_WEB_Key");
  // Bytes a later command does not define keep what the frame held: the key must not ride on.
  Wipe(std::span(frame).subspan(6, kMaxWebKeyBytes));
  link_.Trace("WEB Key =");
  return result;
}

FlowResult SettingsWriter::WriteWifiMode(bool accessPoint) {
  if (auto refused = link_.CheckBeforeSend(cmd::Set_WiFi_Mode))
    return refused->kind == OutcomeKind::HostCheckFailed
               ? FlowResult::HostCheck()
               : FlowResult::Failed("Set_WiFi_Mode: " + refused->Describe() + ".");
  link_.ResetRetries();
  return Command(cmd::Set_WiFi_Mode, BuildSetWifiMode(link_.CommandFrame(), accessPoint),
                 "Set_WiFi_Mode");
}

FlowResult SettingsWriter::Command(std::uint8_t code, std::size_t size, std::string_view what) {
  const Outcome outcome = link_.Transact(code, size);
  link_.ResetSupervision();
  if (!outcome.ok())
    return FlowResult::Failed(std::string(what) + ": " + outcome.Describe() + ".");
  return FlowResult::Done();
}

} // namespace quillon
