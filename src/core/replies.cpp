/*
 * Decodes the logger's reply packets into GetDeviceReply and LiveDataReply at fixed byte offsets,
 * and formats or recognises what they hold. Each parser rejects a reply shorter than its size
 * constant and reads only that prefix, so trailing bytes are ignored. Multi-byte numbers are read
 * big-endian through the ReadU16BE-style helpers, text fields through DecodeTextField, and both
 * replies share ReadOffsets and ReadRules for their sensor offsets and output rules.
 */
#include "core/replies.h"

#include "core/text.h"

#include <algorithm>

namespace quillon {

namespace {

template <std::size_t N> std::array<std::uint8_t, N> ReadArray(ByteSpan b, std::size_t at) {
  std::array<std::uint8_t, N> out{};
  // When the N bytes do not all lie inside b, the result stays all zeros instead of a partial
  // copy.
  if (HasBytes(b, at, N))
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
  return out;
}

std::uint8_t ReadU8(ByteSpan b, std::size_t at) {
  // A read past the end yields 0.
  return at < b.size() ? b[at] : 0;
}

SensorOffsets ReadOffsets(ByteSpan b, std::size_t slot0, std::size_t slot3) {
  // The first three offsets are consecutive 16-bit values from slot0, the fourth sits apart at
  // slot3; for the device reply that is 220, 222, 224 and 228.
  return {ReadI16BE(b, slot0), ReadI16BE(b, slot0 + 2), ReadI16BE(b, slot0 + 4),
          ReadI16BE(b, slot3)};
}

// Two rules of ten bytes each: source, mode, lower and upper limit.
OutputRules ReadRules(ByteSpan b, std::size_t at) {
  OutputRules rules{};
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Rule i starts at at + 10 * i: one byte source, one byte mode, then two big-endian floats at
    // +2 and +6.
    const std::size_t base = at + 10 * i;
    rules[i] = {ReadU8(b, base), ReadU8(b, base + 1), ReadF32BE(b, base + 2),
                ReadF32BE(b, base + 6)};
  }
  return rules;
}

} // namespace

std::optional<GetDeviceReply> ParseGetDeviceReply(ByteSpan reply) {
  if (reply.size() < kGetDeviceReplySize)
    return std::nullopt;
  const ByteSpan b = reply.first(kGetDeviceReplySize);
  GetDeviceReply r;
  r.modelCode = b[6];
  // The address arrives last octet first; DeviceAddressText reverses it for display.
  r.addressLastOctetFirst = ReadArray<4>(b, 7);
  r.mac = ReadArray<6>(b, 11);
  r.firmwareMajor = b[24];
  r.firmwareMinor = b[25];
  r.deviceType = b[39];
  r.location = DecodeTextField(b, 40, 31);
  r.apSsid = DecodeTextField(b, 80, 31);
  r.apKeyType = b[112];
  r.apKey = DecodeTextField(b, 113, 14);
  r.staSsid = DecodeTextField(b, 128, 31);
  r.staKeyType = b[160];
  r.staKey = DecodeTextField(b, 161, 14);
  r.wifiMode = b[176];
  r.outputBits = b[177];
  r.inputBits = b[178];
  r.modbusPort = ReadU16BE(b, 179);
  r.staticIpEnabled = b[181] != 0;
  r.staticIp = ReadArray<4>(b, 182);
  r.staticMask = ReadArray<4>(b, 186);
  r.staticGateway = ReadArray<4>(b, 190);
  r.rssiRaw = ReadU16BE(b, 194);
  r.modbusIdleTimeout = ReadU16BE(b, 196);
  r.temperatureCRaw = ReadI16BE(b, 200);
  r.temperatureFRaw = ReadI16BE(b, 202);
  r.humidityRaw = ReadU16BE(b, 204);
  r.display = {b[208], b[209]};
  r.illuminanceRaw = ReadU32BE(b, 210);
  r.offsets = ReadOffsets(b, 220, 228);
  r.clockBcd = ReadArray<6>(b, 240);
  r.log.running = b[246];
  r.log.enabled = b[247];
  r.log.recordMode = b[248];
  r.log.fullAction = b[249];
  r.log.startDate = ReadU24BE(b, 255);
  r.log.startTime = ReadU24BE(b, 258);
  r.log.endDate = ReadU24BE(b, 261);
  r.log.endTime = ReadU24BE(b, 264);
  r.log.intervalSeconds = ReadU24BE(b, 267);
  r.rules = ReadRules(b, 270);
  r.do0LowerBytes = ReadArray<4>(b, 272);
  return r;
}

std::optional<LiveDataReply> ParseLiveDataReply(ByteSpan reply) {
  if (reply.size() < kLiveDataReplyMinSize)
    return std::nullopt;
  const ByteSpan b = reply.first(kLiveDataReplyMinSize);
  LiveDataReply r;
  r.outputBits = b[6];
  r.inputBits = b[7];
  r.rssiRaw = ReadU16BE(b, 8);
  r.temperatureCRaw = ReadI16BE(b, 10);
  r.temperatureFRaw = ReadI16BE(b, 12);
  r.humidityRaw = ReadU16BE(b, 14);
  r.display = {b[22], b[23]};
  r.illuminanceRaw = ReadU32BE(b, 24);
  r.offsets = ReadOffsets(b, 44, 52);
  r.logRunning = b[64];
  r.logEnabled = b[65];
  r.clockBcd = ReadArray<6>(b, 66);
  r.rules = ReadRules(b, 72);
  return r;
}

std::string DeviceAddressText(const GetDeviceReply& reply) {
  const auto& a = reply.addressLastOctetFirst;
  return std::to_string(a[3]) + "." + std::to_string(a[2]) + "." + std::to_string(a[1]) + "." +
         std::to_string(a[0]);
}

bool IsKnownLogger(std::uint8_t modelCode, std::uint8_t deviceType) {
  // Both the model code and a device type of 1 or 10 must match.
  return modelCode == kModelCodeQuillon && (deviceType == 1 || deviceType == 10);
}

} // namespace quillon
