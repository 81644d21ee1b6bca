/*
 * Tests the settings writer and maintenance commands against a simulated logger. Each setting is
 * written either as a file (header frame, then stream) or as a single command frame, with a
 * Del_File frame where a setting is cleared. Tests compare the wire, the waits between steps, the
 * logger's stored state and the trace, which names each setting but never shows a key. A failed
 * host check must stop every command before anything is sent.
 */
#include "setup_fixture.h"

namespace quillon::testing {
namespace {

using SettingsWriterTest = SetupFlowTest;

// Reads the name from a Del_File frame: byte 16 is its length and the name starts at byte 17.
// at(16) throws on a frame of 16 bytes or fewer.
std::vector<std::uint8_t> DelFileName(const Seen& frame) {
  const std::size_t n = frame.bytes.at(16);
  return {frame.bytes.begin() + 17, frame.bytes.begin() + 17 + static_cast<std::ptrdiff_t>(n)};
}

TEST_F(SettingsWriterTest, ApWithKeyWritesKeyThenSsid) {
  // The key and the SSID are both 10 bytes here, so each header carries length 10 and that text's
  // byte sum.
  ASSERT_TRUE(flows.settings.WriteApSettings({"Quillon-AP", "secret-key", kKeyTypeWpa}).ok());
  const std::vector<Seen> expected = {
      {Seen::Kind::Frame, FileHeader("/local/ap_key.cfg", 10, SumOf("secret-key"))},
      {Seen::Kind::Stream, Text("secret-key")},
      {Seen::Kind::Frame, FileHeader("/local/ap_ssid.cfg", 10, SumOf("Quillon-AP"))},
      {Seen::Kind::Stream, Text("Quillon-AP")}};
  EXPECT_EQ(Wire(), expected);
  // Waits of 1500 ms after each stream and 200 ms between the two files.
  EXPECT_EQ(Waits(), (std::vector<int>{1500, 200, 1500}));
  EXPECT_TRUE(TraceHolds("AP_KEY ="));
  EXPECT_TRUE(TraceHolds("AP_SSID =Quillon-AP"));
  // The trace names the key setting but leaves its value out.
  EXPECT_FALSE(TraceHolds("secret-key"));
}

TEST_F(SettingsWriterTest, OpenApDeletesTheKeyFile) {
  logger->Update([](sim::DeviceState& s) { s.files["/local/ap_key.cfg"] = Text("old-key-1"); });
  // With kKeyTypeOpen the given key is never sent; the old key file is deleted instead.
  ASSERT_TRUE(flows.settings.WriteApSettings({"Open-AP", "ignored!", kKeyTypeOpen}).ok());
  const std::vector<Seen> wire = Wire();
  ASSERT_EQ(wire.size(), 3u);
  EXPECT_EQ(wire[0].bytes[4], cmd::Del_File);
  EXPECT_EQ(DelFileName(wire[0]), Text("/local/ap_key.cfg"));
  EXPECT_EQ(wire[1],
            (Seen{Seen::Kind::Frame, FileHeader("/local/ap_ssid.cfg", 7, SumOf("Open-AP"))}));
  EXPECT_EQ(wire[2], (Seen{Seen::Kind::Stream, Text("Open-AP")}));
  // The delete is followed by a 200 ms wait and the SSID stream by 1500 ms.
  EXPECT_EQ(Waits(), (std::vector<int>{200, 1500}));
  EXPECT_EQ(logger->State().files.count("/local/ap_key.cfg"), 0u);
}

TEST_F(SettingsWriterTest, StationWritesKeyKeyTypeAndSsid) {
  struct Case {
    std::uint8_t type;
    bool keyFileWritten;
  };
  // WEP writes the key file; Open deletes it instead, giving 5 wire entries instead of 6.
  for (const Case c : {Case{kKeyTypeWep, true}, Case{kKeyTypeOpen, false}}) {
    SCOPED_TRACE(int{c.type});
    logger->ClearJournal();
    wait.waits.clear();
    ASSERT_TRUE(flows.settings.WriteStationSettings({"LabHub7", "wep-key-12", c.type}).ok());
    const std::vector<Seen> wire = Wire();
    ASSERT_EQ(wire.size(), c.keyFileWritten ? 6u : 5u);
    std::size_t at = 0;
    if (c.keyFileWritten) {
      EXPECT_EQ(wire[0].bytes, FileHeader("/local/sta_key.cfg", 10, SumOf("wep-key-12")));
      EXPECT_EQ(wire[1].bytes, Text("wep-key-12"));
      at = 2;
    } else {
      EXPECT_EQ(DelFileName(wire[0]), Text("/local/sta_key.cfg"));
      at = 1;
    }
    // The key-type file holds the single type byte, so its length is 1 and its sum equals the type
    // value.
    EXPECT_EQ(wire[at].bytes, FileHeader("/local/sta_keyT.cfg", 1, c.type));
    EXPECT_EQ(wire[at + 1].bytes, std::vector<std::uint8_t>{c.type});
    EXPECT_EQ(wire[at + 2].bytes, FileHeader("/local/sta_ssid.cfg", 7, SumOf("LabHub7")));
    EXPECT_EQ(wire[at + 3].bytes, Text("LabHub7"));
    const std::vector<int> waits = c.keyFileWritten ? std::vector<int>{1500, 200, 1500, 200, 1500}
                                                    : std::vector<int>{200, 1500, 200, 1500};
    EXPECT_EQ(Waits(), waits);
    EXPECT_TRUE(TraceHolds("STA_KTYPE =" + std::to_string(c.type)));
  }
  // Checked after both cases: no trace line ever held the key.
  EXPECT_FALSE(TraceHolds("wep-key-12"));
}

TEST_F(SettingsWriterTest, RefusedKeyFileStopsBeforeTheSsid) {
  // Refusing the first Send_File stops the flow after the key header, before the key type and the
  // SSID.
  logger->SetFaults(Fault([](sim::Faults& f) { f.status = 0x15; }), On(cmd::Send_File, 1));
  const FlowResult result =
      flows.settings.WriteStationSettings({"LabHub7", "wpa-key-1", kKeyTypeWpa});
  EXPECT_EQ(result.end, FlowResult::End::Failed);
  EXPECT_NE(result.message.find("/local/sta_key.cfg"), std::string::npos) << result.message;
  EXPECT_EQ(Wire().size(), 1u);
  EXPECT_FALSE(TraceHolds("STA_KEY ="));
}

TEST_F(SettingsWriterTest, StaticAddressWriteAndDelete) {
  const IPv4Bytes ip{192, 168, 1, 50}, mask{255, 255, 255, 0}, gateway{192, 168, 1, 1};
  ASSERT_TRUE(flows.settings.WriteStaticIpSettings(ip, mask, gateway).ok());
  const std::vector<std::uint8_t> bytes =
      Bytes({0xC0, 0xA8, 0x01, 0x32, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x01});
  std::uint32_t sum = 0;
  for (auto b : bytes)
    sum += b;
  const std::vector<Seen> expected = {{Seen::Kind::Frame, FileHeader("/local/sta_ip.cfg", 12, sum)},
                                      {Seen::Kind::Stream, bytes}};
  EXPECT_EQ(Wire(), expected);
  EXPECT_EQ(StoredFile("/local/sta_ip.cfg"), bytes);

  logger->ClearJournal();
  ASSERT_TRUE(flows.settings.DeleteStaticIpSettings().ok());
  ASSERT_EQ(Wire().size(), 1u);
  EXPECT_EQ(DelFileName(Wire()[0]), Text("/local/sta_ip.cfg"));
  EXPECT_EQ(logger->State().files.count("/local/sta_ip.cfg"), 0u);
}

TEST_F(SettingsWriterTest, ModbusFileThenItsCommand) {
  ASSERT_TRUE(flows.settings.WriteModbusSettings({502, 30}).ok());
  // Port 502 is 0x01F6 and timeout 30 is 0x1E, each written as two big-endian bytes and
  // zero-padded to 10 bytes; the sum is 1 + 246 + 30 = 277.
  const std::vector<std::uint8_t> file = Bytes({0x01, 0xF6, 0x00, 0x1E, 0, 0, 0, 0, 0, 0});
  const std::vector<Seen> expected = {
      {Seen::Kind::Frame, FileHeader("/local/mbport.cfg", 10, 0x01 + 0xF6 + 0x1E)},
      {Seen::Kind::Stream, file},
      {Seen::Kind::Frame, Bytes({0x5A, 0x35, 0x77, 0xA5, 0xDC})}};
  EXPECT_EQ(Wire(), expected);
  // 1500 ms after the file and 300 ms after the command.
  EXPECT_EQ(Waits(), (std::vector<int>{1500, 300}));
  EXPECT_TRUE(TraceHolds("Modbus Port =502, Idle Timeout: 30"));
  EXPECT_EQ(logger->State().modbusIdleTimeout, 30);

  logger->SetFaults(Fault([](sim::Faults& f) { f.status = 0x15; }), On(cmd::Set_Modbus_Cfg));
  const FlowResult refused = flows.settings.WriteModbusSettings({502, 30});
  EXPECT_EQ(refused.end, FlowResult::End::Failed);
  EXPECT_NE(refused.message.find("Set_Modbus_Cfg: refused"), std::string::npos);
}

TEST_F(SettingsWriterTest, LocationFile) {
  ASSERT_TRUE(flows.settings.WriteLocation("Cold room 2").ok());
  EXPECT_EQ(StoredFile("/local/locate.cfg"), Text("Cold room 2"));
  EXPECT_TRUE(TraceHolds("Location =Cold room 2"));
}

TEST_F(SettingsWriterTest, WebKeyGoesOutAndDoesNotLingerInTheFrame) {
  ASSERT_TRUE(flows.settings.WriteWebKey("k3y").ok());
  ASSERT_EQ(Wire().size(), 1u);
  // A 0x32 frame: the length byte 3, then the key's characters.
  EXPECT_EQ(Wire()[0].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x32, 0x03, 'k', '3', 'y'}));
  EXPECT_EQ(logger->State().webKey, "k3y");
  EXPECT_TRUE(TraceHolds("WEB Key ="));
  EXPECT_FALSE(TraceHolds("k3y"));

  // Del_File does not clear the frame: what it carries after the key must not hold the key.
  logger->ClearJournal();
  ASSERT_TRUE(flows.files.Delete("/local/x.cfg").ok());
  const std::vector<std::uint8_t> later = Wire().at(0).bytes;
  // std::end minus one drops the literal's terminating null, so the search matches only the three
  // characters.
  EXPECT_EQ(std::search(later.begin(), later.end(), std::begin("k3y"), std::end("k3y") - 1),
            later.end());

  logger->SetFaults(Fault([](sim::Faults& f) { f.status = 0x15; }), On(cmd::Set_WEB_Key));
  EXPECT_EQ(flows.settings.WriteWebKey("k3y").end, FlowResult::End::Failed);
}

TEST_F(SettingsWriterTest, WifiModeByteAndRefusal) {
  ASSERT_TRUE(flows.settings.WriteWifiMode(false).ok());
  EXPECT_EQ(Wire().at(0).bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x30, 0x00}));
  EXPECT_EQ(logger->State().wifiMode, 0);

  logger->SetFaults(Fault([](sim::Faults& f) { f.status = 0x15; }), On(cmd::Set_WiFi_Mode));
  const FlowResult refused = flows.settings.WriteWifiMode(true);
  EXPECT_EQ(refused.end, FlowResult::End::Failed);
  EXPECT_NE(refused.message.find("Set_WiFi_Mode: refused (status 0x15)"), std::string::npos);
}

TEST_F(SettingsWriterTest, CommandsStopOnAFailedHostCheck) {
  // A single Wi-Fi host entry fails the host check; each command must end HostCheckFailed with
  // nothing on the wire.
  inventory.SetSingleWifi("1", {"10.0.0.5"});
  EXPECT_EQ(flows.settings.WriteWifiMode(true).end, FlowResult::End::HostCheckFailed);
  EXPECT_EQ(flows.settings.WriteWebKey("k3y").end, FlowResult::End::HostCheckFailed);
  EXPECT_EQ(flows.maintenance.RebootDevice().end, FlowResult::End::HostCheckFailed);
  EXPECT_EQ(flows.maintenance.ResetToDefault().end, FlowResult::End::HostCheckFailed);
  EXPECT_TRUE(Wire().empty());
}

TEST_F(SettingsWriterTest, RebootAndReset) {
  ASSERT_TRUE(flows.maintenance.RebootDevice().ok());
  // Waits up to 2 s for the reboot frame to be journaled before reading it.
  ASSERT_TRUE(logger->WaitForFrames(1, std::chrono::milliseconds(2000)));
  EXPECT_EQ(Wire().at(0).bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x2D}));

  logger->ClearJournal();
  ASSERT_TRUE(flows.maintenance.ResetToDefault().ok());
  // The reset is a 0x5E frame with the single data byte 0x01; the logger counts it once in
  // factoryResetCount.
  EXPECT_EQ(Wire().at(0).bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x5E, 0x01}));
  EXPECT_EQ(status.result, "Flash Config been kill!");
  EXPECT_EQ(logger->State().factoryResetCount, 1u);

  logger->SetFaults(Fault([](sim::Faults& f) { f.status = 0x15; }), On(cmd::Kill_Flash_Config));
  // A refused reset ends as a failure.
  EXPECT_EQ(flows.maintenance.ResetToDefault().end, FlowResult::End::Failed);
}

} // namespace
} // namespace quillon::testing
