#pragma once
// Entry rules of the setup window and the texts of its message boxes. Every text field here holds
// single-byte device text, so a length is a byte count. The rules return the exact box the window
// shows when they fail; the window shows it and sends nothing.

#include "box_kind.h"
#include "records.h"
#include "wire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

struct RuleFailure {
  std::string text;
  std::string caption;
  BoxKind kind = BoxKind::Error;
  friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

// The outcome of a rule: `value` holds what the window keeps (updated entries or the validated
// value) and `failure` the first rule that failed.
template <typename T> struct Checked {
  T value{};
  std::optional<RuleFailure> failure;
  bool ok() const { return !failure; }
};

// ---- dotted addresses ---------------------------------------------------------------------

// Exactly three dots and four decimal fields of 0..255, none empty: "1.2.3.4", "255.255.255.0".
bool IsDottedQuad(std::string_view text);
// The four octets of a text that passes IsDottedQuad, first octet first; each field is decimal,
// so "010" is ten.
std::optional<IPv4Bytes> ParseDottedQuad(std::string_view text);
// "192.168.1.50": four octets in decimal without leading zeros.
std::string DottedQuadText(const IPv4Bytes& address);

// ---- validation ---------------------------------------------------------------------------

inline constexpr std::size_t kMaxSsidBytes = 31;
inline constexpr std::size_t kMinKeyBytes = 8;
inline constexpr std::size_t kMaxKeyBytes = 16;
inline constexpr std::size_t kMaxLocationBytes = 31;
inline constexpr std::int64_t kCommandPort = 13577;
inline constexpr std::int64_t kWebPagePort = 80;
inline constexpr std::int64_t kMaxIdleTimeout = 65000;

inline constexpr std::uint8_t kKeyTypeOpen = 0;
inline constexpr std::uint8_t kKeyTypeWep = 1;
inline constexpr std::uint8_t kKeyTypeWpa = 2;

// What the window keeps of the AP or station fields between clicks. An empty field leaves the
// kept text as it was.
struct WirelessEntries {
  std::string ssid;
  std::string key;
  std::uint8_t keyType = kKeyTypeOpen;
  friend bool operator==(const WirelessEntries&, const WirelessEntries&) = default;
};

// AP: open or WPA/WPA2 (type 2). Valid when the SSID is 1..31 bytes and, unless open, the key is
// 8..16 bytes.
Checked<WirelessEntries> CheckApSettings(const WirelessEntries& kept, std::string_view ssidField,
                                         std::string_view keyField, bool openSelected);
// Station: key type 0 open, 1 WEP, any other value WPA/WPA2 (2); WEP keys follow the same rule.
Checked<WirelessEntries> CheckStationSettings(const WirelessEntries& kept,
                                              std::string_view ssidField, std::string_view keyField,
                                              std::uint8_t keyType);

struct StaticIpEntries {
  std::string ipText;
  std::string maskText;
  std::string gatewayText;
  IPv4Bytes ip{};
  IPv4Bytes mask{};
  IPv4Bytes gateway{};
  friend bool operator==(const StaticIpEntries&, const StaticIpEntries&) = default;
};

// IP, then mask, then gateway: each text is kept before it is checked and converted once it
// passes, so a failure leaves the fields after it as they were.
Checked<StaticIpEntries> CheckStaticIp(const StaticIpEntries& kept, std::string_view ipField,
                                       std::string_view maskField, std::string_view gatewayField);

// The web key the window keeps (the field when not empty); valid when 1..5 bytes.
Checked<std::string> CheckWebKey(std::string_view keptKey, std::string_view keyField);

// The location text; valid when 1..31 bytes.
Checked<std::string> CheckLocation(std::string_view locationField);

struct ModbusSettings {
  std::uint16_t port = 502;
  std::uint16_t idleTimeout = 120;
  friend bool operator==(const ModbusSettings&, const ModbusSettings&) = default;
};

// Port: an integer, neither 13577 nor 80, in 1..65535; then timeout: an integer in 1..65000.
// A text that does not convert fails with the integer conversion error's own message.
Checked<ModbusSettings> CheckModbusSettings(std::string_view portField,
                                            std::string_view timeoutField);

// ---- confirmation and information boxes ---------------------------------------------------

inline constexpr std::string_view kErrorCaption = "Error found!";
inline constexpr std::string_view kConfirmCaption = "Confirm";
inline constexpr std::string_view kInformationCaption = "Information";

std::string ApConfirmText(const WirelessEntries& ap);
std::string StationConfirmText(const WirelessEntries& station);
std::string StaticIpConfirmText(const StaticIpEntries& entries);
std::string WebKeyConfirmText(std::string_view webKey);
std::string LocationConfirmText(std::string_view location);
std::string ModbusConfirmText(const ModbusSettings& settings);
std::string WifiModeConfirmText(bool apMode);

inline constexpr std::string_view kDeleteStaticIpConfirmText =
    "Delete Station Static IP config, execute?\n";
inline constexpr std::string_view kFirmwareConfirmText = "F/W Update, execute?";
inline constexpr std::string_view kResetConfirmText =
    "Reset to default setting, execute?\nDevice will Reboot immediately!";
inline constexpr std::string_view kRebootConfirmText = "Reboot device, execute?";

inline constexpr std::string_view kApWrittenText =
    "AP SSID write complete,\nManual Reboot to take effect!";
inline constexpr std::string_view kStationWrittenText =
    "STA SSID write complete,\nManual Reboot to take effect!";
inline constexpr std::string_view kStaticIpWrittenText =
    "Station Static IP write complete,\nManual Reboot to take effect!";
inline constexpr std::string_view kStaticIpDeletedText =
    "Station Static IP delete complete,\nManual Reboot to take effect!";
inline constexpr std::string_view kWebKeyWrittenText =
    "WEB Key write complete,\nTake effect immediately.";
inline constexpr std::string_view kLocationWrittenText =
    "Location string write complete,\nManual Reboot to take effect!";
inline constexpr std::string_view kModbusWrittenText =
    "Modify Modbus Port, Timeout write complete,\nManual Reboot to take effect!";
inline constexpr std::string_view kWifiModeWrittenText =
    "Wi-Fi Mode write complete,\nReboot complete.";
inline constexpr std::string_view kResetDoneText = "Reset default complete,\nReboot complete.";
inline constexpr std::string_view kRebootDoneText = "Reboot complete.";

} // namespace quillon
