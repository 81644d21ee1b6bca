/*
 * Validates what the operator entered for the access point, the station, the static IP, the web
 * key, the location and the Modbus port, and builds the texts of the confirmation boxes. Each
 * Check function returns a Checked value with the entries to keep and an optional RuleFailure
 * holding the box text, caption and kind. The wireless, static IP, web key and location checks
 * fill the value even on failure, so what was typed is not lost. ParseDottedQuad turns address
 * fields into bytes, and the confirm functions format already checked entries.
 */
#include "core/setup_rules.h"

#include "core/text.h"

#include <algorithm>
#include <limits>

namespace quillon {

namespace {

// These texts are shown word for word in the message boxes.
constexpr std::string_view kSsidKeyErrorText = "SSID must less then 31 chars.\n"
                                               "Key must around chars  8~14.\n"
                                               "If Open type selected, Key can be ignore.";
constexpr std::string_view kStaticIpErrorText = "IP, Mask, Gateway input error.\n";
constexpr std::string_view kWebKeyErrorText = "WEB Key must be 5 chars.";
constexpr std::string_view kLocationErrorText = "Location string must less then 31 chars.";
constexpr std::string_view kPortUsedText = "Port already used!";
constexpr std::string_view kPortRangeText = "Port number over range!";
constexpr std::string_view kTimeoutRangeText =
    "Timeout range must in 1 ~ 65000 Sec! Recommend 30 Sec.";
constexpr std::string_view kPortInputCaption = "Modbus port input Error";
constexpr std::string_view kPortRangeCaption = "Modbus port range Error";
constexpr std::string_view kTimeoutCaption = "Modbus Idle Timeout input Error";

RuleFailure ErrorBox(std::string_view text) {
  // Error boxes share kErrorCaption; PlainBox takes its caption from the caller and is used by the
  // Modbus checks.
  return {std::string(text), std::string(kErrorCaption), BoxKind::Error};
}
RuleFailure PlainBox(std::string_view text, std::string_view caption) {
  return {std::string(text), std::string(caption), BoxKind::Plain};
}

bool IsValidSsid(std::string_view ssid) {
  // An empty SSID fails; lengths are counted in bytes, not characters.
  return !ssid.empty() && ssid.size() <= kMaxSsidBytes;
}
bool IsValidKey(std::string_view key) {
  return key.size() >= kMinKeyBytes && key.size() <= kMaxKeyBytes;
}

// The SSID and key rules shared by the AP and the station. The kept texts change only when their
// field holds text; validity always comes from the field itself.
Checked<WirelessEntries> CheckWireless(const WirelessEntries& kept, std::string_view ssidField,
                                       std::string_view keyField, std::uint8_t keyType) {
  // Starts from the kept entries so that an empty field leaves the earlier text in place.
  Checked<WirelessEntries> result{kept, std::nullopt};
  if (!ssidField.empty())
    result.value.ssid = std::string(ssidField);
  if (!keyField.empty())
    result.value.key = std::string(keyField);
  result.value.keyType = keyType;
  // An open key type accepts any key, even none. The test reads keyField, not the kept key, so an
  // empty key field fails for the other types even when a key is kept.
  const bool keyAccepted = keyType == kKeyTypeOpen || IsValidKey(keyField);
  if (!IsValidSsid(ssidField) || !keyAccepted)
    result.failure = ErrorBox(kSsidKeyErrorText);
  return result;
}

// An integer as the operator's number fields take it: a 32-bit value, else the conversion error.
std::optional<std::int64_t> ParseFieldInteger(std::string_view text) {
  // Example: "70000" passes here and is refused later by the port range check.
  const auto value = ParseInteger(text);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return value;
}

std::string_view KeyTypeWord(std::uint8_t keyType) {
  switch (keyType) {
  case kKeyTypeOpen:
    return "OPEN";
  case kKeyTypeWep:
    return "WEP";
  default:
    // Every key type other than open and WEP reads as WPA/WPA2.
    return "WPA/WPA2";
  }
}

std::string WirelessConfirmText(std::string_view heading, const WirelessEntries& entries) {
  std::string text(heading);
  text += "\nSSID: " + entries.ssid + "\n";
  // Shows the number beside its word, for example "Type: [n] WEP".
  text += "Type: [" + std::to_string(entries.keyType) + "] ";
  text += KeyTypeWord(entries.keyType);
  text += "\nKEY: " + entries.key;
  return text;
}

} // namespace

// ---- dotted addresses ---------------------------------------------------------------------

std::optional<IPv4Bytes> ParseDottedQuad(std::string_view text) {
  // Exactly three dots are required before parsing, so "1.2.3" and "1.2.3.4.5" fail and at most
  // four fields are ever closed into octets.
  if (std::count(text.begin(), text.end(), '.') != 3)
    return std::nullopt;
  IPv4Bytes octets{};
  std::size_t closed = 0;
  std::size_t fieldDigits = 0;
  unsigned fieldValue = 0;
  auto closeField = [&]() {
    // An empty field, as in "1..2.3", or one above 255 fails.
    if (fieldDigits == 0 || fieldValue > 255)
      return false;
    octets[closed++] = static_cast<std::uint8_t>(fieldValue);
    fieldDigits = 0;
    fieldValue = 0;
    return true;
  };
  for (char c : text) {
    if (c == '.') {
      if (!closeField())
        return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      // Leading zeros are accepted, so "010" reads as 10; spaces and signs fail below.
      ++fieldDigits;
      // Once above 255 the field fails anyway; stop growing so the value cannot overflow.
      if (fieldValue <= 255)
        fieldValue = fieldValue * 10 + static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
  }
  // Closes the fourth field; a trailing dot leaves it empty, so "1.2.3." fails.
  if (!closeField())
    return std::nullopt;
  return octets;
}

bool IsDottedQuad(std::string_view text) {
  return ParseDottedQuad(text).has_value();
}

std::string DottedQuadText(const IPv4Bytes& address) {
  // Prints the octets in stored order, unlike DeviceAddressText.
  return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
         std::to_string(address[2]) + "." + std::to_string(address[3]);
}

// ---- validation ---------------------------------------------------------------------------

Checked<WirelessEntries> CheckApSettings(const WirelessEntries& kept, std::string_view ssidField,
                                         std::string_view keyField, bool openSelected) {
  // The access point offers only open or WPA.
  return CheckWireless(kept, ssidField, keyField, openSelected ? kKeyTypeOpen : kKeyTypeWpa);
}

Checked<WirelessEntries> CheckStationSettings(const WirelessEntries& kept,
                                              std::string_view ssidField, std::string_view keyField,
                                              std::uint8_t keyType) {
  // Any key type other than open or WEP is treated as WPA before checking.
  if (keyType != kKeyTypeOpen && keyType != kKeyTypeWep)
    keyType = kKeyTypeWpa;
  return CheckWireless(kept, ssidField, keyField, keyType);
}

Checked<StaticIpEntries> CheckStaticIp(const StaticIpEntries& kept, std::string_view ipField,
                                       std::string_view maskField, std::string_view gatewayField) {
  Checked<StaticIpEntries> result{kept, std::nullopt};
  StaticIpEntries& e = result.value;
  // Each step binds one field to its text and bytes in the result, so the loop updates both.
  const struct {
    std::string_view field;
    std::string& text;
    IPv4Bytes& bytes;
  } steps[] = {{ipField, e.ipText, e.ip},
               {maskField, e.maskText, e.mask},
               {gatewayField, e.gatewayText, e.gateway}};
  for (const auto& step : steps) {
    // The text is stored before parsing, so on failure the value holds the failing field's text,
    // the fields before it are updated and the ones after it keep their kept values.
    step.text = std::string(step.field);
    const auto octets = ParseDottedQuad(step.field);
    if (!octets) {
      result.failure = ErrorBox(kStaticIpErrorText);
      return result;
    }
    step.bytes = *octets;
  }
  return result;
}

Checked<std::string> CheckWebKey(std::string_view keptKey, std::string_view keyField) {
  // An empty field falls back to the kept key yet still fails; only a field of 1 to
  // kMaxWebKeyBytes bytes passes.
  Checked<std::string> result{std::string(keyField.empty() ? keptKey : keyField), std::nullopt};
  if (keyField.empty() || keyField.size() > kMaxWebKeyBytes) {
    result.failure = ErrorBox(kWebKeyErrorText);
  }
  return result;
}

Checked<std::string> CheckLocation(std::string_view locationField) {
  Checked<std::string> result{std::string(locationField), std::nullopt};
  // An empty location or one longer than kMaxLocationBytes fails.
  if (locationField.empty() || locationField.size() > kMaxLocationBytes) {
    result.failure = ErrorBox(kLocationErrorText);
  }
  return result;
}

Checked<ModbusSettings> CheckModbusSettings(std::string_view portField,
                                            std::string_view timeoutField) {
  // On any failure the value stays default-initialised.
  Checked<ModbusSettings> result;
  const auto port = ParseFieldInteger(portField);
  if (!port) {
    result.failure = PlainBox(IntegerConversionError(portField), kPortInputCaption);
    return result;
  }
  // The command and web page ports are refused before the range test.
  if (*port == kCommandPort || *port == kWebPagePort) {
    result.failure = PlainBox(kPortUsedText, kPortInputCaption);
    return result;
  }
  if (*port < 1 || *port > 65535) {
    result.failure = PlainBox(kPortRangeText, kPortRangeCaption);
    return result;
  }
  const auto timeout = ParseFieldInteger(timeoutField);
  if (!timeout) {
    result.failure = PlainBox(IntegerConversionError(timeoutField), kTimeoutCaption);
    return result;
  }
  // The idle timeout must be from 1 to kMaxIdleTimeout seconds.
  if (*timeout < 1 || *timeout > kMaxIdleTimeout) {
    result.failure = PlainBox(kTimeoutRangeText, kTimeoutCaption);
    return result;
  }
  // The port checks above keep it within 1 to 65535, so its cast cannot truncate.
  result.value = {static_cast<std::uint16_t>(*port), static_cast<std::uint16_t>(*timeout)};
  return result;
}

// ---- confirmation boxes -------------------------------------------------------------------

std::string ApConfirmText(const WirelessEntries& ap) {
  return WirelessConfirmText("Modify AP SSID, execute?", ap);
}

std::string StationConfirmText(const WirelessEntries& station) {
  return WirelessConfirmText("Modify STA SSID, execute?", station);
}

std::string StaticIpConfirmText(const StaticIpEntries& entries) {
  return "Modify Station Static IP, Mask, Gateway, execute?\nIP: " + entries.ipText +
         "\nMask: " + entries.maskText + "\nGateway: " + entries.gatewayText;
}

std::string WebKeyConfirmText(std::string_view webKey) {
  return "Modify WEB Key, execute?\nWEB Key: " + std::string(webKey) + ".\n";
}

std::string LocationConfirmText(std::string_view location) {
  return "Modify Location string, execute?\nLocation: " + std::string(location) + ".\n";
}

std::string ModbusConfirmText(const ModbusSettings& settings) {
  return "Modify Modbus Port & Idle Timeout, execute?\nPort: " + std::to_string(settings.port) +
         ", Idle Timeout: " + std::to_string(settings.idleTimeout) + ".";
}

std::string WifiModeConfirmText(bool apMode) {
  // The text warns that the device reboots as soon as the mode changes.
  return std::string("Modify Wi-Fi Mode, execute?\nWi-Fi Mode: ") +
         (apMode ? "AP Mode" : "Station Mode") + ".\nDevice will Reboot immediately!";
}

} // namespace quillon
