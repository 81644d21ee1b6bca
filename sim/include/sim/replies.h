#pragma once
// The logger's replies, written byte by byte from the documented layouts.

#include "sim/device_state.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quillon::sim {

inline constexpr std::size_t kGetDeviceReplySize = 290;
inline constexpr std::size_t kLiveDataReplySize = 92;
inline constexpr std::size_t kLogRecordReplySize = 1030;

// Magic, command, status, then data.
std::vector<std::uint8_t> Envelope(std::uint8_t command, std::uint8_t status,
                                   std::span<const std::uint8_t> data = {});

// The device record; address in dotted order (192, 168, 77, 1), written last octet first.
std::vector<std::uint8_t> GetDeviceReply(const DeviceState& state,
                                         const std::array<std::uint8_t, 4>& address);

std::vector<std::uint8_t> LiveDataReply(const DeviceState& state);

// BCD year (two digits), month, day, hour, minute, second of the device clock.
std::array<std::uint8_t, 6> ClockBcd(std::chrono::sys_seconds clock);

} // namespace quillon::sim
