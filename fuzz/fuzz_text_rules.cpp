// The texts an operator types: interval, dates and times, numbers, addresses, and the setup
// window's rules with the settings files they produce.
#include "core/settings_files.h"
#include "core/setup_rules.h"
#include "core/text.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string a = input.ConsumeRandomLengthString(64);
  const std::string b = input.ConsumeRandomLengthString(64);
  const std::string c = input.ConsumeRandomLengthString(64);
  const std::string d = input.ConsumeRandomLengthString(64);
  using namespace quillon;

  (void)ParseIntervalText(a);
  (void)ParseDateText(a);
  (void)ParseTimeText(a);
  (void)ParseInteger(a);
  (void)IntegerConversionError(a);
  (void)IntervalText(input.ConsumeIntegral<std::uint32_t>());
  (void)BcdDateText(input.ConsumeIntegral<std::uint32_t>());
  (void)BcdTimeText(input.ConsumeIntegral<std::uint32_t>());
  (void)FormatReading(input.ConsumeFloatingPoint<double>(), input.ConsumeIntegralInRange(1, 17));
  (void)FormatFixed1(input.ConsumeFloatingPoint<double>());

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
