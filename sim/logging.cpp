// Data logging: the log configuration, the samples written to the log memory as device time
// passes, and the table and blocks the utility downloads.

#include "command_codes.h"
#include "device_model.h"
#include "sim/replies.h"
#include "request_fields.h"
#include "wire_bytes.h"

#include <algorithm>

namespace quillon::sim {

namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_seconds;

// A clock jump or a very long pause must not make the logger write for minutes on end.
constexpr int kMaxSamplesPerStep = 200'000;

} // namespace

CommandResult DeviceModel::Logging(const Request& request) {
  const std::uint8_t command = request.Code();
  switch (command) {
  case code::Set_Func_Cfg:
    return SetFuncCfg(request.frame);
  case code::Get_Log_Record:
    return ReplyWith(Envelope(command, kStatusAccepted, log_.Table()));
  case code::Read_SPI_Buffer:
    return ReadSpiBuffer(request.frame);
  default:
    return ReplyWith(Envelope(command, kStatusRefused));
  }
}

CommandResult DeviceModel::SetFuncCfg(std::span<const std::uint8_t> frame) {
  const std::uint32_t interval = GetBe24(frame, 20);
  if (interval == 0) {
    return ReplyWith(Envelope(code::Set_Func_Cfg, kStatusRefused));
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
  return ReplyWith(Envelope(code::Set_Func_Cfg, kStatusAccepted));
}

CommandResult DeviceModel::ReadSpiBuffer(std::span<const std::uint8_t> frame) {
  const std::uint32_t start = GetBe32(frame, 5);
  const std::uint32_t length = GetBe32(frame, 9);
  if (length == 0 || start >= kLogMemorySize || length > kLogMemorySize - start) {
    return ReplyWith(Envelope(code::Read_SPI_Buffer, kStatusRefused));
  }
  CommandResult result = ReplyWith(Envelope(code::Read_SPI_Buffer, kStatusAccepted));
  result.expect = StreamExpectation{StreamExpectation::Kind::SendLog, start, length, 0, {}};
  return result;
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

void DeviceModel::FillLog() {
  const seconds interval{std::max<std::uint32_t>(state_.logConfig.intervalSeconds, 1)};
  const sys_seconds first = state_.deviceClock - (kRecordSlots - 1) * interval;
  log_.EraseAll();
  log_.EndSession();
  log_.StartSession(true);
  for (std::uint32_t i = 0; i < kRecordSlots; ++i) {
    log_.Append(SampleAt(first + i * interval), true);
  }
  nextSample_ = state_.deviceClock + interval;
  UpdateRunning(state_.deviceClock);
}

void DeviceModel::LogChanged() {
  log_.Rescan(log_.SessionOpen());
}

std::vector<std::uint8_t> DeviceModel::ReadLog(std::uint32_t start, std::uint32_t length) const {
  const auto bytes = log_.Bytes().subspan(start, length);
  return {bytes.begin(), bytes.end()};
}

} // namespace quillon::sim
