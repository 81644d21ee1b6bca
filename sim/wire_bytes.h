/*
 * Inline helpers that write and read big-endian integers of 16, 24 and 32 bits, IEEE single floats
 * and two-digit BCD at an offset in a byte span, plus the frame constants the simulator's wire
 * code shares. Writers store the most significant byte first and readers reassemble them in the
 * same order. The 32-bit and float forms are built on the 16-bit pair. No offset is checked here:
 * the caller must make sure that at plus the width fits the span.
 */
#pragma once
// Byte-level helpers for the logger's wire: big-endian numbers, BCD digits, single floats.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillon::sim {

inline constexpr std::uint8_t kMagic[4] = {0x5A, 0x35, 0x77, 0xA5};
inline constexpr std::uint8_t kStatusAccepted = 0x06;
inline constexpr std::uint8_t kStatusRefused = 0x15;

// 0x1234 written at 2 gives out[2] = 0x12 and out[3] = 0x34.
inline void PutBe16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}

// Only the low 24 bits are written, so 0x01ABCDEF is stored as AB CD EF.
inline void PutBe24(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 16);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
  out[at + 2] = static_cast<std::uint8_t>(value);
}

inline void PutBe32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value) {
  PutBe16(out, at, static_cast<std::uint16_t>(value >> 16));
  PutBe16(out, at + 2, static_cast<std::uint16_t>(value));
}

// bit_cast keeps the float's exact bit pattern, which then goes out as a 32-bit word, high byte
// first.
inline void PutFloatBe(std::span<std::uint8_t> out, std::size_t at, float value) {
  PutBe32(out, at, std::bit_cast<std::uint32_t>(value));
}

inline std::uint16_t GetBe16(std::span<const std::uint8_t> in, std::size_t at) {
  // The bytes are promoted to int before the shift, so the high byte survives; the cast trims the
  // result back to 16 bits.
  return static_cast<std::uint16_t>((in[at] << 8) | in[at + 1]);
}

inline std::uint32_t GetBe24(std::span<const std::uint8_t> in, std::size_t at) {
  return (std::uint32_t{in[at]} << 16) | (std::uint32_t{in[at + 1]} << 8) | in[at + 2];
}

inline std::uint32_t GetBe32(std::span<const std::uint8_t> in, std::size_t at) {
  return (std::uint32_t{GetBe16(in, at)} << 16) | GetBe16(in, at + 2);
}

inline float GetFloatBe(std::span<const std::uint8_t> in, std::size_t at) {
  return std::bit_cast<float>(GetBe32(in, at));
}

// 23 -> 0x23. Values outside 0..99 are the caller's mistake; they wrap to two digits.
inline std::uint8_t ToBcd(int value) {
  // Negative values fold into 0..99 as well: -7 % 100 is -7, plus 100 is 93, so the result is
  // 0x93; 123 gives 23, so 0x23.
  const int v = ((value % 100) + 100) % 100;
  return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10));
}

// 0x23 -> 23; nothing for a byte whose nibbles are not decimal digits.
inline std::optional<int> FromBcd(std::uint8_t bcd) {
  const int high = bcd >> 4;
  const int low = bcd & 0x0F;
  // 0x1A has a low nibble of 10, so it gives nullopt.
  if (high > 9 || low > 9) {
    return std::nullopt;
  }
  return high * 10 + low;
}

} // namespace quillon::sim
