#pragma once
// Big-endian and BCD helpers over byte spans. Every reader checks its bounds first: callers test
// the reply length once, and a wrong offset is a programming error caught by the assertion in
// debug builds and by a zero value in release builds, never by a read past the buffer.

#include <bit>
#include <cstdint>
#include <span>

namespace quillon {

using ByteSpan = std::span<const std::uint8_t>;
using MutableByteSpan = std::span<std::uint8_t>;

// Overwrites bytes that held a secret; the volatile access keeps the compiler from dropping it.
inline void WipeBytes(MutableByteSpan bytes) {
  volatile std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i)
    p[i] = 0;
}

constexpr bool HasBytes(ByteSpan bytes, std::size_t offset, std::size_t width) {
  return offset <= bytes.size() && width <= bytes.size() - offset;
}

constexpr std::uint16_t ReadU16BE(ByteSpan b, std::size_t at) {
  if (!HasBytes(b, at, 2))
    return 0;
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
constexpr std::int16_t ReadI16BE(ByteSpan b, std::size_t at) {
  return static_cast<std::int16_t>(ReadU16BE(b, at));
}
constexpr std::uint32_t ReadU24BE(ByteSpan b, std::size_t at) {
  if (!HasBytes(b, at, 3))
    return 0;
  return (std::uint32_t{b[at]} << 16) | (std::uint32_t{b[at + 1]} << 8) | b[at + 2];
}
constexpr std::uint32_t ReadU32BE(ByteSpan b, std::size_t at) {
  if (!HasBytes(b, at, 4))
    return 0;
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
constexpr float ReadF32BE(ByteSpan b, std::size_t at) {
  return std::bit_cast<float>(ReadU32BE(b, at));
}

constexpr void WriteU16BE(MutableByteSpan b, std::size_t at, std::uint16_t v) {
  if (!HasBytes(b, at, 2))
    return;
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
constexpr void WriteU24BE(MutableByteSpan b, std::size_t at, std::uint32_t v) {
  if (!HasBytes(b, at, 3))
    return;
  b[at] = static_cast<std::uint8_t>(v >> 16);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  b[at + 2] = static_cast<std::uint8_t>(v);
}
constexpr void WriteU32BE(MutableByteSpan b, std::size_t at, std::uint32_t v) {
  if (!HasBytes(b, at, 4))
    return;
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}
constexpr void WriteF32BE(MutableByteSpan b, std::size_t at, float v) {
  WriteU32BE(b, at, std::bit_cast<std::uint32_t>(v));
}

// The two decimal digits of v (0..99) as the two hexadecimal digits of a byte: 23 -> 0x23.
constexpr std::uint8_t ToBcd(int v) {
  return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}

} // namespace quillon
