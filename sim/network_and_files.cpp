// The logger's wireless and service settings and its flash file store. Settings that come as
// files under /local take effect at the next boot; the Web key and the Modbus notification act
// at once.

#include "command_codes.h"
#include "device_model.h"
#include "sim/replies.h"
#include "request_fields.h"
#include "wire_bytes.h"

#include <algorithm>

namespace quillon::sim {

namespace {

const std::vector<std::uint8_t>* FindFile(const DeviceState& state, const std::string& name) {
  const auto it = state.files.find(name);
  return it == state.files.end() ? nullptr : &it->second;
}

std::string AsText(const std::vector<std::uint8_t>& bytes, std::size_t limit) {
  return {bytes.begin(),
          bytes.begin() + static_cast<std::ptrdiff_t>(std::min(limit, bytes.size()))};
}

} // namespace

CommandResult DeviceModel::NetworkAndFiles(const Request& request) {
  const std::span<const std::uint8_t> frame = request.frame;
  const std::uint8_t command = request.Code();
  switch (command) {
  case code::Set_WiFi_Mode: // 2 access point, 0 station; the logger restarts in the new mode
    if (frame[5] != 0 && frame[5] != 2) {
      return ReplyWith(Envelope(command, kStatusRefused));
    }
    state_.wifiMode = frame[5];
    return ReplyWith(Envelope(command, kStatusAccepted), AfterReply::Reboot);
  case code::Set_WEB_Key: { // 1 to 5 bytes, effective at once
    const std::size_t n = frame[5];
    if (n < 1 || n > 5) {
      return ReplyWith(Envelope(command, kStatusRefused));
    }
    state_.webKey.assign(frame.begin() + 6, frame.begin() + 6 + static_cast<std::ptrdiff_t>(n));
    return ReplyWith(Envelope(command, kStatusAccepted));
  }
  case code::Send_File:
    return ContentHeader(request);
  case code::Del_File:
    return DelFile(frame);
  case code::Set_Modbus_Cfg: // the Modbus server restarts with the settings file
    ApplyModbusFile();
    return ReplyWith(Envelope(command, kStatusAccepted));
  default:
    return ReplyWith(Envelope(command, kStatusRefused));
  }
}

// Send_File and Send_MCUImg announce a content that follows on the next connection.
CommandResult DeviceModel::ContentHeader(const Request& request) {
  const std::span<const std::uint8_t> frame = request.frame;
  const std::uint8_t command = request.Code();
  const std::uint32_t length = GetBe32(frame, 5);
  const auto name = NameField(frame);
  if (!name || length > kMaxContentLength) {
    return ReplyWith(Envelope(command, kStatusRefused));
  }
  const bool firmware = command == code::Send_MCUImg || *name == kFirmwareFileName;
  CommandResult result = ReplyWith(Envelope(command, kStatusAccepted));
  result.expect = StreamExpectation{firmware ? StreamExpectation::Kind::ReceiveFirmware
                                             : StreamExpectation::Kind::ReceiveFile,
                                    0, length, GetBe32(frame, 9), *name};
  return result;
}

CommandResult DeviceModel::DelFile(std::span<const std::uint8_t> frame) {
  const auto name = NameField(frame);
  if (!name) {
    return ReplyWith(Envelope(code::Del_File, kStatusRefused));
  }
  // Deleting a file that is not there is not an error: the utility deletes to switch off.
  if (*name == kFirmwareFileName) {
    state_.firmwareSlot.clear();
  }
  state_.files.erase(*name);
  return ReplyWith(Envelope(code::Del_File, kStatusAccepted));
}

std::string DeviceModel::StoreFile(const StreamExpectation& expectation,
                                   std::span<const std::uint8_t> content) {
  if (content.size() < expectation.length) {
    return expectation.name + " incomplete, discarded";
  }
  const auto file = content.first(expectation.length);
  if (ByteSum(file) != expectation.checksum) {
    return expectation.name + " checksum mismatch, discarded";
  }
  state_.files[expectation.name].assign(file.begin(), file.end());
  return expectation.name + " stored";
}

// At boot the settings files override the settings; a missing key or address file means open
// or dynamic, because the utility deletes those files to switch the feature off.
void DeviceModel::ApplySettingsFiles() {
  if (const auto* f = FindFile(state_, "/local/ap_ssid.cfg"); f && !f->empty()) {
    state_.apSsid = AsText(*f, 31);
  }
  if (const auto* f = FindFile(state_, "/local/ap_key.cfg")) {
    state_.apKeyType = 2;
    state_.apKey = AsText(*f, 16);
  } else {
    state_.apKeyType = 0;
    state_.apKey.clear();
  }
  if (const auto* f = FindFile(state_, "/local/sta_ssid.cfg"); f && !f->empty()) {
    state_.staSsid = AsText(*f, 31);
  }
  const auto* staKey = FindFile(state_, "/local/sta_key.cfg");
  state_.staKey = staKey ? AsText(*staKey, 16) : std::string{};
  if (const auto* f = FindFile(state_, "/local/sta_keyT.cfg");
      f && f->size() == 1 && (*f)[0] <= 2) {
    state_.staKeyType = (*f)[0];
  } else {
    state_.staKeyType = staKey ? 2 : 0;
  }
  if (const auto* f = FindFile(state_, "/local/sta_ip.cfg"); f && f->size() == 12) {
    state_.staticIpEnabled = true;
    std::copy_n(f->begin(), 4, state_.staticIp.begin());
    std::copy_n(f->begin() + 4, 4, state_.staticMask.begin());
    std::copy_n(f->begin() + 8, 4, state_.staticGateway.begin());
  } else {
    state_.staticIpEnabled = false;
    state_.staticIp = {};
    state_.staticMask = {};
    state_.staticGateway = {};
  }
  if (const auto* f = FindFile(state_, "/local/locate.cfg"); f && !f->empty()) {
    state_.location = AsText(*f, 31);
  }
  ApplyModbusFile();
}

void DeviceModel::ApplyModbusFile() {
  const auto* f = FindFile(state_, "/local/mbport.cfg");
  if (f == nullptr || f->size() != 10) {
    return;
  }
  const std::uint16_t port = GetBe16(*f, 0);
  const std::uint16_t timeout = GetBe16(*f, 2);
  if (port != 0 && timeout != 0) {
    state_.modbusPort = port;
    state_.modbusIdleTimeout = timeout;
  }
}

} // namespace quillon::sim
