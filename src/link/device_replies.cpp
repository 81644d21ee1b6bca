/*
 * Registers the link's own reply handlers and turns accepted Get-device, live-data, locator and
 * set-item-sub replies into session state, records and signals. A Get-device reply always reports
 * the device's identity, but it overwrites the records only when it comes from the logger at the
 * address in use. Live-data replies refresh the readings, then both paths mark the readings live
 * and publish them.
 */
#include "link/link.h"

#include "core/replies.h"
#include "core/text.h"

namespace quillon {

namespace {
// The length is checked before the status byte is read, so a reply too short to hold one counts as
// refused.
bool Accepted(ByteSpan reply) {
  return reply.size() > kReplyStatusByte && reply[kReplyStatusByte] == kStatusAccepted;
}
// An index past the reply's end reads as 0 rather than reading beyond the bytes received.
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

  DeviceAnswer answer;
  answer.identity = {r.modelCode, r.deviceType, r.mac, r.firmwareMajor, r.firmwareMinor};
  // The session's type and identified flag are set before deviceAnswered is emitted, so listeners
  // already see them.
  answer.known = IsKnownLogger(r.modelCode, r.deviceType);
  answer.atAddress = r.modelCode == kModelCodeQuillon && DeviceAddressText(r) == session_.deviceIp;
  answer.location = r.location;
  session_.deviceType = r.deviceType;
  session_.deviceIdentified = answer.known;
  // This sets the mask that PublishRecords applies to outputBits. For an unknown device the mask
  // keeps its previous value.
  if (answer.known)
    session_.outputMask = 3;
  emit facts_.deviceAnswered(answer);
  // A different or unknown logger is reported but does not overwrite the records of the one in
  // use.
  if (!answer.atAddress)
    return;

  records_.identity = answer.identity;
  DeviceSettings& s = records_.settings;
  s.locationText = r.location;
  s.apSsid = r.apSsid;
  s.apKeyType = r.apKeyType;
  // With key type 0 the previously held key is kept rather than overwritten.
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
  emit facts_.signalMeasured(r.rssiRaw);
  s.modbusIdleTimeout = r.modbusIdleTimeout;

  Trace("TempC_Val: " + HexWord(r.temperatureCRaw));
  LiveReadings& live = records_.readings;
  // The raw values are tenths of a unit, so a raw 235 gives 23.5.
  live.temperatureC = r.temperatureCRaw * 0.1;
  live.temperatureF = r.temperatureFRaw * 0.1;
  live.humidity = r.humidityRaw * 0.1;
  live.illuminance = r.illuminanceRaw * 0.1;
  records_.display = r.display;
  records_.offsets = r.offsets;
  live.clock = r.clockBcd;
  records_.log = r.log;
  records_.rules = r.rules;
  Trace("QN_DO0_Low=> " + FormatReading(r.rules[0].lower));
  Trace("QN_DO0_Low byte array=> " + HexByte(r.do0LowerBytes[0]) + "," +
        HexByte(r.do0LowerBytes[1]) + "," + HexByte(r.do0LowerBytes[2]) + "," +
        HexByte(r.do0LowerBytes[3]));

  // The readings are marked live before publishing, so listeners see fresh readings.
  NoteReadingsArrived();
  PublishRecords();
  session_.linked = true;
  session_.linkedOnce = true;
}

// Identity and settings are left untouched; of the log record, only its running and enabled flags
// change.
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
  emit facts_.signalMeasured(r.rssiRaw);
  live.temperatureC = r.temperatureCRaw * 0.1;
  live.temperatureF = r.temperatureFRaw * 0.1;
  live.humidity = r.humidityRaw * 0.1;
  records_.display = r.display;
  live.illuminance = r.illuminanceRaw * 0.1;
  records_.offsets = r.offsets;
  records_.log.running = r.logRunning;
  records_.log.enabled = r.logEnabled;
  live.clock = r.clockBcd;
  records_.rules = r.rules;
  NoteReadingsArrived();
  PublishRecords();
}

void Link::HandleLocatorReply(ByteSpan reply) {
  if (Accepted(reply))
    emit facts_.locatorAcknowledged();
}

void Link::HandleSetItemSubReply(ByteSpan reply) {
  const std::string item = "Set Item Sub 0x" + HexByte(DataByte(reply, 0));
  // The result is traced whether or not the logger accepted the command.
  Trace(item + (Accepted(reply) ? " done!!" : " fail!!"));
}

} // namespace quillon
