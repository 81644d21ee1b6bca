#pragma once
// The room the stand-in logger sits in: a day-night course of temperature, humidity and daylight
// with a little sensor noise, so that live readings and pre-filled logs look like a real room.

#include <array>
#include <chrono>
#include <cstdint>
#include <random>

namespace quillon::sim {

// One set of sensor values in wire units (tenths).
struct Readings {
  std::int16_t temperatureC = 0;
  std::int16_t temperatureF = 0;
  std::uint16_t humidity = 0;
  std::uint32_t illuminance = 0;
};

class Environment {
public:
  explicit Environment(std::uint32_t seed) : noise_(seed) {}

  // What the sensors read at that local time, with calibration offsets applied. The model without
  // a light sensor (type 1) reads no light.
  Readings At(std::chrono::sys_seconds localTime, std::uint8_t deviceType,
              const std::array<std::int16_t, 4>& offsets);

  // Received signal strength as the logger reports it: -55 to -65 dBm, minus 65536.
  std::uint16_t Rssi();

private:
  double Jitter(double amplitude);
  std::minstd_rand noise_;
};

// Dew point in degC by the Magnus formula; humidity in percent (> 0).
double DewPoint(double temperatureC, double humidityPercent);

} // namespace quillon::sim
