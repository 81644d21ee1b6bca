/*
 * Tests the setup-screen rules that check operator input before a settings change, and the texts
 * that ask the operator to confirm it. The Check functions return the entries they took in value
 * and, on a bad entry, a RuleFailure with the message box to show. Empty SSID, key and web key
 * inputs fall back to the stored entries. The static IP check is built on the dotted-address
 * parser and stops at the first bad field.
 */
#include "core/setup_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

// The one failure box shared by the AP and station checks, whichever field is wrong; it is
// compared whole, so message, title and kind must all match.
const RuleFailure kSsidKeyBox{"SSID must less then 31 chars.\n"
                              "Key must around chars  8~14.\n"
                              "If Open type selected, Key can be ignore.",
                              "Error found!", BoxKind::Error};

// Builds an input of exactly n bytes, so each case only needs to state a length.
std::string Bytes(std::size_t n) {
  return std::string(n, 'k');
}

TEST(DottedQuad, AcceptsOnlyFourDecimalFieldsUpTo255) {
  struct Case {
    std::string_view text;
    bool passes;
  };
  // A valid address has exactly four fields, each made of one or more decimal digits with a value
  // of at most 255; empty fields, spaces, signs, letters and a twenty-digit field all fail.
  const Case cases[] = {
      {"1.2.3.4", true},    {"255.255.255.0", true},
      {"0.0.0.0", true},    {"192.168.001.050", true},
      {"1.2.3.", false},    {".1.2.3", false},
      {"1.2.3.256", false}, {"1.2.3.4.5", false},
      {"192.168.1", false}, {"192.168.1.1.", false},
      {"1..2.3", false},    {"1.2.3.a", false},
      {" 1.2.3.4", false},  {"1.2.3.-4", false},
      {"", false},          {"1.2.3.99999999999999999999", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsDottedQuad(c.text), c.passes) << c.text;
}

TEST(DottedQuad, ConvertsFirstOctetFirstInDecimal) {
  EXPECT_EQ(ParseDottedQuad("192.168.1.50"), (IPv4Bytes{0xC0, 0xA8, 0x01, 0x32}));
  EXPECT_EQ(ParseDottedQuad("255.255.255.0"), (IPv4Bytes{0xFF, 0xFF, 0xFF, 0x00}));
  // Leading zeros stay decimal: what the operator sees is what the logger gets.
  EXPECT_EQ(ParseDottedQuad("010.008.09.1"), (IPv4Bytes{10, 8, 9, 1}));
  EXPECT_EQ(ParseDottedQuad("1.2.3"), std::nullopt);
  // The reverse conversion prints each octet in plain decimal, so zero is a single 0.
  EXPECT_EQ(DottedQuadText({192, 168, 1, 50}), "192.168.1.50");
  EXPECT_EQ(DottedQuadText({0, 0, 0, 0}), "0.0.0.0");
}

TEST(ApRules, LengthBoundaries) {
  struct Case {
    std::size_t ssid;
    std::size_t key;
    bool open;
    bool passes;
  };
  // In every mode the SSID must be 1 to 31 bytes. The key must be 8 to 16 bytes unless the open
  // type is chosen, in which case any key length passes, even 0 or 40.
  const Case cases[] = {
      {31, 8, false, true},  {32, 8, false, false}, {1, 8, false, true},   {0, 8, false, false},
      {0, 0, true, false},   {10, 7, false, false}, {10, 16, false, true}, {10, 17, false, false},
      {10, 14, false, true}, {10, 0, true, true},   {10, 40, true, true},  {32, 0, true, false},
  };
  for (const auto& c : cases) {
    const auto r = CheckApSettings({}, Bytes(c.ssid), Bytes(c.key), c.open);
    EXPECT_EQ(r.ok(), c.passes) << c.ssid << "/" << c.key << "/" << c.open;
    if (!c.passes) {
      EXPECT_EQ(r.failure, kSsidKeyBox);
    }
    // The key type follows the open flag whether or not the check passes: 0 for open, 2 otherwise.
    EXPECT_EQ(r.value.keyType, c.open ? 0 : 2);
  }
}

TEST(ApRules, EmptyFieldsKeepTheLastTexts) {
  const WirelessEntries kept{"OldAp", "oldkey12", 2};
  // The empty key input keeps the stored oldkey12, the new SSID replaces OldAp, and choosing open
  // sets the type to 0.
  const auto r = CheckApSettings(kept, "NewAp", "", true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value, (WirelessEntries{"NewAp", "oldkey12", 0}));
  // The confirmation shows the kept key, even with the open type.
  EXPECT_EQ(ApConfirmText(r.value), "Modify AP SSID, execute?\nSSID: NewAp\n"
                                    "Type: [0] OPEN\nKEY: oldkey12");
  // A failing field is still taken.
  const auto failed = CheckApSettings(kept, "", "short", false);
  // The empty SSID falls back to OldAp, and the five-byte key replaces the stored one but is below
  // the 8-byte minimum. The type stays 2 because open was not chosen.
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.value, (WirelessEntries{"OldAp", "short", 2}));
}

TEST(StationRules, KeyTypesAndWepKeys) {
  struct Case {
    std::uint8_t chosen;
    std::size_t key;
    bool passes;
    std::uint8_t keyType;
  };
  // Choice 0 is open and needs no key, and 1 and 2 both need a key of 8 to 16 bytes. Any other
  // choice, such as 9, is stored as type 2.
  const Case cases[] = {
      {0, 0, true, 0},  {1, 7, false, 1}, {1, 8, true, 1}, {1, 17, false, 1},
      {2, 16, true, 2}, {2, 7, false, 2}, {9, 8, true, 2},
  };
  for (const auto& c : cases) {
    const auto r = CheckStationSettings({}, "LabHub7", Bytes(c.key), c.chosen);
    EXPECT_EQ(r.ok(), c.passes) << int(c.chosen) << "/" << c.key;
    EXPECT_EQ(r.value.keyType, c.keyType);
  }
  // An empty SSID with nothing stored fails with the shared box, even for the open type.
  EXPECT_EQ(CheckStationSettings({}, "", "", 0).failure, kSsidKeyBox);
  EXPECT_EQ(StationConfirmText({"LabHub7", "secret12", 1}),
            "Modify STA SSID, execute?\nSSID: LabHub7\nType: [1] WEP\n"
            "KEY: secret12");
  EXPECT_EQ(StationConfirmText({"LabHub7", "secret12", 2}),
            "Modify STA SSID, execute?\nSSID: LabHub7\nType: [2] WPA/WPA2\n"
            "KEY: secret12");
}

TEST(StaticIpRules, ConvertsAllThreeAddresses) {
  const auto r = CheckStaticIp({}, "192.168.1.50", "255.255.255.0", "192.168.1.1");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.ip, (IPv4Bytes{192, 168, 1, 50}));
  EXPECT_EQ(r.value.mask, (IPv4Bytes{255, 255, 255, 0}));
  EXPECT_EQ(r.value.gateway, (IPv4Bytes{192, 168, 1, 1}));
  EXPECT_EQ(StaticIpConfirmText(r.value),
            "Modify Station Static IP, Mask, Gateway, execute?\nIP: 192.168.1.50\n"
            "Mask: 255.255.255.0\nGateway: 192.168.1.1");
}

TEST(StaticIpRules, StopsAtTheFirstBadAddress) {
  StaticIpEntries kept;
  kept.gatewayText = "10.0.0.1";
  kept.gateway = {10, 0, 0, 1};
  // The fields are checked in the order IP, mask, gateway, and the three-field mask is the first
  // failure, so the IP is already converted while the mask bytes stay at their default.
  const auto r = CheckStaticIp(kept, "192.168.1.50", "255.255.255", "192.168.1.1");
  EXPECT_EQ(r.failure,
            (RuleFailure{"IP, Mask, Gateway input error.\n", "Error found!", BoxKind::Error}));
  EXPECT_EQ(r.value.ip, (IPv4Bytes{192, 168, 1, 50}));
  EXPECT_EQ(r.value.maskText, "255.255.255"); // taken before the check
  EXPECT_EQ(r.value.mask, (IPv4Bytes{}));
  EXPECT_EQ(r.value.gatewayText, "10.0.0.1"); // never reached
  EXPECT_EQ(r.value.gateway, (IPv4Bytes{10, 0, 0, 1}));
}

TEST(WebKeyRules, OneToFiveBytes) {
  const RuleFailure box{"WEB Key must be 5 chars.", "Error found!", BoxKind::Error};
  for (std::size_t n : {1, 5})
    EXPECT_TRUE(CheckWebKey("", Bytes(n)).ok()) << n;
  // The web key must be 1 to 5 bytes, so a sixth byte fails.
  EXPECT_EQ(CheckWebKey("", Bytes(6)).failure, box);
  // An empty entry fails but leaves the stored key abc as the value, while a valid entry replaces
  // it.
  const auto empty = CheckWebKey("abc", "");
  EXPECT_EQ(empty.failure, box);
  EXPECT_EQ(empty.value, "abc");
  EXPECT_EQ(CheckWebKey("abc", "xyz12").value, "xyz12");
  EXPECT_EQ(WebKeyConfirmText("xyz12"), "Modify WEB Key, execute?\nWEB Key: xyz12.\n");
}

TEST(LocationRules, OneTo31Bytes) {
  const RuleFailure box{"Location string must less then 31 chars.", "Error found!", BoxKind::Error};
  // Location text must be 1 to 31 bytes; an empty text and one of 32 bytes fail with the same box.
  EXPECT_TRUE(CheckLocation(Bytes(31)).ok());
  EXPECT_TRUE(CheckLocation("Lab 3").ok());
  EXPECT_EQ(CheckLocation(Bytes(32)).failure, box);
  EXPECT_EQ(CheckLocation("").failure, box);
  EXPECT_EQ(LocationConfirmText("Lab 3"), "Modify Location string, execute?\nLocation: Lab 3.\n");
}

TEST(ModbusRules, PortThenTimeout) {
  const std::string portInput = "Modbus port input Error";
  const std::string timeoutInput = "Modbus Idle Timeout input Error";
  const std::string timeoutRange = "Timeout range must in 1 ~ 65000 Sec! Recommend 30 Sec.";
  struct Case {
    std::string_view port;
    std::string_view timeout;
    std::optional<RuleFailure> failure;
  };
  // The port is checked before the timeout, so when both are bad only the port is reported. The
  // port must parse as an integer in 1 to 65535, and 80 and 13577 are refused as already used.
  // Text that does not parse, including 99999999999, is quoted back as not an integer. The timeout
  // must be 1 to 65000.
  const Case cases[] = {
      {"502", "30", std::nullopt},
      {"1", "1", std::nullopt},
      {"65535", "65000", std::nullopt},
      {"13577", "30", RuleFailure{"Port already used!", portInput, BoxKind::Plain}},
      {"80", "30", RuleFailure{"Port already used!", portInput, BoxKind::Plain}},
      {"0", "30",
       RuleFailure{"Port number over range!", "Modbus port range Error", BoxKind::Plain}},
      {"65536", "30",
       RuleFailure{"Port number over range!", "Modbus port range Error", BoxKind::Plain}},
      {"abc", "30", RuleFailure{"'abc' is not a valid integer value", portInput, BoxKind::Plain}},
      {"", "30", RuleFailure{"'' is not a valid integer value", portInput, BoxKind::Plain}},
      {"99999999999", "30",
       RuleFailure{"'99999999999' is not a valid integer value", portInput, BoxKind::Plain}},
      {"abc", "xyz", RuleFailure{"'abc' is not a valid integer value", portInput, BoxKind::Plain}},
      {"502", "xyz",
       RuleFailure{"'xyz' is not a valid integer value", timeoutInput, BoxKind::Plain}},
      {"502", "0", RuleFailure{timeoutRange, timeoutInput, BoxKind::Plain}},
      {"502", "65001", RuleFailure{timeoutRange, timeoutInput, BoxKind::Plain}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckModbusSettings(c.port, c.timeout).failure, c.failure)
        << c.port << "/" << c.timeout;
  }
  EXPECT_EQ(CheckModbusSettings("65535", "65000").value, (ModbusSettings{65535, 65000}));
  EXPECT_EQ(ModbusConfirmText({502, 30}),
            "Modify Modbus Port & Idle Timeout, execute?\nPort: 502, Idle Timeout: 30.");
}

// True picks AP mode and false picks Station mode; both texts warn of an immediate reboot.
TEST(SetupTexts, WifiModeConfirmation) {
  EXPECT_EQ(WifiModeConfirmText(true), "Modify Wi-Fi Mode, execute?\nWi-Fi Mode: AP Mode.\n"
                                       "Device will Reboot immediately!");
  EXPECT_EQ(WifiModeConfirmText(false), "Modify Wi-Fi Mode, execute?\nWi-Fi Mode: Station Mode.\n"
                                        "Device will Reboot immediately!");
}

} // namespace
} // namespace quillon
