#pragma once
// Raw log blocks with a few chosen records, as the logger and log get write them, for tests that
// work the figures out by hand.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace quillon::testing {

struct Reading {
  int day, hour, minute;
  int tenthsC;
  int tenthsRh;
};

// A raw block of records from 2026-11-<day>, the rest erased, as the logger and log get write it.
inline std::vector<std::uint8_t> Block(const std::vector<Reading>& readings,
                                       std::uint8_t deviceType) {
  std::vector<std::uint8_t> block(65536, 0xFF);
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Reading& r = readings[i];
    const std::size_t at = i / 21 * 256 + i % 21 * 12;
    const int year = 26;
    const int month = 11;
    const std::uint8_t bytes[12] = {static_cast<std::uint8_t>(year << 1 | month >> 3),
                                    static_cast<std::uint8_t>((month & 7) << 5 | r.day),
                                    static_cast<std::uint8_t>(r.hour),
                                    static_cast<std::uint8_t>(r.minute),
                                    0,
                                    static_cast<std::uint8_t>(r.tenthsC >> 8),
                                    static_cast<std::uint8_t>(r.tenthsC & 0xFF),
                                    static_cast<std::uint8_t>(r.tenthsRh >> 8),
                                    static_cast<std::uint8_t>(r.tenthsRh & 0xFF),
                                    0,
                                    0,
                                    0};
    std::copy(std::begin(bytes), std::end(bytes), block.begin() + static_cast<std::ptrdiff_t>(at));
  }
  block[254] = 1;
  block[255] = deviceType;
  return block;
}

} // namespace quillon::testing
