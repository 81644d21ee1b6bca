// Who the logger is: the device record it reports, the PC clock that record's request may carry,
// and the locator that makes the unit show itself.

#include "command_codes.h"
#include "device_model.h"
#include "sim/replies.h"
#include "request_fields.h"
#include "wire_bytes.h"

namespace quillon::sim {

CommandResult DeviceModel::Identity(const Request& request) {
  const std::span<const std::uint8_t> frame = request.frame;
  switch (request.Code()) {
  case code::Set_Locator: // the unit flashes its display; nothing to change here
    ++state_.locateCount;
    return ReplyWith(Envelope(code::Set_Locator, kStatusAccepted));
  case code::Get_Device: {
    if (frame.size() >= 19 && frame[10] == code::kClockMarker[0] &&
        frame[11] == code::kClockMarker[1]) {
      SetClockFromPc(frame);
    }
    std::array<std::uint8_t, 4> address = request.localAddress;
    if (state_.reportedAddress) {
      address = ParseDottedAddress(*state_.reportedAddress).value_or(request.localAddress);
    }
    return ReplyWith(GetDeviceReply(state_, address));
  }
  default:
    return ReplyWith(Envelope(request.Code(), kStatusRefused));
  }
}

void DeviceModel::SetClockFromPc(std::span<const std::uint8_t> frame) {
  // Bytes 12..18: seconds, minutes, hours, weekday bit, day, month, year, BCD but the weekday.
  const auto date = (std::uint32_t{frame[18]} << 16) | (std::uint32_t{frame[17]} << 8) | frame[16];
  const auto time = (std::uint32_t{frame[14]} << 16) | (std::uint32_t{frame[13]} << 8) | frame[12];
  const auto clock = FromBcdDateTime(date, time);
  if (!clock) {
    return;
  }
  const DeviceState before = state_;
  state_.deviceClock = *clock;
  StateChanged(before);
}

} // namespace quillon::sim
