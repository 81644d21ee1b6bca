/*
 * Checks the builders that write requests into a Frame, along with the byte-sum, magic-prefix and
 * clock-text helpers. Every test that builds starts from a frame filled with kFill, so any byte a
 * builder leaves alone stays visible and is compared as well. A builder returns how many bytes to
 * send, and a return of 0 means it refused the input. The fixed-size requests run as one
 * parameterized suite. File headers, the PC clock, SPI reads and name limits have tests of their
 * own that also look past the returned length.
 */
#include <gtest/gtest.h>

#include "core/wire.h"

#include <functional>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes a builder must leave alone show up as this filler.
constexpr std::uint8_t kFill = 0xEE;

// Gives a frame with every byte set to kFill, so the bytes a builder did not write can be compared
// against it.
Frame FilledFrame() {
  Frame f;
  f.fill(kFill);
  return f;
}

// Copies the first n bytes, the part a builder says it wrote. n must not exceed the frame's size.
Bytes Head(const Frame& f, std::size_t n) {
  return Bytes(f.begin(), f.begin() + n);
}

Bytes ByteString(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Joins the parts in the given order, used to lay out an expected header piece by piece.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kMagicBytes{0x5A, 0x35, 0x77, 0xA5};

// Fixed-size requests: the exact bytes sent, and the frame beyond them left untouched.
struct FixedCase {
  const char* name;
  // Writes one request into the frame and returns the length to send, which must equal the size of
  // expected.
  std::function<std::size_t(Frame&)> build;
  Bytes expected;
};

class FixedRequest : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedRequest, WritesExactlyItsBytes) {
  const auto& c = GetParam();
  Frame f = FilledFrame();
  const std::size_t n = c.build(f);
  ASSERT_EQ(n, c.expected.size());
  EXPECT_EQ(Head(f, n), c.expected);
  // Bytes from the returned length up to 64 must still hold the filler, which shows that no
  // builder writes beyond its own request.
  for (std::size_t i = n; i < 64; ++i)
    ASSERT_EQ(f[i], kFill) << "byte " << i;
}

// Each date and time is held as six hex digits that go out as three bytes, so 0x220518 is sent as
// 22 05 18. The interval goes out as three big-endian bytes: 3600 = 0x000E10, sent as 00 0E 10.
LogConfig ScheduledLog() {
  LogConfig log;
  log.enabled = 1;
  log.recordMode = 1;
  log.fullAction = 1;
  log.startDate = 0x220518;
  log.startTime = 0x140359;
  log.endDate = 0x230101;
  log.endTime = 0x000000;
  log.intervalSeconds = 3600;
  return log;
}

const FixedCase kFixedCases[] = {
    {"GetDevice",
     [](Frame& f) { return BuildGetDevice(f); },
     {0x5A, 0x35, 0x77, 0xA5, 0x21, 0x00, 0x00}},
    {"GetLiveData", [](Frame& f) { return BuildGetLiveData(f); }, {0x5A, 0x35, 0x77, 0xA5, 0xD8}},
    {"SetDoDo0Off",
     [](Frame& f) { return BuildSetDo(f, 1, 0); },
     {0x5A, 0x35, 0x77, 0xA5, 0xD0, 0x01, 0x00}},
    {"SetDoDo1On",
     [](Frame& f) { return BuildSetDo(f, 2, 1); },
     {0x5A, 0x35, 0x77, 0xA5, 0xD0, 0x02, 0x01}},
    // The locator carries whatever the deferred slot left in bytes 5 and 6.
    {"SetLocatorKeepsParameters",
     [](Frame& f) { return BuildSetLocator(f); },
     {0x5A, 0x35, 0x77, 0xA5, 0x1D, kFill, kFill}},
    {"SetOffsets",
     [](Frame& f) {
       // Each offset is sent as a big-endian 16-bit two's complement value: -5 becomes FF FB, 12
       // becomes 00 0C, and -300 (65236) becomes FE D4.
       return BuildSetOffsets(f, SensorOffsets{-5, 0, 12, -300});
     },
     {0x5A, 0x35, 0x77, 0xA5, 0x33, 0x18, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0x0C, 0xFE, 0xD4}},
    {"SetDisplayDateTimeTempC3s",
     [](Frame& f) {
       return BuildSetDisplay(f, DisplayConfig{0x07, 3});
     },
     {0x5A, 0x35, 0x77, 0xA5, 0x33, 0x20, 0x07, 0x03}},
    {"SetDisplayTopBitsNeverSent",
     [](Frame& f) {
       // Only the low six page bits are sent: 0xFF & 0x3F = 0x3F.
       return BuildSetDisplay(f, DisplayConfig{0xFF, 2});
     },
     {0x5A, 0x35, 0x77, 0xA5, 0x33, 0x20, 0x3F, 0x02}},
    {"SetFuncCfgSchedule",
     [](Frame& f) { return BuildSetFuncCfg(f, ScheduledLog()); },
     {0x5A, 0x35, 0x77, 0xA5, 0xD7, 0x01, 0x01, 0x01, 0x22, 0x05, 0x18, 0x14,
      0x03, 0x59, 0x23, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x10}},
    {"SetFuncCfgFreeRunStopDisabled",
     [](Frame& f) {
       // A default LogConfig sends all zeros except the interval: 120 goes out as 00 00 78.
       LogConfig log;
       log.intervalSeconds = 120;
       return BuildSetFuncCfg(f, log);
     },
     {0x5A, 0x35, 0x77, 0xA5, 0xD7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78}},
    {"SetRangeCfg",
     [](Frame& f) {
       // Each rule sends its two bytes, then both limits as big-endian IEEE-754 floats: 10.0F is
       // 41 20 00 00, and -20.5F is C1 A4 00 00.
       return BuildSetRangeCfg(
           f, OutputRules{OutputRule{1, 0, 10.0F, 30.0F}, OutputRule{3, 5, -20.5F, 100.0F}});
     },
     {0x5A, 0x35, 0x77, 0xA5, 0xD6, 0x01, 0x00, 0x41, 0x20, 0x00, 0x00, 0x41, 0xF0,
      0x00, 0x00, 0x03, 0x05, 0xC1, 0xA4, 0x00, 0x00, 0x42, 0xC8, 0x00, 0x00}},
    {"TestItemDumpPage",
     [](Frame& f) { return BuildTestItem(f, 0x13, 0x100); },
     {0x5A, 0x35, 0x77, 0xA5, 0x70, 0x13, 0x00, 0x00, 0x01, 0x00}},
    {"TestItemChipErase",
     [](Frame& f) { return BuildTestItem(f, 0x14, 0); },
     {0x5A, 0x35, 0x77, 0xA5, 0x70, 0x14, 0x00, 0x00, 0x00, 0x00}},
    {"GetLogRecord", [](Frame& f) { return BuildGetLogRecord(f); }, {0x5A, 0x35, 0x77, 0xA5, 0x60}},
    {"GetMcuImgChecksum",
     [](Frame& f) { return BuildGetMcuImgChecksum(f, 0x12345678); },
     {0x5A, 0x35, 0x77, 0xA5, 0x25, 0x12, 0x34, 0x56, 0x78}},
    {"SetMcuImgUpdate",
     [](Frame& f) { return BuildSetMcuImgUpdate(f, 294); },
     {0x5A, 0x35, 0x77, 0xA5, 0x26, 0x00, 0x00, 0x01, 0x26}},
    {"M4Reset", [](Frame& f) { return BuildM4Reset(f); }, {0x5A, 0x35, 0x77, 0xA5, 0x2D}},
    {"KillFlashConfig",
     [](Frame& f) { return BuildKillFlashConfig(f); },
     {0x5A, 0x35, 0x77, 0xA5, 0x5E, 0x01}},
    {"WifiModeAccessPoint",
     [](Frame& f) { return BuildSetWifiMode(f, true); },
     {0x5A, 0x35, 0x77, 0xA5, 0x30, 0x02}},
    {"WifiModeStation",
     [](Frame& f) { return BuildSetWifiMode(f, false); },
     {0x5A, 0x35, 0x77, 0xA5, 0x30, 0x00}},
    {"WebKeyThreeBytes",
     [](Frame& f) { return BuildSetWebKey(f, "a1Z"); },
     {0x5A, 0x35, 0x77, 0xA5, 0x32, 0x03, 0x61, 0x31, 0x5A}},
    {"WebKeyFiveBytes",
     [](Frame& f) { return BuildSetWebKey(f, "12345"); },
     {0x5A, 0x35, 0x77, 0xA5, 0x32, 0x05, 0x31, 0x32, 0x33, 0x34, 0x35}},
    {"SetModbusCfg", [](Frame& f) { return BuildSetModbusCfg(f); }, {0x5A, 0x35, 0x77, 0xA5, 0xDC}},
};

// Each case's name becomes its test name, so the names must stay unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Builders, FixedRequest, testing::ValuesIn(kFixedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PcClock, SundayNewYearsEveExample) {
  Frame f = FilledFrame();
  const LocalDateTime t{2023, 12, 31, 23, 59, 58, 0};
  // The Get-device request is followed by the clock at bytes 10 to 18, and bytes 7 to 9 are left
  // alone. Each field is written as two decimal digits read as hex, so 58 seconds becomes 0x58.
  // Weekday 0, a Sunday, becomes 0x01, and the year is cut to 0x23.
  ASSERT_EQ(BuildGetDeviceWithClock(f, t), 19U);
  EXPECT_EQ(Head(f, 19), (Bytes{0x5A, 0x35, 0x77, 0xA5, 0x21, 0x00, 0x00, kFill, kFill, kFill, 0x54,
                                0x44, 0x58, 0x59, 0x23, 0x01, 0x31, 0x12, 0x23}));
  EXPECT_EQ(f[19], kFill);
}

TEST(PcClock, SaturdayIsTheTopWeekdayBit) {
  Frame f = FilledFrame();
  // The weekday byte is 1 shifted left by the weekday number, so Saturday (6) gives 0x40. Only
  // bytes 10 to 18 are written.
  FillPcClock(f, LocalDateTime{2024, 3, 2, 7, 5, 0, 6});
  EXPECT_EQ(Bytes(f.begin() + 10, f.begin() + 19),
            (Bytes{0x54, 0x44, 0x00, 0x05, 0x07, 0x40, 0x02, 0x03, 0x24}));
  EXPECT_EQ(f[9], kFill);
  EXPECT_EQ(f[19], kFill);
}

TEST(PcClock, CTimeTextIsTheCLibraryForm) {
  // The text is always 24 characters wide, so single-digit days are padded with a blank.
  EXPECT_EQ(FormatCTime({2023, 12, 31, 23, 59, 58, 0}), "Sun Dec 31 23:59:58 2023");
  // The day of the month is padded with a blank, not a zero.
  const std::string text = FormatCTime({2024, 1, 1, 0, 0, 0, 1});
  EXPECT_EQ(text, "Mon Jan  1 00:00:00 2024");
  EXPECT_EQ(text.size(), 24U);
}

TEST(SendFile, HeaderOfASettingsFileIsSixtyClearedBytes) {
  Frame f = FilledFrame();
  const std::string name = "/local/sta_ip.cfg";
  // The header takes 60 bytes: command 0x5F, the file size as 4 big-endian bytes, then the
  // checksum as 4 bytes and three zeros. After that come the name's length (17 = 0x11) at byte 16
  // and the name itself, and zeros fill the rest up to byte 59.
  ASSERT_EQ(BuildSendFile(f, name, 12, 0x0524), 60U);
  const Bytes expected =
      Concat({kMagicBytes,
              {0x5F, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x05, 0x24, 0x00, 0x00, 0x00, 0x11},
              ByteString(name),
              Bytes(60 - 17 - name.size(), 0x00)});
  EXPECT_EQ(Head(f, 60), expected);
  EXPECT_EQ(f[60], kFill);
}

TEST(SendFile, ChecksumOfAbcGoesOutAsBigEndianLowWord) {
  const Bytes content = ByteString("abc");
  // 97 + 98 + 99 = 294 = 0x126, and the checksum field then carries 00 00 01 26.
  EXPECT_EQ(ByteSum(content), 294U);
  Frame f = FilledFrame();
  BuildSendFile(f, "/local/locate.cfg", 3, static_cast<std::uint32_t>(ByteSum(content)));
  EXPECT_EQ(Bytes(f.begin() + 5, f.begin() + 13),
            (Bytes{0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x26}));
}

TEST(SendFile, ByteSumKeepsCarriesBeyondThirtyTwoBits) {
  const Bytes big(20'000'000, 0xFF);
  // 20,000,000 * 255 = 5,100,000,000, which is more than 2^32, so the sum has to be kept in a type
  // wider than 32 bits.
  EXPECT_EQ(ByteSum(big), 5'100'000'000ULL);
}

TEST(FirmwareHeader, FortyBytesClearedAndTheRestUntouched) {
  Frame f = FilledFrame();
  // Same layout as the file header, cut to 40 bytes: 3000 = 0x0BB8 and name length 15; bytes from
  // 40 on are left alone.
  ASSERT_EQ(BuildFirmwareHeader(f, cmd::Send_File, "/sys/mcuimg.bin", 3000, 0x0001D4C0), 40U);
  const Bytes expected =
      Concat({kMagicBytes,
              {0x5F, 0x00, 0x00, 0x0B, 0xB8, 0x00, 0x01, 0xD4, 0xC0, 0x00, 0x00, 0x00, 0x0F},
              ByteString("/sys/mcuimg.bin"),
              Bytes(40 - 17 - 15, 0x00)});
  EXPECT_EQ(Head(f, 40), expected);
  for (std::size_t i = 40; i < 64; ++i)
    ASSERT_EQ(f[i], kFill) << "byte " << i;

  // Reusing the frame: the shorter 10-byte name ends at byte 26, and byte 27, which the longer
  // name had filled, must be zeroed again.
  ASSERT_EQ(BuildFirmwareHeader(f, cmd::Send_MCUImg, "mcuimg.bin", 1, 1), 40U);
  EXPECT_EQ(f[4], 0x5A);
  EXPECT_EQ(f[16], 10);
  EXPECT_EQ(f[27], 0x00); // what the longer name left behind is cleared
}

TEST(DelFile, WritesOnlyCommandAndName) {
  Frame f = FilledFrame();
  // Only the command byte, the length at byte 16 and the name are written; bytes 5 to 15 and the
  // bytes after the name keep the filler.
  ASSERT_EQ(BuildDelFile(f, "/local/ap_key.cfg"), 40U);
  const Bytes expected = Concat({kMagicBytes,
                                 {0x5D},
                                 Bytes(11, kFill),
                                 {0x11},
                                 ByteString("/local/ap_key.cfg"),
                                 Bytes(40 - 17 - 17, kFill)});
  EXPECT_EQ(Head(f, 40), expected);
}

// A name longer than the room in its frame would be cut off on the wire behind a length byte
// that promises more: such a request is refused and the frame is left as it was.
TEST(FileNames, LongestNameFitsAndOneMoreIsRefused) {
  struct Limit {
    const char* what;
    std::size_t longest;
    std::function<std::size_t(Frame&, std::string_view)> build;
  };
  const Limit limits[] = {
      {"Send_File", 43, [](Frame& f, std::string_view n) { return BuildSendFile(f, n, 1, 1); }},
      {"firmware", 23,
       [](Frame& f, std::string_view n) {
         return BuildFirmwareHeader(f, cmd::Send_MCUImg, n, 1, 1);
       }},
      {"Del_File", 23, [](Frame& f, std::string_view n) { return BuildDelFile(f, n); }},
  };
  // The name starts at byte 17, so the longest name ends at byte 16 + longest; 60 - 17 = 43 and 40
  // - 17 = 23 give the limits. One byte more must return 0 and leave the frame untouched.
  for (const auto& limit : limits) {
    SCOPED_TRACE(limit.what);
    Frame f = FilledFrame();
    const std::string fits(limit.longest, 'n');
    EXPECT_NE(limit.build(f, fits), 0U);
    EXPECT_EQ(f[16 + limit.longest], 'n');

    Frame untouched = FilledFrame();
    EXPECT_EQ(limit.build(untouched, fits + "n"), 0U);
    EXPECT_EQ(untouched, FilledFrame());
  }
}

TEST(WebKey, EmptyOrOverFiveBytesIsRefused) {
  for (std::string_view key : {std::string_view{}, std::string_view{"123456"}}) {
    Frame f = FilledFrame();
    // A refused key returns 0 and writes nothing.
    EXPECT_EQ(BuildSetWebKey(f, key), 0U);
    EXPECT_EQ(f, FilledFrame());
  }
}

TEST(ReadSpiBuffer, HighestBlockAndClearedTail) {
  Frame f = FilledFrame();
  // Segment 7, block 15.
  ASSERT_EQ(BuildReadSpiBuffer(f, 7 * 0x100000 + 15 * 0x10000, 0x10000), 32U);
  const Bytes expected = Concat(
      {kMagicBytes, {0x58, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, Bytes(19, 0x00)});
  EXPECT_EQ(Head(f, 32), expected);
  EXPECT_EQ(f[32], kFill);
}

TEST(Magic, NeedsAllFourBytes) {
  // Only the first four bytes are compared, so exactly four is enough, any following byte is
  // ignored, and a shorter input is rejected.
  EXPECT_TRUE(HasMagic(Bytes{0x5A, 0x35, 0x77, 0xA5, 0x21}));
  EXPECT_TRUE(HasMagic(Bytes{0x5A, 0x35, 0x77, 0xA5}));
  EXPECT_FALSE(HasMagic(Bytes{0x5A, 0x35, 0x77}));
  EXPECT_FALSE(HasMagic(Bytes{0x5A, 0x35, 0x77, 0xA4, 0x21}));
  EXPECT_FALSE(HasMagic(Bytes{}));
}

} // namespace
} // namespace quillon
