#pragma once
// Fields that several areas of the logger read from a request, and the byte sum it checks
// contents with.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillon::sim {

std::uint32_t ByteSum(std::span<const std::uint8_t> bytes);

// BCD 0xYYMMDD and 0xhhmmss as a local time; nothing when a digit or a field is out of range.
std::optional<std::chrono::sys_seconds> FromBcdDateTime(std::uint32_t date, std::uint32_t time);

// The day as BCD 0xYYMMDD.
std::uint32_t BcdDate(std::chrono::sys_days day);

// The file name of a Send_File, Send_MCUImg or Del_File request (length at byte 16, then the
// name). File names are plain ASCII; anything else is a broken request, and so nothing.
std::optional<std::string> NameField(std::span<const std::uint8_t> frame);

} // namespace quillon::sim
