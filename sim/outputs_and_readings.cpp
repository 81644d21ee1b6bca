// The logger's readings (drifting, with the operator's offsets), its display settings, and its
// two digital outputs, set by hand or driven by their trigger rules.

#include "command_codes.h"
#include "device_model.h"
#include "sim/replies.h"
#include "wire_bytes.h"

namespace quillon::sim {

// Get_Live_Data answers straight from the stored state without refreshing readings, so it reports
// what the last RefreshReadings left there; an unknown code gets a refused envelope with no data.
CommandResult DeviceModel::OutputsAndReadings(const Request& request) {
  const std::uint8_t command = request.Code();
  switch (command) {
  case code::Get_Live_Data:
    return ReplyWith(LiveDataReply(state_));
  case code::Set_Item_Sub:
    return SetItemSub(request.frame);
  case code::Set_DO:
    return SetDo(request.frame);
  case code::Set_Range_Cfg:
    return SetRangeCfg(request.frame);
  default:
    return ReplyWith(Envelope(command, kStatusRefused));
  }
}

// The item code at byte 5 is echoed in every reply, accepted or refused; a frame too short for its
// item is refused, not read past.
CommandResult DeviceModel::SetItemSub(std::span<const std::uint8_t> frame) {
  const std::uint8_t item = frame[5];
  const std::uint8_t echo[1] = {item};
  // Offsets need bytes 6 to 13: four big-endian signed words at 6, 8, 10 and 12, so 0xFFF6 becomes
  // -10.
  if (item == code::kItemOffsets && frame.size() >= 14) {
    for (std::size_t i = 0; i < 4; ++i) {
      state_.offsets[i] = static_cast<std::int16_t>(GetBe16(frame, 6 + 2 * i));
    }
    // Re-reading at once makes the new offsets show in the readings and act on the output rules
    // before the next time step.
    RefreshReadings();
    return ReplyWith(Envelope(code::Set_Item_Sub, kStatusAccepted, echo));
  }
  if (item == code::kItemDisplay && frame.size() >= 8) {
    // Only the low six bits are kept, so 0xFF is stored as 0x3F.
    state_.pageFlags = frame[6] & 0x3F;
    state_.slideSeconds = frame[7];
    return ReplyWith(Envelope(code::Set_Item_Sub, kStatusAccepted, echo));
  }
  return ReplyWith(Envelope(code::Set_Item_Sub, kStatusRefused, echo));
}

CommandResult DeviceModel::SetDo(std::span<const std::uint8_t> frame) {
  const std::uint8_t selector = frame[5];
  const std::uint8_t wanted = frame[6];
  // Selector 1 or 2 and a state of 0 or 1; anything else is refused, yet the reply still carries
  // the unchanged output and input bits.
  const bool valid = (selector == 1 || selector == 2) && wanted <= 1;
  if (valid) {
    const auto bit = static_cast<std::uint8_t>(selector == 1 ? 0x01 : 0x02);
    state_.outputBits = wanted != 0 ? (state_.outputBits | bit) : (state_.outputBits & ~bit);
  }
  const std::uint8_t data[2] = {state_.outputBits, state_.inputBits};
  return ReplyWith(Envelope(code::Set_DO, valid ? kStatusAccepted : kStatusRefused, data));
}

// Two rules of 10 bytes each, at bytes 5 and 15, are taken without checks, and the request is
// always accepted; clearing ruleWasActive_ lets a momentary rule fire on its first reading in
// range.
CommandResult DeviceModel::SetRangeCfg(std::span<const std::uint8_t> frame) {
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t at = 5 + 10 * i;
    OutputRuleState& rule = state_.outputRules[i];
    rule.source = frame[at];
    rule.mode = frame[at + 1];
    rule.lower = GetFloatBe(frame, at + 2);
    rule.upper = GetFloatBe(frame, at + 6);
    ruleWasActive_[i] = false;
  }
  RefreshReadings();
  return ReplyWith(Envelope(code::Set_Range_Cfg, kStatusAccepted));
}

// The calibration offsets with the room's own warmth on the temperature.
std::array<std::int16_t, 4> DeviceModel::RoomOffsets() const {
  // Room warmth goes onto slot 0 only, in a copy, so the stored offsets and the replies keep the
  // operator's values.
  std::array<std::int16_t, 4> offsets = state_.offsets;
  offsets[0] = static_cast<std::int16_t>(offsets[0] + state_.roomWarmth);
  return offsets;
}

void DeviceModel::RefreshReadings() {
  // While frozen, the readings and the output bits stay as last set.
  if (state_.freezeReadings) {
    return;
  }
  const Readings r = environment_.At(state_.deviceClock, state_.deviceType, RoomOffsets());
  state_.temperatureC = r.temperatureC;
  state_.temperatureF = r.temperatureF;
  state_.humidity = r.humidity;
  state_.illuminance = r.illuminance;
  state_.rssiRaw = environment_.Rssi();
  ApplyOutputRules();
}

// An output with a trigger source follows its reading: on while the reading lies in the active
// range (latch), or on for one reading when it enters the range (momentary).
void DeviceModel::ApplyOutputRules() {
  // Readings are held in tenths: 235 becomes 23.5.
  const double celsius = state_.temperatureC / 10.0;
  const double humidity = state_.humidity / 10.0;
  for (std::size_t i = 0; i < 2; ++i) {
    const OutputRuleState& rule = state_.outputRules[i];
    double value = 0;
    switch (rule.source) {
    case 1:
      value = celsius;
      break;
    case 2:
      value = state_.temperatureF / 10.0;
      break;
    case 3:
      value = humidity;
      break;
    case 4:
      // With no humidity there is no dew point, so that output bit and its previous-activity flag
      // stay as they were.
      if (humidity <= 0) {
        continue;
      }
      value = DewPoint(celsius, humidity);
      break;
    case 5:
      value = state_.illuminance / 10.0;
      break;
    default:
      continue; // disabled: the output is left to Set_DO
    }
    // Both limits count as in range; in momentary mode, a reading in range on two refreshes
    // running turns the output on for the first one only.
    const bool active = value >= rule.lower && value <= rule.upper;
    const bool on = rule.mode == 0 ? active : (active && !ruleWasActive_[i]);
    ruleWasActive_[i] = active;
    // Rule 0 drives bit 0x01 and rule 1 drives bit 0x02, the same bits SetDo uses for selectors 1
    // and 2, so a rule with a source overrides a hand setting at the next refresh.
    const auto bit = static_cast<std::uint8_t>(1u << i);
    state_.outputBits = on ? (state_.outputBits | bit) : (state_.outputBits & ~bit);
  }
}

// Each sample is computed for its own time, so back-dated samples differ; when frozen, the current
// values are repeated, and device type 1 always logs illuminance 0.
LogSample DeviceModel::SampleAt(std::chrono::sys_seconds time) {
  LogSample sample;
  sample.time = time;
  if (state_.freezeReadings) {
    sample.temperature = state_.temperatureC;
    sample.humidity = state_.humidity;
    sample.illuminance = state_.illuminance;
  } else {
    const Readings r = environment_.At(time, state_.deviceType, RoomOffsets());
    sample.temperature = r.temperatureC;
    sample.humidity = r.humidity;
    sample.illuminance = r.illuminance;
  }
  if (state_.deviceType == 1) {
    sample.illuminance = 0;
  }
  return sample;
}

} // namespace quillon::sim
