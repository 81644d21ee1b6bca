// The logger's firmware slot: an image arrives as a content, its byte sum can be asked for, and
// only an image that arrived whole is committed, with a restart.

#include "command_codes.h"
#include "device_model.h"
#include "sim/replies.h"
#include "request_fields.h"
#include "wire_bytes.h"

#include <algorithm>

namespace quillon::sim {

CommandResult DeviceModel::Firmware(const Request& request) {
  const std::uint8_t command = request.Code();
  switch (command) {
  case code::Send_MCUImg:
    return ContentHeader(request);
  case code::Get_MCUImg_CheckSum: {
    std::array<std::uint8_t, 4> sum{};
    PutBe32(sum, 0, ByteSum(state_.firmwareSlot));
    return ReplyWith(Envelope(command, kStatusAccepted, sum));
  }
  case code::Set_MCUImg_Update: {
    const bool intact =
        !state_.firmwareSlot.empty() && ByteSum(state_.firmwareSlot) == GetBe32(request.frame, 5);
    if (!intact) {
      return ReplyWith(Envelope(command, kStatusRefused));
    }
    ++state_.firmwareCommits;
    return ReplyWith(Envelope(command, kStatusAccepted), AfterReply::Reboot);
  }
  default:
    return ReplyWith(Envelope(command, kStatusRefused));
  }
}

std::string DeviceModel::StoreFirmware(const StreamExpectation& expectation,
                                       std::span<const std::uint8_t> content) {
  // The image is kept as it came, so that the checksum query tells the truth about it.
  const auto kept = content.first(std::min<std::size_t>(content.size(), expectation.length));
  state_.firmwareSlot.assign(kept.begin(), kept.end());
  return "firmware image, " + std::to_string(kept.size()) + " bytes";
}

} // namespace quillon::sim
