/*
 * Writes the logger's settings as files through DeviceFileStore and sends the commands that have
 * no file. The writes of several files pass one WriteGate and write their files in a fixed order,
 * with a pause of waits.step between them. They return at the first failed step, so later files
 * keep their old content. Key contents are wiped from their buffers after sending and traced only
 * by name, never by value; the command writes map their outcome through Result.
 */
#include "setup_window/settings_writer.h"

#include "core/settings_files.h"
#include "link/write_audit.h"
#include "platform/blocking_wait.h"
#include "platform/wait.h"

#include <algorithm>

namespace quillon {

SettingsWriter::SettingsWriter(Link& link, DeviceFileStore& files) : link_(link), files_(files) {}

FlowResult SettingsWriter::WriteFile(std::string_view name, std::vector<std::uint8_t> bytes) {
  // bytes is this function's own vector, moved in from the caller's temporary file image, so it is
  // wiped after the send whatever the send's outcome.
  FlowResult result = files_.Send(name, bytes);
  WipeBytes(bytes);
  return result;
}

FlowResult SettingsWriter::WriteApSettings(const WirelessEntries& ap) {
  WriteGate gate(link_, "the access point settings");
  if (!gate.open())
    return FlowResult::Failed(NoReasonGiven("Access point settings"));
  const bool open = ap.keyType == kKeyTypeOpen;
  // An open access point has no key, so its key file is deleted; otherwise the key file is written
  // first, and a failure there leaves the SSID file untouched.
  FlowResult key =
      open ? files_.Delete(kApKeyFile) : WriteFile(kApKeyFile, ApKeyFile(ap.key).bytes);
  if (!key.ok())
    return key;
  if (!open)
    link_.Trace("AP_KEY =");
  WaitBlocking(link_.Waiter().Sleep(waits.step));
  FlowResult ssid = WriteFile(kApSsidFile, ApSsidFile(ap.ssid).bytes);
  if (ssid.ok())
    link_.Trace("AP_SSID =" + ap.ssid);
  return ssid;
}

FlowResult SettingsWriter::WriteStationSettings(const WirelessEntries& station) {
  WriteGate gate(link_, "the station settings");
  if (!gate.open())
    return FlowResult::Failed(NoReasonGiven("Station settings"));
  const bool open = station.keyType == kKeyTypeOpen;
  FlowResult key = open ? files_.Delete(kStationKeyFile)
                        : WriteFile(kStationKeyFile, StationKeyFile(station.key).bytes);
  if (!key.ok())
    return key;
  if (!open)
    link_.Trace("STA_KEY =");
  WaitBlocking(link_.Waiter().Sleep(waits.step));
  // The key type file is written whether or not the network is open, so an open key type is
  // written too.
  FlowResult type = WriteFile(kStationKeyTypeFile, StationKeyTypeFile(station.keyType).bytes);
  if (!type.ok())
    return type;
  link_.Trace("STA_KTYPE =" + std::to_string(station.keyType));
  WaitBlocking(link_.Waiter().Sleep(waits.step));
  FlowResult ssid = WriteFile(kStationSsidFile, StationSsidFile(station.ssid).bytes);
  if (ssid.ok())
    link_.Trace("STA_SSID =" + station.ssid);
  return ssid;
}

FlowResult SettingsWriter::WriteStaticIpSettings(const IPv4Bytes& ip, const IPv4Bytes& mask,
                                                 const IPv4Bytes& gateway) {
  // A single file, so there is no pause and no order to keep.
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
  WriteGate gate(link_, "the Modbus settings");
  if (!gate.open())
    return FlowResult::Failed(NoReasonGiven("Modbus settings"));
  FlowResult file = WriteFile(kModbusFile, ModbusFile(settings.port, settings.idleTimeout).bytes);
  if (!file.ok())
    return file;
  link_.Trace("Modbus Port =" + std::to_string(settings.port) +
              ", Idle Timeout: " + std::to_string(settings.idleTimeout));
  WaitBlocking(link_.Waiter().Sleep(waits.modbusCommand));
  const Outcome outcome =
      WaitBlocking(link_.Send({cmd::Set_Modbus_Cfg, [](Frame& f) { return BuildSetModbusCfg(f); }}))
          .outcome;
  RecordWrite(link_, "modbus settings applied", std::nullopt, std::nullopt, outcome);
  // The file is already written at this point, so a failed host check is reported as Failed,
  // naming both steps, and not as HostCheck, which would tell the operator that nothing was sent.
  if (outcome.kind == OutcomeKind::HostCheckFailed)
    return FlowResult::Failed("The Modbus file was written, but Set_Modbus_Cfg was not sent: " +
                              outcome.Describe() + ".");
  return Result(outcome, "Set_Modbus_Cfg");
}

FlowResult SettingsWriter::WriteWebKey(std::string_view key) {
  WriteGate gate(link_, "the web key");
  if (!gate.open())
    return FlowResult::Failed(NoReasonGiven("Web key"));
  bool built = false;
  // built records that the builder ran, so the trace line appears only once a frame with the key
  // was built.
  Request request{cmd::Set_WEB_Key, [&](Frame& f) {
                    built = true;
                    return BuildSetWebKey(f, key);
                  }};
  // Bytes a later command does not define keep what the frame held: the key must not ride on.
  request.secretAt = 6;
  request.secretLength = kMaxWebKeyBytes;
  const Outcome outcome = WaitBlocking(link_.Send(request)).outcome;
  RecordWrite(link_, "web key", std::nullopt, std::nullopt, outcome);
  if (built)
    link_.Trace("WEB Key =");
  return Result(outcome, "Set_WEB_Key");
}

FlowResult SettingsWriter::WriteWifiMode(bool accessPoint) {
  WriteGate gate(link_, "the Wi-Fi mode");
  if (!gate.open())
    return FlowResult::Failed(NoReasonGiven("Wi-Fi mode"));
  const auto modeJson = [](std::uint8_t mode) {
    return "{\"wifi_mode\":" + std::to_string(mode) + "}";
  };
  // Before and after go to the audit record as JSON: with wifiMode 0 in the device record and
  // accessPoint true, before is {"wifi_mode":0} and after is {"wifi_mode":2}; to_string promotes
  // the uint8_t, so a digit is written, not a character.
  const std::string before = modeJson(link_.Records().settings.wifiMode);
  const Outcome outcome =
      WaitBlocking(link_.Send({cmd::Set_WiFi_Mode,
                               [&](Frame& f) { return BuildSetWifiMode(f, accessPoint); }}))
          .outcome;
  RecordWrite(link_, "wifi mode", before, modeJson(accessPoint ? 2 : 0), outcome);
  return Result(outcome, "Set_WiFi_Mode");
}

FlowResult SettingsWriter::Result(const Outcome& outcome, std::string_view what) {
  // A failed host check is passed on as HostCheck, so the window shows its own status text; any
  // other failure reads, for example, "Set_WiFi_Mode: " followed by the outcome's description and
  // a full stop.
  if (outcome.kind == OutcomeKind::HostCheckFailed)
    return FlowResult::HostCheck();
  if (!outcome.ok())
    return FlowResult::Failed(std::string(what) + ": " + outcome.Describe() + ".");
  return FlowResult::Done();
}

} // namespace quillon
