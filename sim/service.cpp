// Restart, reset to defaults and the service panel's tests.

#include "command_codes.h"
#include "device_model.h"
#include "sim/replies.h"
#include "wire_bytes.h"

namespace quillon::sim {

CommandResult DeviceModel::Service(const Request& request) {
  const std::uint8_t command = request.Code();
  switch (command) {
  case code::M4_Reset:
    return ReplyWith(Envelope(command, kStatusAccepted), AfterReply::Reboot);
  case code::Kill_Flash_Config: // only with its confirming byte
    if (request.frame[5] != 1) {
      return ReplyWith(Envelope(command, kStatusRefused));
    }
    return ReplyWith(Envelope(command, kStatusAccepted), AfterReply::FactoryReset);
  case code::Test_Item_Sub:
    return TestItemSub(request.frame);
  default:
    return ReplyWith(Envelope(command, kStatusRefused));
  }
}

CommandResult DeviceModel::TestItemSub(std::span<const std::uint8_t> frame) {
  const std::uint8_t item = frame[5];
  const std::uint8_t echo[1] = {item};
  std::uint8_t status = kStatusAccepted;
  switch (item) {
  case code::kTestErase:     // the log and its table
  case code::kTestChipErase: // the whole log flash
    log_.EraseAll();
    break;
  case code::kTestStart: { // free-running log
    const DeviceState before = state_;
    state_.logConfig.enabled = 1;
    state_.logConfig.recordMode = 0;
    StateChanged(before);
    break;
  }
  case code::kTestStopDisplay:
  case code::kTestDumpFram: // to the service port
  case code::kTestWriteFram:
    break;
  case code::kTestDumpPage: // to the service port
    status = GetBe32(frame, 6) < kLogMemorySize / kPageSize ? kStatusAccepted : kStatusRefused;
    break;
  default:
    status = kStatusRefused;
  }
  return ReplyWith(Envelope(code::Test_Item_Sub, status, echo));
}

} // namespace quillon::sim
