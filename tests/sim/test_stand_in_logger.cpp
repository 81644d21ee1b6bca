// The stand-in logger's replies and what its commands do, seen from a client on 127.0.0.1.

#include "sim_test_support.h"

using namespace quillon::sim;
using namespace quillon::sim::testing;
using namespace std::chrono;

namespace {

// Get_Device request (command 0x21) with two zero parameter bytes. The clock test below adds a
// clock block to the same command.
const Bytes kGetDevice = Frame(0x21, {0, 0});
// Live data request (command 0xD8) with no parameters. Its reply is 92 bytes.
const Bytes kLiveData = Frame(0xD8);

// A state with a distinct, known value in every field of the device record.
void FillKnownState(DeviceState& s) {
  // Every field gets a value distinct from its neighbours, so a field written at the wrong offset
  // shows up in GetDeviceReplyCarriesEveryFieldAtItsOffset.
  s.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  s.firmwareMajor = 0x02;
  s.firmwareMinor = 0x15;
  // 31 characters fill bytes 40 to 70 of the reply with no terminating zero.
  s.location = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"; // 31 characters: fills the field, no zero
  s.apSsid = "QN-AP";
  s.apKeyType = 2;
  // Only the first 14 characters, "abcdefgh123456", appear at bytes 113 to 126.
  s.apKey = "abcdefgh12345678"; // 16: cut to the 14 of the field
  s.staSsid = "HomeNet";
  s.staKeyType = 1;
  s.staKey = "wepkey1234";
  s.wifiMode = 0;
  s.outputBits = 0x02;
  s.inputBits = 0x01;
  // 1502 is 0x05DE, which the reply carries as 05 DE at bytes 179 and 180.
  s.modbusPort = 1502;
  s.staticIpEnabled = true;
  s.staticIp = {192, 168, 1, 50};
  s.staticMask = {255, 255, 255, 0};
  s.staticGateway = {192, 168, 1, 1};
  s.rssiRaw = 0xFFC4;
  s.modbusIdleTimeout = 30;
  // -100 as a 16-bit value is FF 9C, 140 is 00 8C and humidity 525 is 02 0D. That gives bytes 200
  // to 205 of the device reply.
  s.temperatureC = -100;
  s.temperatureF = 140;
  s.humidity = 525;
  s.pageFlags = 0x07;
  s.slideSeconds = 3;
  // 123456 is 0x0001E240, which appears as 00 01 E2 40 after the page flags and slide seconds.
  s.illuminance = 123456;
  // -5, 12 and -300 appear as FF FB, 00 0C and FE D4. The device reply places two zero bytes
  // before the last one.
  s.offsets = {-5, 0, 12, -300};
  // The reply carries this clock in BCD, year first: 22 05 18 13 07 09.
  s.deviceClock = sys_days{2022y / 5 / 18} + 13h + 7min + 9s;
  s.logConfig.enabled = 0;
  s.logConfig.recordMode = 1;
  s.logConfig.fullAction = 0;
  s.logConfig.startDate = 0x220518;
  s.logConfig.startTime = 0x140359;
  s.logConfig.endDate = 0x230101;
  s.logConfig.endTime = 0x000000;
  // 3600 seconds is 0x0E10, the last two bytes of the log configuration block.
  s.logConfig.intervalSeconds = 3600;
  // The limits are big-endian IEEE floats: 10.0f is 41 20 00 00, 30.0f is 41 F0 00 00, 40.0f is 42
  // 20 00 00 and 60.0f is 42 70 00 00.
  s.outputRules[0] = {1, 0, 10.0f, 30.0f};
  s.outputRules[1] = {3, 5, 40.0f, 60.0f};
}

TEST_F(LoggerTest, GetDeviceReplyCarriesEveryFieldAtItsOffset) {
  logger_.Update(FillKnownState);
  const Bytes r = Ask(kGetDevice);

  // The reply starts with 5A 35 77 A5, then the command 21, then 06 for accepted.
  ASSERT_EQ(r.size(), 290u);
  EXPECT_EQ(At(r, 0, 7), "5A 35 77 A5 21 06 D1");
  EXPECT_EQ(At(r, 7, 4), "01 00 00 7F") << "127.0.0.1, last octet first";
  EXPECT_EQ(At(r, 11, 6), "00 1A 2B 3C 4D 5E");
  EXPECT_EQ(At(r, 24, 2), "02 15");
  // Byte 39 carries the model number. The model test below varies it; the fixture's logger reports
  // 10.
  EXPECT_EQ(r[39], 10);
  EXPECT_EQ(std::string(r.begin() + 40, r.begin() + 71), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  // The access point name is "QN-AP" followed by a zero byte.
  EXPECT_EQ(At(r, 80, 6), "51 4E 2D 41 50 00");
  EXPECT_EQ(r[112], 2);
  EXPECT_EQ(std::string(r.begin() + 113, r.begin() + 127), "abcdefgh123456");
  EXPECT_EQ(std::string(r.begin() + 128, r.begin() + 135), "HomeNet");
  EXPECT_EQ(r[160], 1);
  EXPECT_EQ(std::string(r.begin() + 161, r.begin() + 171), "wepkey1234");
  // Bytes 176 to 180 hold Wi-Fi mode 0, outputs 02, inputs 01 and the Modbus port 05 DE.
  EXPECT_EQ(At(r, 176, 5), "00 02 01 05 DE");
  EXPECT_EQ(At(r, 181, 13), "01 C0 A8 01 32 FF FF FF 00 C0 A8 01 01");
  // The raw signal reading FF C4 is followed by the Modbus idle timeout 30 as 00 1E.
  EXPECT_EQ(At(r, 194, 4), "FF C4 00 1E");
  EXPECT_EQ(At(r, 200, 6), "FF 9C 00 8C 02 0D");
  EXPECT_EQ(At(r, 208, 6), "07 03 00 01 E2 40");
  EXPECT_EQ(At(r, 220, 10), "FF FB 00 00 00 0C 00 00 FE D4");
  EXPECT_EQ(At(r, 240, 6), "22 05 18 13 07 09");
  EXPECT_EQ(At(r, 246, 4), "00 00 01 00");
  // Enabled, record mode and full action sit at bytes 247 to 249. This run holds the BCD start
  // date and time, the end date and time, and the interval 0E 10.
  EXPECT_EQ(At(r, 255, 15), "22 05 18 14 03 59 23 01 01 00 00 00 00 0E 10");
  EXPECT_EQ(At(r, 270, 10), "01 00 41 20 00 00 41 F0 00 00");
  EXPECT_EQ(At(r, 280, 10), "03 05 42 20 00 00 42 70 00 00");
}

TEST_F(LoggerTest, GetDeviceLeavesOpenKeysOutAndReportsAConfiguredAddress) {
  logger_.Update([](DeviceState& s) {
    s.apKeyType = 0;
    s.apKey = "secret12";
    s.reportedAddress = "192.168.77.1";
  });
  const Bytes r = Ask(kGetDevice);
  EXPECT_EQ(At(r, 7, 4), "01 4D A8 C0");
  // Key type 0 blanks both the type byte at 112 and the 14-byte key field, so "secret12" never
  // appears in the reply.
  EXPECT_EQ(At(r, 112, 15), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(StandInLoggerModel, EachModelReportsItsTypeAndOnlyTheLightModelReadsLight) {
  for (const int model : {1, 10}) {
    StandInLogger logger(FastOptions(model));
    ASSERT_TRUE(logger.Start());
    const Bytes r = Exchange(logger.Port(), kGetDevice).bytes;
    ASSERT_EQ(r.size(), 290u);
    EXPECT_EQ(r[6], 0xD1);
    EXPECT_EQ(r[39], model);
    // Bytes 210 to 213 are read as a big-endian 32-bit light value. It is zero for model 1 and
    // non-zero for model 10.
    const std::uint32_t lux = r[210] << 24 | r[211] << 16 | r[212] << 8 | r[213];
    EXPECT_EQ(lux == 0, model == 1) << "model " << model << " lux " << lux;
    // The readings of a running logger are those of a room.
    const auto celsius = static_cast<std::int16_t>(r[200] << 8 | r[201]);
    const int humidity = r[204] << 8 | r[205];
    EXPECT_GT(celsius, 100);
    EXPECT_LT(celsius, 350);
    EXPECT_GT(humidity, 200);
    EXPECT_LT(humidity, 900);
  }
}

TEST_F(LoggerTest, LiveDataReplyCarriesEveryFieldAtItsOffset) {
  // Enabled 1 and record mode 0 reverse the values FillKnownState sets, so the live reply's log
  // bytes can be told apart from the device reply's.
  logger_.Update([](DeviceState& s) {
    FillKnownState(s);
    s.logConfig.enabled = 1;
    s.logConfig.recordMode = 0;
  });
  const Bytes r = Ask(kLiveData);

  ASSERT_EQ(r.size(), 92u);
  // After the command and the 06, the reply holds outputs 02, inputs 01, the raw signal FF C4 and
  // the three readings FF 9C, 00 8C and 02 0D.
  EXPECT_EQ(At(r, 0, 16), "5A 35 77 A5 D8 06 02 01 FF C4 FF 9C 00 8C 02 0D");
  EXPECT_EQ(At(r, 22, 6), "07 03 00 01 E2 40");
  EXPECT_EQ(At(r, 44, 10), "FF FB 00 00 00 0C 00 00 FE D4");
  // Two bytes, then the device clock in BCD: 22 05 18 13 07 09.
  EXPECT_EQ(At(r, 64, 8), "01 01 22 05 18 13 07 09");
  EXPECT_EQ(At(r, 72, 10), "01 00 41 20 00 00 41 F0 00 00");
  EXPECT_EQ(At(r, 82, 10), "03 05 42 20 00 00 42 70 00 00");
}

TEST_F(LoggerTest, SetDoSwitchesOutputsAndTheNextRepliesShowThem) {
  logger_.Update([](DeviceState& s) { s.inputBits = 0x01; });
  // Selector 1 with value 1 sets bit 0, giving outputs 01. The byte after it is the input bits,
  // 01.
  EXPECT_EQ(Hex(Ask(Frame(0xD0, {1, 1}))), "5A 35 77 A5 D0 06 01 01");
  // Selector 2 sets bit 1, so the outputs become 03. Selector 1 with value 0 then clears bit 0,
  // leaving 02.
  EXPECT_EQ(Hex(Ask(Frame(0xD0, {2, 1}))), "5A 35 77 A5 D0 06 03 01");
  EXPECT_EQ(Hex(Ask(Frame(0xD0, {1, 0}))), "5A 35 77 A5 D0 06 02 01");
  EXPECT_EQ(At(Ask(kLiveData), 6, 2), "02 01");
  // The device reply shows the same outputs and inputs at bytes 177 and 178, after the Wi-Fi mode
  // byte.
  EXPECT_EQ(At(Ask(kGetDevice), 177, 2), "02 01");
}

TEST_F(LoggerTest, PcClockBlockSetsTheDeviceClockWhichThenRuns) {
  // Sunday 31 December 2023, 23:59:58.
  const Bytes withClock =
      Frame(0x21, {0, 0, 0, 0, 0, 0x54, 0x44, 0x58, 0x59, 0x23, 0x01, 0x31, 0x12, 0x23});
  // Five zero bytes, two more bytes, then the clock. Its BCD fields run from the smallest unit up:
  // 58 s, 59 min, 23 h, a 01, day 31, month 12, year 23.
  ASSERT_EQ(withClock.size(), 19u);
  // The reply to the same request already shows the new clock, year first.
  EXPECT_EQ(At(Ask(withClock), 240, 6), "23 12 31 23 59 58");

  logger_.AdvanceTime(2s);
  // Two seconds carry through every field, from 23:59:58 on 31 December 2023 to 00:00:00 on 1
  // January 2024.
  EXPECT_EQ(At(Ask(kGetDevice), 240, 6), "24 01 01 00 00 00");

  // A clock block with a digit that is no BCD digit sets nothing.
  const Bytes badClock =
      Frame(0x21, {0, 0, 0, 0, 0, 0x54, 0x44, 0x5A, 0x59, 0x23, 0x01, 0x31, 0x12, 0x23});
  // The clock still reads 00:00:00 because asking does not advance time, so the bad block was
  // ignored.
  EXPECT_EQ(At(Ask(badClock), 240, 6), "24 01 01 00 00 00");
}

TEST_F(LoggerTest, SettingsCommandsShowInTheNextReplies) {
  // Set_Func_Cfg: enabled, schedule, stop when full, 2022-05-18 14:03:59 to 2023-01-01, 1 hour.
  EXPECT_EQ(Hex(Ask(Frame(0xD7, {1, 1, 0, 0x22, 0x05, 0x18, 0x14, 0x03, 0x59, 0x23, 0x01, 0x01,
                                 0x00, 0x00, 0x00, 0x00, 0x0E, 0x10}))),
            "5A 35 77 A5 D7 06");
  // Set_Range_Cfg: DO0 degC 10..30 latch, DO1 humidity 40..60 momentary.
  EXPECT_EQ(Hex(Ask(Frame(0xD6, {1, 0, 0x41, 0x20, 0, 0, 0x41, 0xF0, 0, 0,
                                 3, 5, 0x42, 0x20, 0, 0, 0x42, 0x70, 0, 0}))),
            "5A 35 77 A5 D6 06");
  // Set_Item_Sub 0x18 (offsets -5, 0, 12, -300) and 0x20 (pages 07, 3 s) echo their sub-item.
  EXPECT_EQ(Hex(Ask(Frame(0x33, {0x18, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0x0C, 0xFE, 0xD4}))),
            "5A 35 77 A5 33 06 18");
  EXPECT_EQ(Hex(Ask(Frame(0x33, {0x20, 0x07, 0x03}))), "5A 35 77 A5 33 06 20");

  const Bytes device = Ask(kGetDevice);
  // Set_Func_Cfg's first three bytes, 1, 1 and 0, land at bytes 247 to 249 of the device reply.
  EXPECT_EQ(At(device, 247, 3), "01 01 00");
  EXPECT_EQ(At(device, 255, 15), "22 05 18 14 03 59 23 01 01 00 00 00 00 0E 10");
  EXPECT_EQ(At(device, 270, 20), "01 00 41 20 00 00 41 F0 00 00 03 05 42 20 00 00 42 70 00 00");
  // The eight offset bytes sent with sub-item 0x18 come back with two zero bytes inserted before
  // the last offset.
  EXPECT_EQ(At(device, 220, 10), "FF FB 00 00 00 0C 00 00 FE D4");
  EXPECT_EQ(At(device, 208, 2), "07 03");
  const Bytes live = Ask(kLiveData);
  // The live reply carries pages and slide seconds at byte 22 and the range rules at byte 72.
  // These are other offsets than in the device reply.
  EXPECT_EQ(At(live, 22, 2), "07 03");
  EXPECT_EQ(At(live, 44, 10), "FF FB 00 00 00 0C 00 00 FE D4");
  EXPECT_EQ(At(live, 72, 20), "01 00 41 20 00 00 41 F0 00 00 03 05 42 20 00 00 42 70 00 00");

  // Set_WEB_Key takes effect at once; Set_Locator is served.
  EXPECT_EQ(Hex(Ask(Frame(0x32, {3, 'a', 'b', 'c'}))), "5A 35 77 A5 32 06");
  EXPECT_EQ(Hex(Ask(Frame(0x1D, {0, 0}))), "5A 35 77 A5 1D 06");
  const DeviceState state = logger_.State();
  EXPECT_EQ(state.webKey, "abc");
  EXPECT_EQ(state.locateCount, 1u);
}

TEST_F(LoggerTest, InvalidRequestsAreRefusedAndChangeNothing) {
  // A copy of the state is taken before the requests, so any field a refused request changed would
  // show up below.
  const DeviceState before = logger_.State();
  // Each case pairs a request with the exact refusal expected: byte 5 is 15 instead of 06. Some
  // refusals echo an argument, such as the sub-item or test item.
  const struct {
    const char* what;
    Bytes request;
    const char* reply;
  } cases[] = {
      {"Set_DO selector 3", Frame(0xD0, {3, 1}), "5A 35 77 A5 D0 15 00 00"},
      {"web key of 0 bytes", Frame(0x32, {0}), "5A 35 77 A5 32 15"},
      {"web key of 6 bytes", Frame(0x32, {6, '1', '2', '3', '4', '5', '6'}), "5A 35 77 A5 32 15"},
      {"interval 0", Frame(0xD7, {0}, 23), "5A 35 77 A5 D7 15"},
      {"log read past the end", Frame(0x58, {0x00, 0x7F, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}, 32),
       "5A 35 77 A5 58 15"},
      {"reset without its 1", Frame(0x5E, {0}), "5A 35 77 A5 5E 15"},
      {"Wi-Fi mode 1", Frame(0x30, {1}), "5A 35 77 A5 30 15"},
      {"unknown sub-item", Frame(0x33, {0x19}), "5A 35 77 A5 33 15 19"},
      {"unknown test item", Frame(0x70, {0x30}, 10), "5A 35 77 A5 70 15 30"},
      {"file without a name", Frame(0x5F, {0, 0, 0, 5}, 60), "5A 35 77 A5 5F 15"},
      {"unknown command", Frame(0x99), "5A 35 77 A5 99 15"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(Ask(c.request)), c.reply) << c.what;
  }
  const DeviceState after = logger_.State();
  // Each compared field is one that a case in the table above would change if it were accepted.
  EXPECT_EQ(after.outputBits, before.outputBits);
  EXPECT_EQ(after.webKey, before.webKey);
  EXPECT_EQ(after.logConfig.intervalSeconds, before.logConfig.intervalSeconds);
  EXPECT_EQ(after.wifiMode, before.wifiMode);
  EXPECT_EQ(after.rebootCount, before.rebootCount);
}

} // namespace
