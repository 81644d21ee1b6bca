/*
 * Builds the logger's reply frames. Envelope puts kMagic, the command and a status byte in front
 * of optional data. The two large replies, Get_Device and Get_Live_Data, start from that envelope,
 * are zero-filled to a fixed size, and then have state fields written at fixed byte offsets.
 * Multi-byte numbers go big-endian through the wire_bytes helpers, text fields are cut to width,
 * and the device clock goes out as six BCD bytes. The functions only read the state they are given
 * and keep none of their own.
 */
#include "sim/replies.h"

#include "command_codes.h"
#include "wire_bytes.h"

#include <algorithm>
#include <string>

namespace quillon::sim {

namespace {

// A fixed text field: the text cut to the field, zero-filled behind it.
void PutText(std::span<std::uint8_t> out, std::size_t at, std::size_t width,
             const std::string& text) {
  // The text is copied without a terminator; padding comes from the zero-filled reply, and a text
  // as long as the field leaves no zero behind it.
  const std::size_t n = std::min(width, text.size());
  std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
}

// The same layout SetRangeCfg reads: source, mode, then the lower and upper limits as big-endian
// floats at +2 and +6.
void PutRule(std::span<std::uint8_t> out, std::size_t at, const OutputRuleState& rule) {
  out[at] = rule.source;
  out[at + 1] = rule.mode;
  PutFloatBe(out, at + 2, rule.lower);
  PutFloatBe(out, at + 6, rule.upper);
}

void PutOffsets(std::span<std::uint8_t> out, std::size_t at,
                const std::array<std::int16_t, 4>& offsets) {
  // Slots 0..2 are adjacent; slot 3 follows one unused word later.
  PutBe16(out, at, static_cast<std::uint16_t>(offsets[0]));
  PutBe16(out, at + 2, static_cast<std::uint16_t>(offsets[1]));
  PutBe16(out, at + 4, static_cast<std::uint16_t>(offsets[2]));
  PutBe16(out, at + 8, static_cast<std::uint16_t>(offsets[3]));
}

} // namespace

std::vector<std::uint8_t> Envelope(std::uint8_t command, std::uint8_t status,
                                   std::span<const std::uint8_t> data) {
  // The data follows the status byte directly, with no length field, so the receiver must know
  // each reply's size from its command.
  std::vector<std::uint8_t> reply(std::begin(kMagic), std::end(kMagic));
  reply.push_back(command);
  reply.push_back(status);
  reply.insert(reply.end(), data.begin(), data.end());
  return reply;
}

// The year counts from 2000; for 13:05:09 the last three bytes are 0x13, 0x05 and 0x09.
std::array<std::uint8_t, 6> ClockBcd(std::chrono::sys_seconds clock) {
  const auto day = std::chrono::floor<std::chrono::days>(clock);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{clock - day};
  return {ToBcd(static_cast<int>(date.year()) - 2000),
          ToBcd(static_cast<int>(static_cast<unsigned>(date.month()))),
          ToBcd(static_cast<int>(static_cast<unsigned>(date.day()))),
          ToBcd(static_cast<int>(time.hours().count())),
          ToBcd(static_cast<int>(time.minutes().count())),
          ToBcd(static_cast<int>(time.seconds().count()))};
}

std::vector<std::uint8_t> GetDeviceReply(const DeviceState& s,
                                         const std::array<std::uint8_t, 4>& address) {
  std::vector<std::uint8_t> reply = Envelope(code::Get_Device, kStatusAccepted);
  // Resizing fills with zeros, so every field not written below, and every gap, goes out as zero.
  reply.resize(kGetDeviceReplySize, 0);
  std::span<std::uint8_t> out(reply);

  out[6] = s.modelCode;
  // The address goes out in reverse order: address[3] at byte 7 down to address[0] at byte 10.
  out[7] = address[3];
  out[8] = address[2];
  out[9] = address[1];
  out[10] = address[0];
  std::copy(s.mac.begin(), s.mac.end(), out.begin() + 11);
  out[24] = s.firmwareMajor;
  out[25] = s.firmwareMinor;
  out[39] = s.deviceType;
  PutText(out, 40, 31, s.location);
  PutText(out, 80, 31, s.apSsid);
  out[112] = s.apKeyType;
  // Key text is written only for a nonzero key type; an open network leaves the key field zero.
  if (s.apKeyType != 0) {
    PutText(out, 113, 14, s.apKey);
  }
  PutText(out, 128, 31, s.staSsid);
  out[160] = s.staKeyType;
  if (s.staKeyType != 0) {
    PutText(out, 161, 14, s.staKey);
  }
  out[176] = s.wifiMode;
  out[177] = s.outputBits;
  out[178] = s.inputBits;
  PutBe16(out, 179, s.modbusPort);
  out[181] = s.staticIpEnabled ? 1 : 0;
  std::copy(s.staticIp.begin(), s.staticIp.end(), out.begin() + 182);
  std::copy(s.staticMask.begin(), s.staticMask.end(), out.begin() + 186);
  std::copy(s.staticGateway.begin(), s.staticGateway.end(), out.begin() + 190);
  PutBe16(out, 194, s.rssiRaw);
  PutBe16(out, 196, s.modbusIdleTimeout);
  // Signed temperatures go out in two's complement, so -5 becomes 0xFFFB.
  PutBe16(out, 200, static_cast<std::uint16_t>(s.temperatureC));
  PutBe16(out, 202, static_cast<std::uint16_t>(s.temperatureF));
  PutBe16(out, 204, s.humidity);
  out[208] = s.pageFlags;
  out[209] = s.slideSeconds;
  PutBe32(out, 210, s.illuminance);
  PutOffsets(out, 220, s.offsets);
  const auto clock = ClockBcd(s.deviceClock);
  std::copy(clock.begin(), clock.end(), out.begin() + 240);
  const LogConfigState& log = s.logConfig;
  // A set reportedRunning overrides the real running flag, here and in the live data reply.
  out[246] = log.reportedRunning.value_or(log.running);
  out[247] = log.enabled;
  out[248] = log.recordMode;
  out[249] = log.fullAction;
  PutBe24(out, 255, log.startDate);
  PutBe24(out, 258, log.startTime);
  PutBe24(out, 261, log.endDate);
  PutBe24(out, 264, log.endTime);
  PutBe24(out, 267, log.intervalSeconds);
  PutRule(out, 270, s.outputRules[0]);
  PutRule(out, 280, s.outputRules[1]);
  return reply;
}

std::vector<std::uint8_t> LiveDataReply(const DeviceState& s) {
  std::vector<std::uint8_t> reply = Envelope(code::Get_Live_Data, kStatusAccepted);
  reply.resize(kLiveDataReplySize, 0);
  std::span<std::uint8_t> out(reply);

  out[6] = s.outputBits;
  out[7] = s.inputBits;
  PutBe16(out, 8, s.rssiRaw);
  PutBe16(out, 10, static_cast<std::uint16_t>(s.temperatureC));
  PutBe16(out, 12, static_cast<std::uint16_t>(s.temperatureF));
  PutBe16(out, 14, s.humidity);
  out[22] = s.pageFlags;
  out[23] = s.slideSeconds;
  PutBe32(out, 24, s.illuminance);
  // These are the operator's offsets, without the room warmth that RoomOffsets adds.
  PutOffsets(out, 44, s.offsets);
  out[64] = s.logConfig.reportedRunning.value_or(s.logConfig.running);
  out[65] = s.logConfig.enabled;
  const auto clock = ClockBcd(s.deviceClock);
  std::copy(clock.begin(), clock.end(), out.begin() + 66);
  PutRule(out, 72, s.outputRules[0]);
  PutRule(out, 82, s.outputRules[1]);
  return reply;
}

} // namespace quillon::sim
