#include "link/link.h"

#include "core/replies.h"
#include "core/text.h"

namespace quillon {

namespace {
bool Accepted(ByteSpan reply) {
  return reply.size() > kReplyStatusByte && reply[kReplyStatusByte] == kStatusAccepted;
}
std::uint8_t DataByte(ByteSpan reply, std::size_t index) {
  const std::size_t at = kReplyDataByte + index;
  return at < reply.size() ? reply[at] : 0;
}
} // namespace

void Link::RegisterOwnHandlers() {
  RegisterHandler(cmd::Get_Device, [this](ByteSpan r) { HandleGetDeviceReply(r); });
  RegisterHandler(cmd::Get_Live_Data, [this](ByteSpan r) { HandleLiveDataReply(r); });
  RegisterHandler(cmd::Set_Locator, [this](ByteSpan r) { HandleLocatorReply(r); });
  RegisterHandler(cmd::Set_Item_Sub, [this](ByteSpan r) { HandleSetItemSubReply(r); });
}

void Link::HandleGetDeviceReply(ByteSpan reply) {
  if (!Accepted(reply))
    return;
  const std::optional<GetDeviceReply> parsed = ParseGetDeviceReply(reply);
  if (!parsed) {
    Trace("Get Device reply too short: " + std::to_string(reply.size()) + " bytes");
    return;
  }
  const GetDeviceReply& r = *parsed;

  status_.model.colour = colour::Navy;
  session_.deviceIdentified = false;
  std::string name = "Unknow Device??";
  std::string identity = "Unknow Device??";
  session_.deviceType = r.deviceType;
  if (r.modelCode == kModelCodeQuillon && (r.deviceType == 1 || r.deviceType == 10)) {
    name = r.deviceType == 1 ? "QN-20S-TH Device" : "QN-22S-THL Device";
    EnableDeviceControls(r.deviceType);
    session_.outputMask = 3;
    session_.deviceIdentified = true;
    identity = "Get Device Linked!!";
  }
  status_.model.text = name;
  status_.identity = identity;
  if (r.modelCode != kModelCodeQuillon || DeviceAddressText(r) != session_.deviceIp) {
    status_.Changed();
    return;
  }

  status_.identity = "Dev MAC: " + FormatMac(r.mac);
  status_.location = {"Locate: " + r.location, colour::Location};
  DeviceSettings& s = records_.settings;
  s.locationText = r.location;
  status_.firmware = FormatFirmware(r.firmwareMajor, r.firmwareMinor);
  status_.result = "Get Device";

  s.apSsid = r.apSsid;
  s.apKeyType = r.apKeyType;
  if (r.apKeyType != 0)
    s.apKey = r.apKey;
  s.staSsid = r.staSsid;
  s.staKeyType = r.staKeyType;
  if (r.staKeyType != 0)
    s.staKey = r.staKey;
  s.wifiMode = r.wifiMode;
  records_.readings.outputBits = r.outputBits;
  records_.readings.inputBits = r.inputBits;
  s.modbusPort = r.modbusPort;
  s.staticIpEnabled = r.staticIpEnabled;
  s.staticIp = r.staticIp;
  s.staticMask = r.staticMask;
  s.staticGateway = r.staticGateway;
  if (auto rssi = FormatRssi(r.rssiRaw))
    status_.signal.text = *rssi;
  s.modbusIdleTimeout = r.modbusIdleTimeout;

  Trace("TempC_Val: " + HexWord(r.temperatureCRaw));
  LiveReadings& live = records_.readings;
  live.temperatureC = r.temperatureCRaw * 0.1;
  live.temperatureF = r.temperatureFRaw * 0.1;
  live.humidity = r.humidityRaw * 0.1;
  live.illuminance = r.illuminanceRaw * 0.1;
  records_.display = r.display;
  records_.offsets = r.offsets;
  status_.clock = FormatDeviceTime(r.clockBcd);
  records_.log = r.log;
  records_.rules = r.rules;
  Trace("QN_DO0_Low=> " + FormatReading(r.rules[0].lower));
  Trace("QN_DO0_Low byte array=> " + HexByte(r.do0LowerBytes[0]) + "," +
        HexByte(r.do0LowerBytes[1]) + "," + HexByte(r.do0LowerBytes[2]) + "," +
        HexByte(r.do0LowerBytes[3]));

  NoteReadingsArrived();
  UpdateStatusDisplay();
  session_.linked = true;
  session_.linkedOnce = true;
}

void Link::HandleLiveDataReply(ByteSpan reply) {
  if (!Accepted(reply))
    return;
  const std::optional<LiveDataReply> parsed = ParseLiveDataReply(reply);
  if (!parsed) {
    Trace("Live data reply too short: " + std::to_string(reply.size()) + " bytes");
    return;
  }
  const LiveDataReply& r = *parsed;
  LiveReadings& live = records_.readings;
  live.outputBits = r.outputBits;
  live.inputBits = r.inputBits;
  if (auto rssi = FormatRssi(r.rssiRaw))
    status_.signal.text = *rssi;
  live.temperatureC = r.temperatureCRaw * 0.1;
  live.temperatureF = r.temperatureFRaw * 0.1;
  live.humidity = r.humidityRaw * 0.1;
  records_.display = r.display;
  live.illuminance = r.illuminanceRaw * 0.1;
  records_.offsets = r.offsets;
  records_.log.running = r.logRunning;
  records_.log.enabled = r.logEnabled;
  status_.clock = FormatDeviceTime(r.clockBcd);
  records_.rules = r.rules;
  NoteReadingsArrived();
  UpdateStatusDisplay();
}

void Link::HandleLocatorReply(ByteSpan reply) {
  if (Accepted(reply))
    SetResult("Set Locator done!");
}

void Link::HandleSetItemSubReply(ByteSpan reply) {
  const std::string item = "Set Item Sub 0x" + HexByte(DataByte(reply, 0));
  Trace(item + (Accepted(reply) ? " done!!" : " fail!!"));
}

} // namespace quillon
