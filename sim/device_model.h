#pragma once
// The logger's behaviour: it carries out one request at a time on its state, its log memory and
// its flash, and says what should follow (a raw data connection, a reboot). Not thread-safe; the
// server serialises access.

#include "environment.h"
#include "log_memory.h"
#include "sim/device_state.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quillon::sim {

// What the next raw connection is for.
struct StreamExpectation {
  enum class Kind { SendLog, ReceiveFile, ReceiveFirmware };
  Kind kind = Kind::SendLog;
  std::uint32_t start = 0;    // SendLog: first log memory address
  std::uint32_t length = 0;   // bytes to send, or bytes announced
  std::uint32_t checksum = 0; // announced byte sum (low 32 bits) of a received content
  std::string name;           // file name of a received content
};

enum class AfterReply { Nothing, Reboot, FactoryReset };

struct CommandResult {
  std::vector<std::uint8_t> reply;
  std::optional<StreamExpectation> expect;
  AfterReply after = AfterReply::Nothing;
};

// A complete request and where its connection was received.
struct Request {
  std::span<const std::uint8_t> frame;
  std::array<std::uint8_t, 4> localAddress{};

  std::uint8_t Code() const { return frame[4]; }
};

inline constexpr std::uint32_t kMaxContentLength = 9'437'184; // the utility's own file buffer
inline const std::string kFirmwareFileName = "/sys/mcuimg.bin";

class DeviceModel {
public:
  // A logger of that type whose clock reads the given local time, with a log memory that already
  // holds a few sessions ending now.
  DeviceModel(std::uint8_t deviceType, std::chrono::sys_seconds clock,
              std::chrono::steady_clock::time_point now);

  // Lets the time since the last call pass: the clock runs, readings drift, samples are logged.
  void Advance(std::chrono::steady_clock::time_point now);
  // Lets this much device time pass at once (tests travel in time with it).
  void PassTime(std::chrono::seconds elapsed);

  // Carries out one complete request. localAddress is where the connection was received.
  CommandResult Execute(std::span<const std::uint8_t> frame,
                        const std::array<std::uint8_t, 4>& localAddress);

  void Reboot();
  void FactoryReset();

  // Stores the content of a raw connection; returns what became of it, for the console.
  std::string StoreContent(const StreamExpectation& expectation,
                           std::span<const std::uint8_t> content);

  // Bytes of log memory; the range must lie inside it.
  std::vector<std::uint8_t> ReadLog(std::uint32_t start, std::uint32_t length) const;

  DeviceState& State() { return state_; }
  const DeviceState& State() const { return state_; }
  LogMemory& Log() { return log_; }
  const LogMemory& Log() const { return log_; }

  // Brings derived state in line after the state or the log was changed from outside.
  void StateChanged(const DeviceState& before);
  void LogChanged();

  // Rewrites the log memory as one session at the current interval that fills every record slot
  // and whose last sample is now; it stays open, so the next sample wraps to block 0 (overwrite)
  // or ends logging (stop).
  void FillLog();

private:
  // The areas of the logger, one file each; Execute routes a request to its area by code.
  // identity.cpp: who the logger is and its clock.
  CommandResult Identity(const Request& request);
  void SetClockFromPc(std::span<const std::uint8_t> frame);
  // network_and_files.cpp: wireless and service settings, the file store, settings at boot.
  CommandResult NetworkAndFiles(const Request& request);
  CommandResult ContentHeader(const Request& request);
  CommandResult DelFile(std::span<const std::uint8_t> frame);
  std::string StoreFile(const StreamExpectation& expectation,
                        std::span<const std::uint8_t> content);
  void ApplySettingsFiles();
  void ApplyModbusFile();
  // outputs_and_readings.cpp: readings, offsets, display, outputs and their trigger rules.
  CommandResult OutputsAndReadings(const Request& request);
  CommandResult SetItemSub(std::span<const std::uint8_t> frame);
  CommandResult SetDo(std::span<const std::uint8_t> frame);
  CommandResult SetRangeCfg(std::span<const std::uint8_t> frame);
  void RefreshReadings();
  std::array<std::int16_t, 4> RoomOffsets() const;
  void ApplyOutputRules();
  LogSample SampleAt(std::chrono::sys_seconds time);
  // logging.cpp: the log configuration, the log memory and the samples written to it.
  CommandResult Logging(const Request& request);
  CommandResult SetFuncCfg(std::span<const std::uint8_t> frame);
  CommandResult ReadSpiBuffer(std::span<const std::uint8_t> frame);
  void PrefillLog();
  void UpdateRunning(std::chrono::sys_seconds now);
  // firmware.cpp: the firmware slot, its checksum and the update.
  CommandResult Firmware(const Request& request);
  std::string StoreFirmware(const StreamExpectation& expectation,
                            std::span<const std::uint8_t> content);
  // service.cpp: restart, reset to defaults and the service panel's tests.
  CommandResult Service(const Request& request);
  CommandResult TestItemSub(std::span<const std::uint8_t> frame);

  DeviceState state_;
  LogMemory log_;
  Environment environment_;
  std::chrono::steady_clock::time_point lastAdvance_;
  std::chrono::steady_clock::duration carry_{};
  std::chrono::sys_seconds nextSample_{};
  std::array<bool, 2> ruleWasActive_{};
};

inline CommandResult ReplyWith(std::vector<std::uint8_t> reply,
                               AfterReply after = AfterReply::Nothing) {
  return CommandResult{std::move(reply), std::nullopt, after};
}

// The dotted address as four bytes, first octet first.
std::optional<std::array<std::uint8_t, 4>> ParseDottedAddress(const std::string& text);

} // namespace quillon::sim
