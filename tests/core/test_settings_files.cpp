/*
 * Checks that each settings-file builder returns the expected file name and exact bytes: fixed
 * binary layouts for the static address, Modbus and key-type files, and the typed bytes for the
 * text files.
 */
#include "core/settings_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SettingsFiles, FixedLayouts) {
  const SettingsFile ip = StaticIpFile({192, 168, 1, 50}, {255, 255, 255, 0}, {192, 168, 1, 1});
  EXPECT_EQ(ip.name, "/local/sta_ip.cfg");
  EXPECT_EQ(ip.bytes,
            (Bytes{0xC0, 0xA8, 0x01, 0x32, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x01}));

  // Port then timeout, each as two bytes high byte first (502 is 0x01F6, 30 is 0x001E), then six
  // zero bytes.
  const SettingsFile modbus = ModbusFile(502, 30);
  EXPECT_EQ(modbus.name, "/local/mbport.cfg");
  EXPECT_EQ(modbus.bytes, (Bytes{0x01, 0xF6, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // The largest port and a timeout of 65000 (0xFDE8) keep the same ten-byte layout.
  EXPECT_EQ(ModbusFile(65535, 65000).bytes,
            (Bytes{0xFF, 0xFF, 0xFD, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));

  for (std::uint8_t type : {0, 1, 2}) {
    const SettingsFile keyType = StationKeyTypeFile(type);
    EXPECT_EQ(keyType.name, "/local/sta_keyT.cfg");
    EXPECT_EQ(keyType.bytes, Bytes{type});
  }
}

TEST(SettingsFiles, TextFilesHoldTheBytesAsTyped) {
  struct Case {
    SettingsFile file;
    std::string_view name;
    Bytes bytes;
  };
  const Case cases[] = {
      {ApSsidFile("QLN-300-AP"),
       "/local/ap_ssid.cfg",
       {'Q', 'L', 'N', '-', '3', '0', '0', '-', 'A', 'P'}},
      {ApKeyFile("key12345"), "/local/ap_key.cfg", {'k', 'e', 'y', '1', '2', '3', '4', '5'}},
      {StationSsidFile("LabHub7"), "/local/sta_ssid.cfg", {'L', 'a', 'b', 'H', 'u', 'b', '7'}},
      {StationKeyFile("wep-key1"), "/local/sta_key.cfg", {'w', 'e', 'p', '-', 'k', 'e', 'y', '1'}},
      // Single-byte text: the degree sign of ISO 8859-1 stays one byte, no terminator follows.
      {LocationFile("Lab \xB0"
                    "C"),
       "/local/locate.cfg",
       {'L', 'a', 'b', ' ', 0xB0, 'C'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.file.name, c.name);
    EXPECT_EQ(c.file.bytes, c.bytes) << c.name;
  }
}

} // namespace
} // namespace quillon
