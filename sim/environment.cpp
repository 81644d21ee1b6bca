#include "environment.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillon::sim {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Hour of the day as a fraction, and the day count, of a local time.
double HourOfDay(std::chrono::sys_seconds t) {
  const auto day = std::chrono::floor<std::chrono::days>(t);
  return std::chrono::duration<double, std::ratio<3600>>(t - day).count();
}

double DayNumber(std::chrono::sys_seconds t) {
  return static_cast<double>(std::chrono::floor<std::chrono::days>(t).time_since_epoch().count());
}

} // namespace

double Environment::Jitter(double amplitude) {
  std::uniform_real_distribution<double> spread(-amplitude, amplitude);
  return spread(noise_);
}

Readings Environment::At(std::chrono::sys_seconds localTime, std::uint8_t deviceType,
                         const std::array<std::int16_t, 4>& offsets) {
  const double hour = HourOfDay(localTime);
  // Warmest and driest at 15:00, coolest and dampest at 03:00; a slow weekly swing on top.
  const double daily = std::cos(kTwoPi * (hour - 15.0) / 24.0);
  const double weekly = std::sin(kTwoPi * DayNumber(localTime) / 7.0);
  const double celsius = 21.5 + 3.5 * daily + 1.2 * weekly + Jitter(0.15);
  const double humidity = 55.0 - 10.0 * daily - 4.0 * weekly + Jitter(0.6);
  // Office light: daylight through a window from 06:00 to 18:00, a lamp never, a little at night.
  const double daylight =
      (hour > 6.0 && hour < 18.0) ? std::sin(std::numbers::pi * (hour - 6.0) / 12.0) : 0.0;
  const double lux = 0.6 + 640.0 * daylight * (1.0 + Jitter(0.03));

  Readings r;
  const long tenthsC = std::lround(celsius * 10.0) + offsets[0];
  r.temperatureC = static_cast<std::int16_t>(std::clamp(tenthsC, -400L, 1250L));
  const long tenthsF = std::lround(r.temperatureC * 9.0 / 5.0) + 320 + offsets[1];
  r.temperatureF = static_cast<std::int16_t>(std::clamp(tenthsF, -400L, 2570L));
  const long tenthsH = std::lround(humidity * 10.0) + offsets[2];
  r.humidity = static_cast<std::uint16_t>(std::clamp(tenthsH, 0L, 1000L));
  if (deviceType != 1) {
    const long tenthsL = std::lround(lux * 10.0) + offsets[3];
    r.illuminance = static_cast<std::uint32_t>(std::max(tenthsL, 0L));
  }
  return r;
}

std::uint16_t Environment::Rssi() {
  std::uniform_int_distribution<int> dbm(-65, -55);
  return static_cast<std::uint16_t>(65536 + dbm(noise_));
}

double DewPoint(double temperatureC, double humidityPercent) {
  const double gamma =
      std::log(humidityPercent / 100.0) + 17.62 * temperatureC / (243.12 + temperatureC);
  return 243.12 * gamma / (17.62 - gamma);
}

} // namespace quillon::sim
