#include "device_model.h"

#include "sim/replies.h"
#include "wire_bytes.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace quillon::sim {

namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_seconds;

// A clock jump or a very long pause must not make the logger write for minutes on end.
constexpr int kMaxSamplesPerStep = 200'000;

std::uint32_t ByteSum(std::span<const std::uint8_t> bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

// BCD 0xYYMMDD and 0xhhmmss as a local time; nothing when a digit or a field is out of range.
std::optional<sys_seconds> FromBcdDateTime(std::uint32_t date, std::uint32_t time) {
  const auto yy = FromBcd(static_cast<std::uint8_t>(date >> 16));
  const auto mm = FromBcd(static_cast<std::uint8_t>(date >> 8));
  const auto dd = FromBcd(static_cast<std::uint8_t>(date));
  const auto h = FromBcd(static_cast<std::uint8_t>(time >> 16));
  const auto m = FromBcd(static_cast<std::uint8_t>(time >> 8));
  const auto s = FromBcd(static_cast<std::uint8_t>(time));
  if (!yy || !mm || !dd || !h || !m || !s || *h > 23 || *m > 59 || *s > 59) {
    return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year{2000 + *yy},
                                        std::chrono::month{static_cast<unsigned>(*mm)},
                                        std::chrono::day{static_cast<unsigned>(*dd)}};
  if (!ymd.ok()) {
    return std::nullopt;
  }
  return std::chrono::sys_days{ymd} + hours{*h} + minutes{*m} + seconds{*s};
}

std::uint32_t BcdDate(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  return std::uint32_t{ToBcd(static_cast<int>(ymd.year()) - 2000)} << 16 |
         std::uint32_t{ToBcd(static_cast<int>(static_cast<unsigned>(ymd.month())))} << 8 |
         ToBcd(static_cast<int>(static_cast<unsigned>(ymd.day())));
}

// File names are plain ASCII; anything else in a header is a broken request.
std::optional<std::string> NameField(std::span<const std::uint8_t> frame) {
  if (frame.size() < 18) {
    return std::nullopt;
  }
  const std::size_t n = frame[16];
  if (n == 0 || 17 + n > frame.size()) {
    return std::nullopt;
  }
  std::string name(frame.begin() + 17, frame.begin() + 17 + static_cast<std::ptrdiff_t>(n));
  const bool printable =
      std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (!printable) {
    return std::nullopt;
  }
  return name;
}

const std::vector<std::uint8_t>* FindFile(const DeviceState& state, const std::string& name) {
  const auto it = state.files.find(name);
  return it == state.files.end() ? nullptr : &it->second;
}

std::string AsText(const std::vector<std::uint8_t>& bytes, std::size_t limit) {
  return {bytes.begin(),
          bytes.begin() + static_cast<std::ptrdiff_t>(std::min(limit, bytes.size()))};
}

CommandResult Reply(std::vector<std::uint8_t> reply) {
  CommandResult result;
  result.reply = std::move(reply);
  return result;
}

} // namespace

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
  state_.logConfig.startDate = BcdDate(today);
  state_.logConfig.startTime = 0x080000;
  state_.logConfig.endDate = BcdDate(today + days{7});
  state_.logConfig.endTime = 0x180000;
  PrefillLog();
  RefreshReadings();
}

// Three earlier sessions: a month ago, every minute, three full blocks and part of a fourth; two
// weeks ago, every five minutes, part of one block; and the session still running, every minute
// for the last six days up to now.
void DeviceModel::PrefillLog() {
  struct Session {
    sys_seconds start;
    seconds interval;
    int count;
  };
  const sys_seconds now = state_.deviceClock;
  const sys_seconds lastMinute = std::chrono::floor<minutes>(now);
  const Session sessions[] = {
      {std::chrono::floor<hours>(now - days{31}) + minutes{7}, minutes{1}, 3 * 5376 + 1000},
      {std::chrono::floor<hours>(now - days{14}) + minutes{30}, minutes{5}, 2000},
      {lastMinute - days{6}, minutes{1}, 6 * 24 * 60 + 1},
  };
  for (const Session& session : sessions) {
    log_.EndSession();
    log_.StartSession(true);
    for (int i = 0; i < session.count; ++i) {
      log_.Append(SampleAt(session.start + i * session.interval), true);
    }
  }
  // The last session stays open: it is the one the logger is still recording.
  state_.logConfig.intervalSeconds = 60;
  nextSample_ = lastMinute + minutes{1};
  state_.logConfig.running = 1;
}

LogSample DeviceModel::SampleAt(sys_seconds time) {
  LogSample sample;
  sample.time = time;
  if (state_.freezeReadings) {
    sample.temperature = state_.temperatureC;
    sample.humidity = state_.humidity;
    sample.illuminance = state_.illuminance;
  } else {
    const Readings r = environment_.At(time, state_.deviceType, state_.offsets);
    sample.temperature = r.temperatureC;
    sample.humidity = r.humidity;
    sample.illuminance = r.illuminance;
  }
  if (state_.deviceType == 1) {
    sample.illuminance = 0;
  }
  return sample;
}

void DeviceModel::Advance(std::chrono::steady_clock::time_point now) {
  carry_ += now - lastAdvance_;
  lastAdvance_ = now;
  const auto whole = std::chrono::floor<seconds>(carry_);
  carry_ -= whole;
  PassTime(state_.freezeClock ? seconds{0} : whole);
}

void DeviceModel::PassTime(seconds elapsed) {
  const sys_seconds target = state_.deviceClock + std::max(elapsed, seconds{0});
  const seconds interval{std::max<std::uint32_t>(state_.logConfig.intervalSeconds, 1)};
  int written = 0;
  while (log_.SessionOpen() && nextSample_ <= target) {
    if (++written > kMaxSamplesPerStep) {
      nextSample_ = target + interval;
      break;
    }
    state_.deviceClock = nextSample_;
    UpdateRunning(nextSample_);
    if (!log_.SessionOpen()) {
      break;
    }
    if (!log_.Append(SampleAt(nextSample_), state_.logConfig.fullAction != 0)) {
      log_.EndSession(); // full and told to stop
      break;
    }
    nextSample_ += interval;
  }
  state_.deviceClock = target;
  UpdateRunning(target);
  RefreshReadings();
}

void DeviceModel::UpdateRunning(sys_seconds now) {
  LogConfigState& config = state_.logConfig;
  bool wanted = config.enabled != 0;
  if (wanted && config.recordMode != 0) {
    const auto start = FromBcdDateTime(config.startDate, config.startTime);
    const auto end = FromBcdDateTime(config.endDate, config.endTime);
    wanted = start && end && *start <= now && now < *end;
  }
  if (wanted && !log_.SessionOpen() && log_.StartSession(config.fullAction != 0)) {
    nextSample_ = now;
  }
  if (!wanted && log_.SessionOpen()) {
    log_.EndSession();
  }
  config.running = log_.SessionOpen() ? 1 : 0;
}

void DeviceModel::RefreshReadings() {
  if (state_.freezeReadings) {
    return;
  }
  const Readings r = environment_.At(state_.deviceClock, state_.deviceType, state_.offsets);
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
    const bool active = value >= rule.lower && value <= rule.upper;
    const bool on = rule.mode == 0 ? active : (active && !ruleWasActive_[i]);
    ruleWasActive_[i] = active;
    const auto bit = static_cast<std::uint8_t>(1u << i);
    state_.outputBits = on ? (state_.outputBits | bit) : (state_.outputBits & ~bit);
  }
}

void DeviceModel::StateChanged(const DeviceState& before) {
  const bool clockMoved = before.deviceClock != state_.deviceClock;
  const bool intervalChanged = before.logConfig.intervalSeconds != state_.logConfig.intervalSeconds;
  if (clockMoved || intervalChanged) {
    nextSample_ =
        state_.deviceClock + seconds{std::max<std::uint32_t>(state_.logConfig.intervalSeconds, 1)};
  }
  UpdateRunning(state_.deviceClock);
  if (before.offsets != state_.offsets || before.deviceType != state_.deviceType) {
    RefreshReadings();
  }
}

void DeviceModel::LogChanged() {
  log_.Rescan(log_.SessionOpen());
}

std::vector<std::uint8_t> DeviceModel::ReadLog(std::uint32_t start, std::uint32_t length) const {
  const auto bytes = log_.Bytes().subspan(start, length);
  return {bytes.begin(), bytes.end()};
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

CommandResult DeviceModel::Execute(std::span<const std::uint8_t> frame,
                                   const std::array<std::uint8_t, 4>& localAddress) {
  const std::uint8_t code = frame[4];
  switch (code) {
  case 0x1D: // Set_Locator: the unit flashes its display; nothing to change here
    ++state_.locateCount;
    return Reply(Envelope(code, kStatusAccepted));
  case 0x21: { // Get_Device
    if (frame.size() >= 19 && frame[10] == 0x54 && frame[11] == 0x44) {
      SetClockFromPc(frame);
    }
    std::array<std::uint8_t, 4> address = localAddress;
    if (state_.reportedAddress) {
      address = ParseDottedAddress(*state_.reportedAddress).value_or(localAddress);
    }
    return Reply(GetDeviceReply(state_, address));
  }
  case 0x25: { // Get_MCUImg_CheckSum
    std::array<std::uint8_t, 4> sum{};
    PutBe32(sum, 0, ByteSum(state_.firmwareSlot));
    return Reply(Envelope(code, kStatusAccepted, sum));
  }
  case 0x26: { // Set_MCUImg_Update: commit only an image that arrived whole
    const bool intact =
        !state_.firmwareSlot.empty() && ByteSum(state_.firmwareSlot) == GetBe32(frame, 5);
    CommandResult result = Reply(Envelope(code, intact ? kStatusAccepted : kStatusRefused));
    if (intact) {
      ++state_.firmwareCommits;
      result.after = AfterReply::Reboot;
    }
    return result;
  }
  case 0x2D: { // M4_Reset
    CommandResult result = Reply(Envelope(code, kStatusAccepted));
    result.after = AfterReply::Reboot;
    return result;
  }
  case 0x30: { // Set_WiFi_Mode: 2 access point, 0 station; the logger restarts in the new mode
    if (frame[5] != 0 && frame[5] != 2) {
      return Reply(Envelope(code, kStatusRefused));
    }
    state_.wifiMode = frame[5];
    CommandResult result = Reply(Envelope(code, kStatusAccepted));
    result.after = AfterReply::Reboot;
    return result;
  }
  case 0x32: { // Set_WEB_Key: 1 to 5 bytes, effective at once
    const std::size_t n = frame[5];
    if (n < 1 || n > 5) {
      return Reply(Envelope(code, kStatusRefused));
    }
    state_.webKey.assign(frame.begin() + 6, frame.begin() + 6 + static_cast<std::ptrdiff_t>(n));
    return Reply(Envelope(code, kStatusAccepted));
  }
  case 0x33:
    return SetItemSub(frame);
  case 0x58:
    return ReadSpiBuffer(frame);
  case 0x5A:
  case 0x5F:
    return ContentHeader(frame);
  case 0x5D:
    return DelFile(frame);
  case 0x5E: { // Kill_Flash_Config
    if (frame[5] != 1) {
      return Reply(Envelope(code, kStatusRefused));
    }
    CommandResult result = Reply(Envelope(code, kStatusAccepted));
    result.after = AfterReply::FactoryReset;
    return result;
  }
  case 0x60: // Get_Log_Record
    return Reply(Envelope(code, kStatusAccepted, log_.Table()));
  case 0x70:
    return TestItemSub(frame);
  case 0xD0:
    return SetDo(frame);
  case 0xD6:
    return SetRangeCfg(frame);
  case 0xD7:
    return SetFuncCfg(frame);
  case 0xD8:
    return Reply(LiveDataReply(state_));
  case 0xDC: // Set_Modbus_Cfg: the Modbus server restarts with the settings file
    ApplyModbusFile();
    return Reply(Envelope(code, kStatusAccepted));
  default:
    return Reply(Envelope(code, kStatusRefused));
  }
}

CommandResult DeviceModel::SetItemSub(std::span<const std::uint8_t> frame) {
  const std::uint8_t item = frame[5];
  const std::uint8_t echo[1] = {item};
  if (item == 0x18 && frame.size() >= 14) {
    for (std::size_t i = 0; i < 4; ++i) {
      state_.offsets[i] = static_cast<std::int16_t>(GetBe16(frame, 6 + 2 * i));
    }
    RefreshReadings();
    return Reply(Envelope(0x33, kStatusAccepted, echo));
  }
  if (item == 0x20 && frame.size() >= 8) {
    state_.pageFlags = frame[6] & 0x3F;
    state_.slideSeconds = frame[7];
    return Reply(Envelope(0x33, kStatusAccepted, echo));
  }
  return Reply(Envelope(0x33, kStatusRefused, echo));
}

CommandResult DeviceModel::TestItemSub(std::span<const std::uint8_t> frame) {
  const std::uint8_t item = frame[5];
  const std::uint8_t echo[1] = {item};
  std::uint8_t status = kStatusAccepted;
  switch (item) {
  case 0x10: // Erase: the log and its table
  case 0x14: // Chip Erase: the whole log flash
    log_.EraseAll();
    break;
  case 0x11: { // Start: free-running log
    const DeviceState before = state_;
    state_.logConfig.enabled = 1;
    state_.logConfig.recordMode = 0;
    StateChanged(before);
    break;
  }
  case 0x12: // StopDisp
  case 0x15: // Dump FRAM 1K (to the service port)
  case 0x16: // Write FRAM 1K
    break;
  case 0x13: // Dump Page (to the service port)
    status = GetBe32(frame, 6) < kLogMemorySize / kPageSize ? kStatusAccepted : kStatusRefused;
    break;
  default:
    status = kStatusRefused;
  }
  return Reply(Envelope(0x70, status, echo));
}

CommandResult DeviceModel::SetDo(std::span<const std::uint8_t> frame) {
  const std::uint8_t selector = frame[5];
  const std::uint8_t wanted = frame[6];
  const bool valid = (selector == 1 || selector == 2) && wanted <= 1;
  if (valid) {
    const auto bit = static_cast<std::uint8_t>(selector == 1 ? 0x01 : 0x02);
    state_.outputBits = wanted != 0 ? (state_.outputBits | bit) : (state_.outputBits & ~bit);
  }
  const std::uint8_t data[2] = {state_.outputBits, state_.inputBits};
  return Reply(Envelope(0xD0, valid ? kStatusAccepted : kStatusRefused, data));
}

CommandResult DeviceModel::SetFuncCfg(std::span<const std::uint8_t> frame) {
  const std::uint32_t interval = GetBe24(frame, 20);
  if (interval == 0) {
    return Reply(Envelope(0xD7, kStatusRefused));
  }
  const DeviceState before = state_;
  LogConfigState& config = state_.logConfig;
  config.enabled = frame[5] != 0 ? 1 : 0;
  config.recordMode = frame[6] != 0 ? 1 : 0;
  config.fullAction = frame[7] != 0 ? 1 : 0;
  config.startDate = GetBe24(frame, 8);
  config.startTime = GetBe24(frame, 11);
  config.endDate = GetBe24(frame, 14);
  config.endTime = GetBe24(frame, 17);
  config.intervalSeconds = interval;
  StateChanged(before);
  return Reply(Envelope(0xD7, kStatusAccepted));
}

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
  return Reply(Envelope(0xD6, kStatusAccepted));
}

CommandResult DeviceModel::ReadSpiBuffer(std::span<const std::uint8_t> frame) {
  const std::uint32_t start = GetBe32(frame, 5);
  const std::uint32_t length = GetBe32(frame, 9);
  if (length == 0 || start >= kLogMemorySize || length > kLogMemorySize - start) {
    return Reply(Envelope(0x58, kStatusRefused));
  }
  CommandResult result = Reply(Envelope(0x58, kStatusAccepted));
  result.expect = StreamExpectation{StreamExpectation::Kind::SendLog, start, length, 0, {}};
  return result;
}

// Send_File and Send_MCUImg announce a content that follows on the next connection.
CommandResult DeviceModel::ContentHeader(std::span<const std::uint8_t> frame) {
  const std::uint8_t code = frame[4];
  const std::uint32_t length = GetBe32(frame, 5);
  const auto name = NameField(frame);
  if (!name || length > kMaxContentLength) {
    return Reply(Envelope(code, kStatusRefused));
  }
  const bool firmware = code == 0x5A || *name == kFirmwareFileName;
  CommandResult result = Reply(Envelope(code, kStatusAccepted));
  result.expect = StreamExpectation{firmware ? StreamExpectation::Kind::ReceiveFirmware
                                             : StreamExpectation::Kind::ReceiveFile,
                                    0, length, GetBe32(frame, 9), *name};
  return result;
}

CommandResult DeviceModel::DelFile(std::span<const std::uint8_t> frame) {
  const auto name = NameField(frame);
  if (!name) {
    return Reply(Envelope(0x5D, kStatusRefused));
  }
  // Deleting a file that is not there is not an error: the utility deletes to switch off.
  if (*name == kFirmwareFileName) {
    state_.firmwareSlot.clear();
  }
  state_.files.erase(*name);
  return Reply(Envelope(0x5D, kStatusAccepted));
}

std::string DeviceModel::StoreContent(const StreamExpectation& expectation,
                                      std::span<const std::uint8_t> content) {
  if (expectation.kind == StreamExpectation::Kind::ReceiveFirmware) {
    // The image is kept as it came, so that the checksum query tells the truth about it.
    const auto kept = content.first(std::min<std::size_t>(content.size(), expectation.length));
    state_.firmwareSlot.assign(kept.begin(), kept.end());
    return "firmware image, " + std::to_string(kept.size()) + " bytes";
  }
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

void DeviceModel::Reboot() {
  ++state_.rebootCount;
  state_.outputBits = 0;
  ruleWasActive_ = {};
  ApplySettingsFiles();
  RefreshReadings();
}

void DeviceModel::FactoryReset() {
  const DeviceState before = state_;
  ApplyFactorySettings(state_);
  ++state_.factoryResetCount;
  StateChanged(before);
  Reboot();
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
