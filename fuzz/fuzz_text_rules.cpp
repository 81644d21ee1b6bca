// The texts an operator types: the data logger window's interval, schedule time and output
// limits, numbers, addresses, and the setup window's rules with the settings files they produce.
// Besides not crashing, the logger window's rules must keep what they promise (checked below).
#include "core/logger_rules.h"
#include "core/settings_files.h"
#include "core/setup_rules.h"
#include "core/text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>

namespace {

void Require(bool holds) {
  if (!holds)
    std::abort();
}

// The data logger window's rules on texts a..b and on values the logger may report.
void LoggerWindowRules(FuzzedDataProvider& input, const std::string& a, const std::string& b) {
  using namespace quillon;

  // An interval is either seconds the 24-bit field carries, or a refusal with its message.
  const IntervalReading interval = ReadIntervalText(a);
  if (interval.seconds) {
    Require(*interval.seconds >= 1 && *interval.seconds <= kMaxIntervalSeconds);
    Require(interval.error.empty());
  } else {
    Require(!interval.error.empty());
  }
  // The text shown for a reported interval reads back to the same seconds.
  const auto seconds = input.ConsumeIntegralInRange<std::uint32_t>(1, kMaxIntervalSeconds);
  Require(ReadIntervalText(ExactIntervalText(seconds)).seconds == seconds);

  // A typed time is a real time of day and goes to BCD and back unchanged.
  if (const auto time = ReadClockTime(a)) {
    const auto bcd = BcdOfTime(*time);
    Require(bcd.has_value());
    const auto back = TimeOfBcd(*bcd);
    Require(back && back->hour == time->hour && back->minute == time->minute &&
            back->second == time->second);
  }
  // A reported date or time that the window shows goes back to the logger as it came.
  const auto reported = input.ConsumeIntegral<std::uint32_t>();
  if (const auto date = DateOfBcd(reported))
    Require(BcdOfDate(*date) == reported);
  if (const auto time = TimeOfBcd(reported))
    Require(BcdOfTime(*time) == reported);

  // A limit is a finite single-precision value whose shown text reads again.
  if (const auto limit = ReadLimit(a)) {
    Require(std::isfinite(*limit));
    Require(ReadLimit(LimitText(*limit)).has_value());
  }
  (void)FloatConversionError(a);
  // Limits that pass lie inside the source's range, lower not above upper.
  const int output = input.ConsumeBool() ? 1 : 0;
  const auto source = input.ConsumeIntegral<std::uint8_t>();
  const RuleLimits limits = CheckRuleLimits(output, source, a, b);
  const auto range = AllowedLimits(output, source);
  if (range && limits.error.empty()) {
    Require(range->min <= limits.lower && limits.lower <= limits.upper &&
            limits.upper <= range->max);
  }
  (void)TriggerSourceCount(input.ConsumeIntegral<std::uint8_t>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string a = input.ConsumeRandomLengthString(64);
  const std::string b = input.ConsumeRandomLengthString(64);
  const std::string c = input.ConsumeRandomLengthString(64);
  const std::string d = input.ConsumeRandomLengthString(64);
  using namespace quillon;

  LoggerWindowRules(input, a, b);
  (void)ParseInteger(a);
  (void)IntegerConversionError(a);
  (void)FormatReading(input.ConsumeFloatingPoint<double>(), input.ConsumeIntegralInRange(1, 17));

  if (IsDottedQuad(a)) {
    if (const auto address = ParseDottedQuad(a))
      (void)DottedQuadText(*address);
  }
  const WirelessEntries kept{};
  const std::uint8_t keyType = input.ConsumeIntegral<std::uint8_t>();
  (void)CheckApSettings(kept, a, b, keyType & 1);
  (void)CheckStationSettings(kept, a, b, keyType);
  const auto staticIp = CheckStaticIp(StaticIpEntries{}, a, b, c);
  if (staticIp.ok()) {
    (void)StaticIpConfirmText(staticIp.value);
  }
  (void)CheckWebKey(d, a);
  if (const auto location = CheckLocation(a); location.ok()) {
    (void)LocationFile(location.value);
    (void)LocationConfirmText(location.value);
  }
  if (const auto modbus = CheckModbusSettings(a, b); modbus.ok()) {
    (void)ModbusFile(modbus.value.port, modbus.value.idleTimeout);
    (void)ModbusConfirmText(modbus.value);
  }
  (void)ApSsidFile(a);
  (void)ApKeyFile(b);
  (void)StationSsidFile(c);
  (void)StationKeyFile(d);
  return 0;
}
