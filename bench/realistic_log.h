#pragma once
// A whole log memory as a logger fills it, for the benchmarks: one record a minute with a
// day-night course of temperature, humidity and light.

#include "core/log_memory.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace quillon::bench {

// A logger clock stepping one minute per sample.
struct LoggerClock {
  int year = 24, month = 1, day = 1, hour = 0, minute = 0;

  void Step() {
    if (++minute < 60)
      return;
    minute = 0;
    if (++hour < 24)
      return;
    hour = 0;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int length = kDays[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
    if (++day <= length)
      return;
    day = 1;
    if (++month <= 12)
      return;
    month = 1;
    ++year;
  }
};

// Every record slot written with a day-night course of temperature, humidity and light; page
// tails left erased as the logger leaves them.
inline std::vector<std::uint8_t> RealisticMemory() {
  std::vector<std::uint8_t> memory(quillon::kLogMemorySize, 0xFF);
  LoggerClock clock;
  std::uint32_t noise = 12345;
  std::size_t sample = 0;
  for (std::size_t page = 0; page < quillon::kLogMemorySize; page += quillon::kLogPageSize) {
    for (std::size_t k = 0; k < quillon::kRecordsPerPage; ++k, ++sample, clock.Step()) {
      noise = noise * 1103515245U + 12345U;
      const double jitter = static_cast<double>((noise >> 16) % 11) - 5.0; // tenths
      const double dayPhase = (clock.hour * 60 + clock.minute) / 1440.0;
      const double course = std::sin(2.0 * std::numbers::pi * (dayPhase - 0.375));
      const double season = std::sin(2.0 * std::numbers::pi * sample / (525600.0));
      const auto temperature =
          static_cast<int>(std::lround(120 + 60 * season + 55 * course + jitter));
      const auto humidity = static_cast<int>(std::lround(600 - 180 * course + 2 * jitter));
      const int lux = course > 0 ? static_cast<int>(course * 80000 + 50 * (jitter + 5)) : 0;
      std::uint8_t* r = memory.data() + page + k * quillon::kLogRecordSize;
      r[0] = static_cast<std::uint8_t>(clock.year << 1 | clock.month >> 3);
      r[1] = static_cast<std::uint8_t>((clock.month & 7) << 5 | clock.day);
      r[2] = static_cast<std::uint8_t>(clock.hour);
      r[3] = static_cast<std::uint8_t>(clock.minute);
      r[4] = 0;
      r[5] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(temperature) >> 8);
      r[6] = static_cast<std::uint8_t>(temperature);
      r[7] = static_cast<std::uint8_t>(humidity >> 8);
      r[8] = static_cast<std::uint8_t>(humidity);
      r[9] = static_cast<std::uint8_t>(lux >> 16);
      r[10] = static_cast<std::uint8_t>(lux >> 8);
      r[11] = static_cast<std::uint8_t>(lux);
    }
  }
  return memory;
}

} // namespace quillon::bench
