#include "info_values.h"

#include "json_text.h"

#include "core/log_memory.h"
#include "core/logger_rules.h"
#include "core/replies.h"
#include "core/text.h"

#include <optional>
#include <vector>

namespace quillon::cli {

namespace {

// One fact: its name in both forms, its value, and whether JSON takes it as a number.
struct InfoField {
  const char* name;
  const char* key;
  std::optional<std::string> value; // nothing: not known (JSON null)
  bool number = false;
};

std::optional<std::string> ModelCode(const DeviceIdentity& id) {
  if (!IsKnownLogger(id.modelCode, id.deviceType))
    return std::nullopt;
  return id.deviceType == 1 ? "QN-20S-TH" : "QN-22S-THL";
}

// The logger's own clock, which carries no UTC offset: "2026-12-17T06:32:49". Nothing when it
// did not tell its time or told no real one.
std::optional<std::string> ClockIso(const LiveReadings& r) {
  if (!r.clock)
    return std::nullopt;
  const DeviceClockBcd& c = *r.clock;
  const auto date = DateOfBcd(std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2]);
  const auto time = TimeOfBcd(std::uint32_t(c[3]) << 16 | std::uint32_t(c[4]) << 8 | c[5]);
  if (!date || !time)
    return std::nullopt;
  return "20" + HexByte(c[0]) + "-" + HexByte(c[1]) + "-" + HexByte(c[2]) + "T" + HexByte(c[3]) +
         ":" + HexByte(c[4]) + ":" + HexByte(c[5]);
}

std::string Reading(double value) {
  return std::string(FormatFloatFixed1(float(value)).view());
}

std::vector<InfoField> Fields(const InfoFacts& f) {
  const DeviceIdentity& id = f.identity;
  const LiveReadings& r = f.readings;
  std::vector<InfoField> fields = {
      {"address", "address", f.address},
      {"model", "model", ModelCode(id)},
      {"device type", "device_type", std::to_string(f.deviceType), true},
      // The two bytes as the logger numbers its firmware, in hexadecimal digits.
      {"firmware", "firmware", HexByte(id.firmwareMajor) + "." + HexByte(id.firmwareMinor)},
      {"mac", "mac", FormatMac(id.mac)},
      {"location", "location", f.location},
      {"clock", "clock", ClockIso(r)},
      {"log", "log", std::string(f.logRunning == 1 ? "recording" : "stopped")},
      {"temperature C", "temperature_c", Reading(r.temperatureC), true},
      {"temperature F", "temperature_f", Reading(r.temperatureF), true},
      {"humidity", "humidity", Reading(r.humidity), true},
      {"dew point", "dew_point", Reading(r.dewPoint), true},
  };
  if (f.deviceType == kDeviceTypeWithLight)
    fields.push_back({"lux", "lux", Reading(r.illuminance), true});
  return fields;
}

} // namespace

std::string InfoText(const InfoFacts& facts) {
  std::string text;
  for (const InfoField& field : Fields(facts))
    text += std::string(field.name) + ": " + field.value.value_or("") + "\n";
  return text;
}

std::string InfoJson(const InfoFacts& facts) {
  JsonFields json;
  for (const InfoField& field : Fields(facts)) {
    if (!field.value)
      json.Raw(field.key, "null");
    else if (field.number)
      json.Raw(field.key, *field.value);
    else
      json.Text(field.key, *field.value);
  }
  return json.Close() + "\n";
}

} // namespace quillon::cli
