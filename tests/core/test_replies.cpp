/*
 * Tests ParseGetDeviceReply and ParseLiveDataReply on byte images built by hand. Each reply is
 * filled with 0xA5 to exactly the layout size, then Put and PutText write every field at its
 * offset. The tests check every parsed field and text fields that fill their whole width. They
 * also check that a reply one byte short gives nothing while a longer one parses only the layout,
 * and the octet order of DeviceAddressText. Multi-byte numbers are big-endian, as 0x01F6 for port
 * 502 shows.
 */
#include <gtest/gtest.h>

#include "core/replies.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the bytes starting at offset at. The reply must already be long enough, as nothing here
// grows it.
void Put(Bytes& reply, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), reply.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutText(Bytes& reply, std::size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), reply.begin() + static_cast<std::ptrdiff_t>(at));
}

// A Get-device reply from a type-10 logger at 192.168.77.1, every field set by hand. Bytes the
// layout leaves unread hold 0xA5 so that a shifted field shows up.
Bytes GetDeviceReplyBytes() {
  // 290 bytes is the whole layout: the last rule slot ends at 280 + 10.
  Bytes r(290, 0xA5);
  Put(r, 0, {0x5A, 0x35, 0x77, 0xA5, 0x21, 0x06});
  Put(r, 6, {0xD1});
  // The address is stored last octet first, so these bytes read as 192.168.77.1.
  Put(r, 7, {1, 77, 168, 192});
  Put(r, 11, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE});
  Put(r, 24, {0x01, 0x05});
  Put(r, 39, {10});
  // Each text is followed by a 0x00 terminator, and the bytes after it stay 0xA5.
  PutText(r, 40, "Cold room 2");
  Put(r, 51, {0x00});
  PutText(r, 80, "QN-AP");
  Put(r, 85, {0x00});
  Put(r, 112, {0x02});
  PutText(r, 113, "12345678");
  Put(r, 121, {0x00});
  PutText(r, 128, "plant-net");
  Put(r, 137, {0x00});
  Put(r, 160, {0x00}); // open station network: the key field is still parsed as it stands
  PutText(r, 161, "old-key");
  Put(r, 168, {0x00});
  Put(r, 176, {0x02, 0x03, 0x01});
  Put(r, 179, {0x01, 0xF6}); // Modbus port 502
  Put(r, 181, {0x01});       // static address in use
  // Static IP, mask and gateway keep wire order, unlike the device address.
  Put(r, 182, {192, 168, 1, 50, 255, 255, 255, 0, 192, 168, 1, 1});
  // The parsed rssiRaw is the raw 0xFFC4, not -60.
  Put(r, 194, {0xFF, 0xC4}); // -60 dBm
  Put(r, 196, {0x00, 0x1E}); // idle timeout 30 s
  // Temperatures are signed tenths: 0xFF9C is -100 and 0x008C is 140.
  Put(r, 200, {0xFF, 0x9C}); // -10.0 degC
  Put(r, 202, {0x00, 0x8C}); // 14.0 degF
  Put(r, 204, {0x9C, 0x40}); // 4000.0 %RH: unsigned, not -2540.8
  Put(r, 208, {0x3F, 0x05});
  Put(r, 210, {0x80, 0x00, 0x00, 0x01});             // illuminance is unsigned 32-bit
  Put(r, 220, {0xFF, 0xFB, 0x00, 0x01, 0x00, 0x0C}); // offsets -5, 1, 12
  // Bytes 226 and 227 stay filler between offset slots 2 and 3.
  Put(r, 228, {0xFE, 0xD4});                         // offset slot 3: -300
  Put(r, 240, {0x22, 0x05, 0x18, 0x14, 0x03, 0x59});
  Put(r, 246, {0x01, 0x01, 0x01, 0x00});
  // Start date and time, then end date and time, each made of three BCD bytes joined into one
  // value such as 0x220518.
  Put(r, 255, {0x22, 0x05, 0x18, 0x14, 0x03, 0x59});
  Put(r, 261, {0x23, 0x01, 0x01, 0x23, 0x59, 0x00});
  // The interval is a 24-bit big-endian count: 0x015180 is 86400.
  Put(r, 267, {0x01, 0x51, 0x80}); // 86400 s
  // Two rule slots of ten bytes each: source, mode, then lower and upper as big-endian IEEE-754
  // floats. 0x41200000 is 10.0 and 0x41F00000 is 30.0. do0LowerBytes keeps the four raw bytes of
  // this lower limit.
  Put(r, 270, {0x01, 0x00, 0x41, 0x20, 0x00, 0x00, 0x41, 0xF0, 0x00, 0x00});
  // 0xC1A40000 is -20.5 and 0x42C80000 is 100.0.
  Put(r, 280, {0x03, 0x05, 0xC1, 0xA4, 0x00, 0x00, 0x42, 0xC8, 0x00, 0x00});
  return r;
}

TEST(GetDeviceReply, EveryFieldOfTheLayout) {
  const Bytes bytes = GetDeviceReplyBytes();
  const auto r = ParseGetDeviceReply(bytes);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->modelCode, 0xD1);
  EXPECT_EQ(DeviceAddressText(*r), "192.168.77.1");
  EXPECT_EQ(r->mac, (std::array<std::uint8_t, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE}));
  EXPECT_EQ(r->firmwareMajor, 1);
  EXPECT_EQ(r->firmwareMinor, 5);
  EXPECT_EQ(r->deviceType, 10);
  EXPECT_EQ(r->location, "Cold room 2");
  EXPECT_EQ(r->apSsid, "QN-AP");
  EXPECT_EQ(r->apKeyType, 2);
  EXPECT_EQ(r->apKey, "12345678");
  EXPECT_EQ(r->staSsid, "plant-net");
  EXPECT_EQ(r->staKeyType, 0);
  EXPECT_EQ(r->staKey, "old-key");
  EXPECT_EQ(r->wifiMode, 2);
  EXPECT_EQ(r->outputBits, 3);
  EXPECT_EQ(r->inputBits, 1);
  EXPECT_EQ(r->modbusPort, 502);
  EXPECT_TRUE(r->staticIpEnabled);
  EXPECT_EQ(r->staticIp, (IPv4Bytes{192, 168, 1, 50}));
  EXPECT_EQ(r->staticMask, (IPv4Bytes{255, 255, 255, 0}));
  EXPECT_EQ(r->staticGateway, (IPv4Bytes{192, 168, 1, 1}));
  EXPECT_EQ(r->rssiRaw, 0xFFC4);
  EXPECT_EQ(r->modbusIdleTimeout, 30);
  EXPECT_EQ(r->temperatureCRaw, -100);
  EXPECT_EQ(r->temperatureFRaw, 140);
  EXPECT_EQ(r->humidityRaw, 40000);
  EXPECT_EQ(r->display.pageFlags, 0x3F);
  EXPECT_EQ(r->display.slideSeconds, 5);
  EXPECT_EQ(r->illuminanceRaw, 0x80000001U);
  EXPECT_EQ(r->offsets, (SensorOffsets{-5, 1, 12, -300}));
  EXPECT_EQ(r->clockBcd, (std::array<std::uint8_t, 6>{0x22, 0x05, 0x18, 0x14, 0x03, 0x59}));
  EXPECT_EQ(r->log.running, 1);
  EXPECT_EQ(r->log.enabled, 1);
  EXPECT_EQ(r->log.recordMode, 1);
  EXPECT_EQ(r->log.fullAction, 0);
  EXPECT_EQ(r->log.startDate, 0x220518U);
  EXPECT_EQ(r->log.startTime, 0x140359U);
  EXPECT_EQ(r->log.endDate, 0x230101U);
  EXPECT_EQ(r->log.endTime, 0x235900U);
  EXPECT_EQ(r->log.intervalSeconds, 86400U);
  EXPECT_EQ(r->rules[0].source, 1);
  EXPECT_EQ(r->rules[0].mode, 0);
  EXPECT_EQ(r->rules[0].lower, 10.0F);
  EXPECT_EQ(r->rules[0].upper, 30.0F);
  EXPECT_EQ(r->rules[1].source, 3);
  EXPECT_EQ(r->rules[1].mode, 5);
  EXPECT_EQ(r->rules[1].lower, -20.5F);
  EXPECT_EQ(r->rules[1].upper, 100.0F);
  EXPECT_EQ(r->do0LowerBytes, (std::array<std::uint8_t, 4>{0x41, 0x20, 0x00, 0x00}));
}

// The expected values show a 31-byte location field and a 14-byte AP key field, since the 0xA5
// byte after each is not taken.
TEST(GetDeviceReply, TextFieldsWithoutTerminatorAreTakenWhole) {
  Bytes bytes = GetDeviceReplyBytes();
  const std::string location(31, 'L');
  PutText(bytes, 40, location);
  PutText(bytes, 113, "ABCDEFGHIJKLMN");  // 14 bytes, followed by 0xA5 filler
  Put(bytes, 80, {'C', 0xE9, 'D', 0x00}); // single-byte text: 0xE9 stays one byte
  const auto r = ParseGetDeviceReply(bytes);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->location, location);
  EXPECT_EQ(r->apKey, "ABCDEFGHIJKLMN");
  EXPECT_EQ(r->apSsid, std::string("C\xE9"
                                   "D"));
}

TEST(GetDeviceReply, ShortRepliesGiveNothing) {
  const Bytes full = GetDeviceReplyBytes();
  // The sizes are empty, the six-byte start only, one byte more, and one byte short of 290.
  for (std::size_t size : {0U, 6U, 7U, 289U}) {
    // An exactly sized heap copy, so that the sanitizer sees any read past what arrived.
    auto exact = std::make_unique<std::uint8_t[]>(size);
    std::copy_n(full.begin(), size, exact.get());
    EXPECT_FALSE(ParseGetDeviceReply(ByteSpan(exact.get(), size)).has_value()) << size;
  }
}

TEST(GetDeviceReply, LongerReplyReadsOnlyTheLayout) {
  Bytes bytes = GetDeviceReplyBytes();
  // Rule slot 1 is still read from bytes 280 to 289, and the zeros that follow are ignored.
  bytes.resize(4096, 0x00);
  const auto r = ParseGetDeviceReply(bytes);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->rules[1].upper, 100.0F);
}

TEST(GetDeviceReply, AddressIsWrittenLastOctetFirst) {
  GetDeviceReply r;
  // The four bytes are written out in reverse: {50, 1, 168, 10} becomes 10.168.1.50.
  r.addressLastOctetFirst = {50, 1, 168, 10};
  EXPECT_EQ(DeviceAddressText(r), "10.168.1.50");
  r.addressLastOctetFirst = {255, 0, 0, 0};
  EXPECT_EQ(DeviceAddressText(r), "0.0.0.255");
}

Bytes LiveDataReplyBytes() {
  // 92 bytes is the whole layout: the last rule slot ends at 82 + 10.
  Bytes r(92, 0xA5);
  Put(r, 0, {0x5A, 0x35, 0x77, 0xA5, 0xD8, 0x06});
  Put(r, 6, {0x02, 0x01});
  Put(r, 8, {0xFF, 0xB0});  // -80 dBm
  // 0xFF38 is -200 and 0xFFD8 is -40, both in tenths, and 0x03E8 is 1000.
  Put(r, 10, {0xFF, 0x38}); // -20.0 degC
  Put(r, 12, {0xFF, 0xD8}); // -4.0 degF
  Put(r, 14, {0x03, 0xE8}); // 100.0 %RH
  Put(r, 22, {0x07, 0x03});
  // 0x0001E240 is 123456.
  Put(r, 24, {0x00, 0x01, 0xE2, 0x40});             // 12345.6 lux
  Put(r, 44, {0x00, 0x05, 0xFF, 0xFF, 0x00, 0x64}); // offsets 5, -1, 100
  Put(r, 52, {0x80, 0x00});                         // offset slot 3: -32768
  Put(r, 64, {0x00, 0x01});
  Put(r, 66, {0x22, 0x05, 0x18, 0x13, 0x07, 0x09});
  // 0xC27C0000 is -63.0 and 0x42700000 is 60.0. The next slot's upper 0x49742400 is 1000000.0.
  Put(r, 72, {0x04, 0x05, 0xC2, 0x7C, 0x00, 0x00, 0x42, 0x70, 0x00, 0x00});
  Put(r, 82, {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x49, 0x74, 0x24, 0x00});
  return r;
}

TEST(LiveDataReply, EveryFieldOfTheLayout) {
  const Bytes bytes = LiveDataReplyBytes();
  const auto r = ParseLiveDataReply(bytes);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->outputBits, 2);
  EXPECT_EQ(r->inputBits, 1);
  EXPECT_EQ(r->rssiRaw, 0xFFB0);
  EXPECT_EQ(r->temperatureCRaw, -200);
  EXPECT_EQ(r->temperatureFRaw, -40);
  EXPECT_EQ(r->humidityRaw, 1000);
  EXPECT_EQ(r->display.pageFlags, 0x07);
  EXPECT_EQ(r->display.slideSeconds, 3);
  EXPECT_EQ(r->illuminanceRaw, 123456U);
  EXPECT_EQ(r->offsets, (SensorOffsets{5, -1, 100, -32768}));
  EXPECT_EQ(r->logRunning, 0);
  EXPECT_EQ(r->logEnabled, 1);
  EXPECT_EQ(r->clockBcd, (std::array<std::uint8_t, 6>{0x22, 0x05, 0x18, 0x13, 0x07, 0x09}));
  EXPECT_EQ(r->rules[0].source, 4);
  EXPECT_EQ(r->rules[0].mode, 5);
  EXPECT_EQ(r->rules[0].lower, -63.0F);
  EXPECT_EQ(r->rules[0].upper, 60.0F);
  EXPECT_EQ(r->rules[1].source, 5);
  EXPECT_EQ(r->rules[1].mode, 0);
  EXPECT_EQ(r->rules[1].lower, 0.0F);
  EXPECT_EQ(r->rules[1].upper, 1000000.0F);
}

TEST(LiveDataReply, ShortRepliesGiveNothing) {
  const Bytes full = LiveDataReplyBytes();
  // 0, 8 and 91 bytes all fall short of the 92-byte layout, while 1030 bytes still parse.
  for (std::size_t size : {0U, 8U, 91U}) {
    auto exact = std::make_unique<std::uint8_t[]>(size);
    std::copy_n(full.begin(), size, exact.get());
    EXPECT_FALSE(ParseLiveDataReply(ByteSpan(exact.get(), size)).has_value()) << size;
  }
  Bytes longer = full;
  longer.resize(1030, 0xFF);
  EXPECT_TRUE(ParseLiveDataReply(longer).has_value());
}

} // namespace
} // namespace quillon
