/*
 * The device model routes each request to one of its areas by command code and refuses any code it
 * does not know. It stores raw content as firmware or as a file. It turns steady time into whole
 * device seconds. After outside edits, reboots and resets, it brings the derived state (next
 * sample, running flag, readings) back in line. The constructor sets a week-long schedule,
 * prefills the log and computes the first readings.
 */
#include "device_model.h"

#include "command_codes.h"
#include "sim/replies.h"
#include "request_fields.h"
#include "wire_bytes.h"

#include <algorithm>
#include <charconv>

namespace quillon::sim {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_seconds;

std::optional<std::array<std::uint8_t, 4>> ParseDottedAddress(const std::string& text) {
  std::array<std::uint8_t, 4> out{};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < 4; ++i) {
    unsigned value = 0;
    const auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc{} || next == p || value > 255) {
      return std::nullopt;
    }
    out[i] = static_cast<std::uint8_t>(value);
    p = next;
    if (i < 3) {
      if (p == end || *p != '.') {
        return std::nullopt;
      }
      ++p;
    }
  }
  if (p != end) {
    return std::nullopt;
  }
  return out;
}

DeviceModel::DeviceModel(std::uint8_t deviceType, sys_seconds clock,
                         std::chrono::steady_clock::time_point now)
    : state_(FactoryState(deviceType, clock)), environment_(0x51C0u + deviceType),
      lastAdvance_(now) {
  // A plausible schedule to show: from today 08:00 for a week until 18:00.
  const auto today = std::chrono::floor<days>(clock);
  // The schedule is set before PrefillLog and RefreshReadings, so they run on the finished factory
  // state.
  state_.logConfig.startDate = BcdDate(today);
  state_.logConfig.startTime = 0x080000;
  state_.logConfig.endDate = BcdDate(today + days{7});
  state_.logConfig.endTime = 0x180000;
  PrefillLog();
  RefreshReadings();
}

CommandResult DeviceModel::Execute(std::span<const std::uint8_t> frame,
                                   const std::array<std::uint8_t, 4>& localAddress) {
  using Area = CommandResult (DeviceModel::*)(const Request&);
  struct Route {
    std::uint8_t code;
    Area area;
  };
  // The table is searched linearly. Several codes share one area function, which tells them apart
  // again by the request's code.
  static constexpr Route kRoutes[] = {
      {code::Set_Locator, &DeviceModel::Identity},
      {code::Get_Device, &DeviceModel::Identity},
      {code::Set_WiFi_Mode, &DeviceModel::NetworkAndFiles},
      {code::Set_WEB_Key, &DeviceModel::NetworkAndFiles},
      {code::Send_File, &DeviceModel::NetworkAndFiles},
      {code::Del_File, &DeviceModel::NetworkAndFiles},
      {code::Set_Modbus_Cfg, &DeviceModel::NetworkAndFiles},
      {code::Set_Item_Sub, &DeviceModel::OutputsAndReadings},
      {code::Set_DO, &DeviceModel::OutputsAndReadings},
      {code::Set_Range_Cfg, &DeviceModel::OutputsAndReadings},
      {code::Get_Live_Data, &DeviceModel::OutputsAndReadings},
      {code::Set_Func_Cfg, &DeviceModel::Logging},
      {code::Get_Log_Record, &DeviceModel::Logging},
      {code::Read_SPI_Buffer, &DeviceModel::Logging},
      {code::Get_MCUImg_CheckSum, &DeviceModel::Firmware},
      {code::Set_MCUImg_Update, &DeviceModel::Firmware},
      {code::Send_MCUImg, &DeviceModel::Firmware},
      {code::M4_Reset, &DeviceModel::Service},
      {code::Kill_Flash_Config, &DeviceModel::Service},
      {code::Test_Item_Sub, &DeviceModel::Service},
  };
  // The Request only refers to frame, so it is valid just for this call.
  const Request request{frame, localAddress};
  for (const Route& route : kRoutes) {
    if (route.code == request.Code()) {
      return (this->*route.area)(request);
    }
  }
  return ReplyWith(Envelope(request.Code(), kStatusRefused));
}

std::string DeviceModel::StoreContent(const StreamExpectation& expectation,
                                      std::span<const std::uint8_t> content) {
  // Every kind other than ReceiveFirmware, SendLog included, goes to StoreFile.
  return expectation.kind == StreamExpectation::Kind::ReceiveFirmware
             ? StoreFirmware(expectation, content)
             : StoreFile(expectation, content);
}

void DeviceModel::Advance(std::chrono::steady_clock::time_point now) {
  // Sub-second remainders are carried over. Calls 0.7 s and then 0.6 s apart pass 0 s, then 1 s,
  // and keep 0.3 s. While the clock is frozen, the whole seconds are still taken from the carry
  // and are dropped.
  carry_ += now - lastAdvance_;
  lastAdvance_ = now;
  const auto whole = std::chrono::floor<seconds>(carry_);
  carry_ -= whole;
  PassTime(state_.freezeClock ? seconds{0} : whole);
}

void DeviceModel::StateChanged(const DeviceState& before) {
  const bool clockMoved = before.deviceClock != state_.deviceClock;
  const bool intervalChanged = before.logConfig.intervalSeconds != state_.logConfig.intervalSeconds;
  if (clockMoved || intervalChanged) {
    // The next sample is due one interval after the clock, with an interval of 0 treated as 1 s.
    // At clock 10:00:00 with interval 60, it is due at 10:01:00.
    nextSample_ =
        state_.deviceClock + seconds{std::max<std::uint32_t>(state_.logConfig.intervalSeconds, 1)};
  }
  UpdateRunning(state_.deviceClock);
  // Readings are recomputed only when the offsets or the device type differ from before.
  if (before.offsets != state_.offsets || before.deviceType != state_.deviceType) {
    RefreshReadings();
  }
}

void DeviceModel::Reboot() {
  // Outputs and the rules' memory are cleared. Settings files are then applied before the readings
  // are refreshed, so the readings see the applied settings.
  ++state_.rebootCount;
  state_.outputBits = 0;
  ruleWasActive_ = {};
  ApplySettingsFiles();
  RefreshReadings();
}

void DeviceModel::FactoryReset() {
  // A copy is kept so StateChanged can compare against it. The reset ends with Reboot, which also
  // counts a reboot.
  const DeviceState before = state_;
  ApplyFactorySettings(state_);
  ++state_.factoryResetCount;
  StateChanged(before);
  Reboot();
}

} // namespace quillon::sim
