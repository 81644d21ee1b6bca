/*
 * Builds the request frames sent to the logger. Every builder starts with the magic bytes and a
 * command byte at offset 4, writes its fields at fixed offsets (big-endian integers and floats,
 * ToBcd clock fields, length-prefixed names), and returns how many frame bytes to send. A return
 * of 0 means an argument did not fit and nothing should be sent. The file-header builders share
 * one layout through the anonymous-namespace helpers. The file also covers command lookup, the
 * magic check, clock text and a byte sum.
 */
#include "core/wire.h"

#include <algorithm>
#include <cstdio>

namespace quillon {

namespace {

// File requests put the name's length at byte 16 and the name itself from byte 17 onward.
inline constexpr std::size_t kFileNameLengthByte = 16;
inline constexpr std::size_t kFileNameByte = 17;
inline constexpr std::size_t kSendFileBytes = 60;
inline constexpr std::size_t kFirmwareHeaderBytes = 40;
inline constexpr std::size_t kDelFileBytes = 40;
inline constexpr std::size_t kReadSpiBufferBytes = 32;

// Magic and command byte: the start of every request.
void Begin(Frame& f, std::uint8_t command) {
  std::copy(kMagic.begin(), kMagic.end(), f.begin());
  f[4] = command;
}

// Zeroes the fixed-length part of the frame, so bytes the builder does not write are sent as 0
// rather than whatever the frame held before.
void Clear(Frame& f, std::size_t bytes) {
  std::fill_n(f.begin(), bytes, std::uint8_t{0});
}

// Length byte and name bytes of a file request; the caller has checked that the name fits.
void PutFileName(Frame& f, std::string_view name) {
  f[kFileNameLengthByte] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), f.begin() + kFileNameByte);
}

// Room for the name is the frame length minus the 17 header bytes. That is 43 characters in a
// 60-byte Send_File frame and 23 in a 40-byte frame.
bool NameFits(std::string_view name, std::size_t frameBytes) {
  return name.size() <= frameBytes - kFileNameByte;
}

// Layout: length at bytes 5–8, checksum at 9–12, zeros at 13–15, then the name. A name that is too
// long returns 0 before anything is written, so the frame is left untouched.
std::size_t BuildFileHeader(Frame& f, std::uint8_t command, std::size_t frameBytes,
                            std::string_view name, std::uint32_t length, std::uint32_t checksum) {
  if (!NameFits(name, frameBytes))
    return 0;
  // Clearing must come before Begin and the field writes, or it would wipe them.
  Clear(f, frameBytes);
  Begin(f, command);
  WriteU32BE(f, 5, length);
  WriteU32BE(f, 9, checksum);
  PutFileName(f, name);
  return frameBytes;
}

// Five header bytes plus a 4-byte checksum at 5–8 make 9 bytes.
std::size_t BuildChecksumCommand(Frame& f, std::uint8_t command, std::uint32_t checksum) {
  Begin(f, command);
  WriteU32BE(f, 5, checksum);
  return 9;
}

} // namespace

// Returns the first catalogue entry with this code, or nullptr when the code is unknown.
const CommandInfo* FindCommand(std::uint8_t code) {
  const auto* it = std::find_if(kCatalogue.begin(), kCatalogue.end(),
                                [code](const CommandInfo& c) { return c.code == code; });
  return it == kCatalogue.end() ? nullptr : &*it;
}

bool HasMagic(ByteSpan bytes) {
  // The size test comes first so std::equal never reads past the end of a short reply.
  return bytes.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
}

void FillPcClock(Frame& frame, const LocalDateTime& now) {
  // Bytes 10 and 11 are fixed marker values ahead of the clock fields.
  frame[10] = 0x54;
  frame[11] = 0x44;
  frame[12] = ToBcd(now.second);
  frame[13] = ToBcd(now.minute);
  frame[14] = ToBcd(now.hour);
  // The weekday is sent as a single bit: weekday 0 gives 0x01 and weekday 3 gives 0x08. An index
  // outside 0–6 sends 0.
  frame[15] = now.weekday >= 0 && now.weekday < 7 ? static_cast<std::uint8_t>(1U << now.weekday)
                                                  : std::uint8_t{0};
  frame[16] = ToBcd(now.day);
  frame[17] = ToBcd(now.month);
  // Only the years past 2000 are sent, so year 2000+n goes out as ToBcd(n).
  frame[18] = ToBcd(now.year - 2000);
}

std::string FormatCTime(const LocalDateTime& now) {
  static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed",
                                                    "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* day = now.weekday >= 0 && now.weekday < 7 ? kDays[now.weekday] : "???";
  const char* month = now.month >= 1 && now.month <= 12 ? kMonths[now.month - 1] : "???";
  std::array<char, 64> text{};
  // For weekday 3, month 1 and day 5 the text begins "Wed Jan  5": %3d pads single-digit days to
  // width 3. Text longer than 63 characters is cut off, and an snprintf error gives an empty
  // string.
  const int n = std::snprintf(text.data(), text.size(), "%.3s %.3s%3d %.2d:%.2d:%.2d %d", day,
                              month, now.day, now.hour, now.minute, now.second, now.year);
  return n < 0 ? std::string{} : std::string(text.data());
}

std::size_t BuildGetDevice(Frame& f) {
  Begin(f, cmd::Get_Device);
  f[5] = 0;
  f[6] = 0;
  return 7;
}

// Produces the plain Get_Device request, then extends it to 19 bytes with the PC clock at bytes
// 10–18.
std::size_t BuildGetDeviceWithClock(Frame& f, const LocalDateTime& t) {
  BuildGetDevice(f);
  FillPcClock(f, t);
  return 19;
}

std::size_t BuildGetLiveData(Frame& f) {
  Begin(f, cmd::Get_Live_Data);
  return 5;
}

std::size_t BuildSetDo(Frame& f, std::uint8_t selector, std::uint8_t state) {
  Begin(f, cmd::Set_DO);
  f[5] = selector;
  f[6] = state;
  return 7;
}

std::size_t BuildSetLocator(Frame& f) {
  Begin(f, cmd::Set_Locator);
  return 7;
}

// Each offset is cast to 16 bits and written big-endian at byte 6 + 2·i.
std::size_t BuildSetOffsets(Frame& f, const SensorOffsets& offsets) {
  Begin(f, cmd::Set_Item_Sub);
  f[5] = kSubItemOffsets;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    WriteU16BE(f, 6 + 2 * i, static_cast<std::uint16_t>(offsets[i]));
  }
  return 14;
}

std::size_t BuildSetDisplay(Frame& f, const DisplayConfig& display) {
  Begin(f, cmd::Set_Item_Sub);
  f[5] = kSubItemDisplay;
  // Example: pageFlags 0xFF is sent as 0x3F.
  f[6] = display.pageFlags & 0x3F; // six pages; the two top bits are always sent as 0
  f[7] = display.slideSeconds;
  return 8;
}

std::size_t BuildSetFuncCfg(Frame& f, const LogConfig& log) {
  Begin(f, cmd::Set_Func_Cfg);
  f[5] = log.enabled;
  f[6] = log.recordMode;
  f[7] = log.fullAction;
  // The four schedule fields and the interval are 24-bit big-endian values at 8, 11, 14, 17 and
  // 20, ending at byte 23.
  WriteU24BE(f, 8, log.startDate);
  WriteU24BE(f, 11, log.startTime);
  WriteU24BE(f, 14, log.endDate);
  WriteU24BE(f, 17, log.endTime);
  WriteU24BE(f, 20, log.intervalSeconds);
  return 23;
}

std::size_t BuildSetRangeCfg(Frame& f, const OutputRules& rules) {
  Begin(f, cmd::Set_Range_Cfg);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Each rule takes 10 bytes: source, mode, then lower and upper as 4-byte floats. Rule 1 starts
    // at 15, and two rules end at 25.
    const std::size_t at = 5 + 10 * i;
    f[at] = rules[i].source;
    f[at + 1] = rules[i].mode;
    WriteF32BE(f, at + 2, rules[i].lower);
    WriteF32BE(f, at + 6, rules[i].upper);
  }
  return 25;
}

std::size_t BuildTestItem(Frame& f, std::uint8_t item, std::uint32_t argument) {
  Begin(f, cmd::Test_Item_Sub);
  f[5] = item;
  WriteU32BE(f, 6, argument);
  return 10;
}

std::size_t BuildSendFile(Frame& f, std::string_view name, std::uint32_t length,
                          std::uint32_t checksum) {
  return BuildFileHeader(f, cmd::Send_File, kSendFileBytes, name, length, checksum);
}

std::size_t BuildFirmwareHeader(Frame& f, std::uint8_t command, std::string_view name,
                                std::uint32_t length, std::uint32_t checksum) {
  return BuildFileHeader(f, command, kFirmwareHeaderBytes, name, length, checksum);
}

std::size_t BuildDelFile(Frame& f, std::string_view name) {
  // Unlike the file headers, this frame is not cleared first; only the magic, command and name
  // bytes are written.
  if (!NameFits(name, kDelFileBytes))
    return 0;
  Begin(f, cmd::Del_File);
  PutFileName(f, name);
  return kDelFileBytes;
}

std::size_t BuildReadSpiBuffer(Frame& f, std::uint32_t start, std::uint32_t length) {
  // A fully zeroed 32-byte frame, with start at 5–8 and length at 9–12.
  Clear(f, kReadSpiBufferBytes);
  Begin(f, cmd::Read_SPI_Buffer);
  WriteU32BE(f, 5, start);
  WriteU32BE(f, 9, length);
  return kReadSpiBufferBytes;
}

std::size_t BuildGetLogRecord(Frame& f) {
  Begin(f, cmd::Get_Log_Record);
  return 5;
}

std::size_t BuildGetMcuImgChecksum(Frame& f, std::uint32_t checksum) {
  return BuildChecksumCommand(f, cmd::Get_MCUImg_CheckSum, checksum);
}

std::size_t BuildSetMcuImgUpdate(Frame& f, std::uint32_t checksum) {
  return BuildChecksumCommand(f, cmd::Set_MCUImg_Update, checksum);
}

std::size_t BuildM4Reset(Frame& f) {
  Begin(f, cmd::M4_Reset);
  return 5;
}

std::size_t BuildKillFlashConfig(Frame& f) {
  Begin(f, cmd::Kill_Flash_Config);
  f[5] = 1;
  return 6;
}

std::size_t BuildSetWifiMode(Frame& f, bool accessPoint) {
  Begin(f, cmd::Set_WiFi_Mode);
  // 2 selects access-point mode; every other choice sends 0.
  f[5] = accessPoint ? 2 : 0;
  return 6;
}

std::size_t BuildSetWebKey(Frame& f, std::string_view key) {
  // An empty key or one longer than kMaxWebKeyBytes returns 0. An 8-character key gives a 14-byte
  // frame.
  if (key.empty() || key.size() > kMaxWebKeyBytes)
    return 0;
  Begin(f, cmd::Set_WEB_Key);
  f[5] = static_cast<std::uint8_t>(key.size());
  std::copy(key.begin(), key.end(), f.begin() + 6);
  return 6 + key.size();
}

std::size_t BuildSetModbusCfg(Frame& f) {
  Begin(f, cmd::Set_Modbus_Cfg);
  return 5;
}

std::uint64_t ByteSum(ByteSpan content) {
  // A 64-bit total of unsigned bytes, so no realistic file overflows it. Example: {0xFF, 0x01}
  // sums to 256.
  std::uint64_t sum = 0;
  for (std::uint8_t byte : content)
    sum += byte;
  return sum;
}

} // namespace quillon
