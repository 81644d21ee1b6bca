#pragma once
// Command frame, reply envelope, the command catalogue and a builder for every request.
// Builders write the magic, the command byte and their payload into the shared frame and return
// the number of bytes to send. Bytes a command does not define keep what the frame held.

#include "bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "local_date_time.h"
#include "records.h"

namespace quillon {

inline constexpr std::array<std::uint8_t, 4> kMagic{0x5A, 0x35, 0x77, 0xA5};
inline constexpr std::size_t kFrameSize = 1026;
inline constexpr std::size_t kReplyBufferSize = 4096;
inline constexpr std::size_t kReplyClearBytes = 250; // cleared before every send
inline constexpr std::uint8_t kStatusAccepted = 0x06;
inline constexpr std::size_t kReplyCommandByte = 4;
inline constexpr std::size_t kReplyStatusByte = 5;
inline constexpr std::size_t kReplyDataByte = 6;
// The longest web login key a Set_WEB_Key frame carries.
inline constexpr std::size_t kMaxWebKeyBytes = 5;

using Frame = std::array<std::uint8_t, kFrameSize>;

namespace cmd {
inline constexpr std::uint8_t Set_Locator = 0x1D;
inline constexpr std::uint8_t Get_Device = 0x21;
inline constexpr std::uint8_t Get_MCUImg_CheckSum = 0x25;
inline constexpr std::uint8_t Set_MCUImg_Update = 0x26;
inline constexpr std::uint8_t M4_Reset = 0x2D;
inline constexpr std::uint8_t Set_WiFi_Mode = 0x30;
inline constexpr std::uint8_t Set_WEB_Key = 0x32;
inline constexpr std::uint8_t Set_Item_Sub = 0x33;
inline constexpr std::uint8_t Read_SPI_Buffer = 0x58;
inline constexpr std::uint8_t Send_MCUImg = 0x5A;
inline constexpr std::uint8_t Del_File = 0x5D;
inline constexpr std::uint8_t Kill_Flash_Config = 0x5E;
inline constexpr std::uint8_t Send_File = 0x5F;
inline constexpr std::uint8_t Get_Log_Record = 0x60;
inline constexpr std::uint8_t Test_Item_Sub = 0x70;
inline constexpr std::uint8_t Set_DO = 0xD0;
inline constexpr std::uint8_t Set_Range_Cfg = 0xD6;
inline constexpr std::uint8_t Set_Func_Cfg = 0xD7;
inline constexpr std::uint8_t Get_Live_Data = 0xD8;
inline constexpr std::uint8_t Set_Modbus_Cfg = 0xDC;
} // namespace cmd

inline constexpr std::uint8_t kSubItemOffsets = 0x18;
inline constexpr std::uint8_t kSubItemDisplay = 0x20;

// How a command travels: a full transaction, a send without reply, or the deferred slot.
enum class Via { Full, NoReply, Deferred };

// What happens to a command whose reply did not come, once the re-send timer's wait is over.
enum class Resend {
  Never, // the retries are counted and shown, but nothing goes out again
  Slot,  // it goes back into the deferred-command slot for the next supervision tick
  Owner, // the flow that sent it sends it again; that flow waits for the re-send timer
};

// When a reply that answers the command clears its pending code.
enum class Settle {
  Never,    // it stays until the supervision step clears it
  Accepted, // on status 0x06
  Complete, // on status 0x06 with the whole layout of the reply
  Always,   // on any status
};

struct CommandInfo {
  std::uint8_t code;
  std::string_view name;
  Via via;
  std::uint16_t bytes;      // bytes sent (the fixed part for Set_WEB_Key)
  std::uint16_t altBytes;   // the other size where a command has two (0 when it has one)
  std::uint16_t replyBytes; // length of an accepted reply (0: no reply is read)
  bool checksHost;          // nothing is sent unless the PC is on the logger's network
  bool needsIdle;           // nothing is sent while another command is pending
  Settle settle;
  Resend resend;
  bool failureAbandons;   // never counted down: a failure clears the pending code at once
  bool resetsSupervision; // the next supervision step comes a whole period after it
  bool restartsRetries;   // the re-send count starts again for it
  bool zeroParams;        // bytes 5 and 6 are 0 (else they carry the deferred parameters)
};

// clang-format off
inline constexpr std::array<CommandInfo, 20> kCatalogue{{
  // code                    name                   via            bytes alt reply host  idle   settle             resend          abandon reset  retry  zero
  {cmd::Set_Locator,         "Set_Locator",         Via::Deferred,  7,   0,  6,   false, false, Settle::Accepted, Resend::Slot,   false, false, false, false},
  {cmd::Get_Device,          "Get_Device",          Via::Deferred, 19,   7, 290,  false, false, Settle::Complete, Resend::Slot,   false, true,  false, true},
  {cmd::Get_MCUImg_CheckSum, "Get_MCUImg_CheckSum", Via::Full,      9,   0, 10,   false, false, Settle::Always,   Resend::Owner,  false, true,  false, false},
  {cmd::Set_MCUImg_Update,   "Set_MCUImg_Update",   Via::NoReply,   9,   0,  0,   false, false, Settle::Never,    Resend::Never,  false, false, false, false},
  {cmd::M4_Reset,            "M4_Reset",            Via::NoReply,   5,   0,  0,   true,  false, Settle::Never,    Resend::Never,  false, false, false, false},
  {cmd::Set_WiFi_Mode,       "Set_WiFi_Mode",       Via::Full,      6,   0,  6,   true,  false, Settle::Never,    Resend::Never,  false, true,  true,  false},
  {cmd::Set_WEB_Key,         "Set_WEB_Key",         Via::Full,      6,   0,  6,   true,  false, Settle::Never,    Resend::Never,  false, true,  false, false},
  {cmd::Set_Item_Sub,        "Set_Item_Sub",        Via::Full,     14,   8,  7,   true,  true,  Settle::Accepted, Resend::Never,  false, true,  false, false},
  {cmd::Read_SPI_Buffer,     "Read_SPI_Buffer",     Via::Full,     32,   0,  6,   false, false, Settle::Accepted, Resend::Never,  true,  false, false, false},
  {cmd::Send_MCUImg,         "Send_MCUImg",         Via::NoReply,  40,   0,  0,   false, false, Settle::Never,    Resend::Never,  false, false, false, false},
  {cmd::Del_File,            "Del_File",            Via::Full,     40,   0,  6,   false, false, Settle::Accepted, Resend::Never,  false, true,  false, false},
  {cmd::Kill_Flash_Config,   "Kill_Flash_Config",   Via::Full,      6,   0,  6,   true,  false, Settle::Accepted, Resend::Never,  false, true,  false, false},
  {cmd::Send_File,           "Send_File",           Via::Full,     60,  40,  6,   false, false, Settle::Always,   Resend::Never,  true,  false, false, false},
  {cmd::Get_Log_Record,      "Get_Log_Record",      Via::Full,      5,   0, 1030, false, false, Settle::Complete, Resend::Never,  true,  true,  false, false},
  {cmd::Test_Item_Sub,       "Test_Item_Sub",       Via::Full,     10,   0,  7,   true,  true,  Settle::Always,   Resend::Never,  false, true,  false, false},
  {cmd::Set_DO,              "Set_DO",              Via::Deferred,  7,   0,  8,   false, false, Settle::Accepted, Resend::Never,  false, false, false, false},
  {cmd::Set_Range_Cfg,       "Set_Range_Cfg",       Via::Full,     25,   0,  6,   true,  true,  Settle::Always,   Resend::Never,  false, true,  false, false},
  {cmd::Set_Func_Cfg,        "Set_Func_Cfg",        Via::Full,     23,   0,  6,   true,  true,  Settle::Always,   Resend::Never,  false, true,  false, false},
  {cmd::Get_Live_Data,       "Get_Live_Data",       Via::Full,      5,   0, 92,   false, false, Settle::Complete, Resend::Never,  false, false, false, false},
  {cmd::Set_Modbus_Cfg,      "Set_Modbus_Cfg",      Via::Full,      5,   0,  6,   true,  false, Settle::Never,    Resend::Never,  false, true,  false, false},
}};
// clang-format on

// The catalogue entry of a code, or nullptr for a code the utility never sends.
const CommandInfo* FindCommand(std::uint8_t code);

// True when the first four bytes are the frame magic.
bool HasMagic(ByteSpan bytes);

// Frame bytes 10..18: 'T', 'D', BCD seconds, minutes, hours, weekday bit, day, month, year-2000.
void FillPcClock(Frame& frame, const LocalDateTime& now);
// The C library's 24-character text of a time: "Sun Dec 31 23:59:58 2023".
std::string FormatCTime(const LocalDateTime& now);

// ---- request builders (each returns the number of bytes to send) ----
std::size_t BuildGetDevice(Frame& f);                                  // 7
std::size_t BuildGetDeviceWithClock(Frame& f, const LocalDateTime& t); // 19, bytes 7..9 untouched
std::size_t BuildGetLiveData(Frame& f);                                // 5
std::size_t BuildSetDo(Frame& f, std::uint8_t selector, std::uint8_t state); // 7
std::size_t BuildSetLocator(Frame& f); // 7, bytes 5 and 6 keep the deferred parameters
std::size_t BuildSetOffsets(Frame& f, const SensorOffsets& offsets);            // 14, sub-item 0x18
std::size_t BuildSetDisplay(Frame& f, const DisplayConfig& display);            // 8, sub-item 0x20
std::size_t BuildSetFuncCfg(Frame& f, const LogConfig& log);                    // 23
std::size_t BuildSetRangeCfg(Frame& f, const OutputRules& rules);               // 25
std::size_t BuildTestItem(Frame& f, std::uint8_t item, std::uint32_t argument); // 10
// Settings file header: frame cleared to 60 bytes first. 0 when the name does not fit (43 bytes).
std::size_t BuildSendFile(Frame& f, std::string_view name, std::uint32_t length,
                          std::uint32_t checksum);
// Firmware header (Send_File or Send_MCUImg): 40 bytes cleared first. 0 when the name does not fit.
std::size_t BuildFirmwareHeader(Frame& f, std::uint8_t command, std::string_view name,
                                std::uint32_t length, std::uint32_t checksum);
// Del_File: 40 bytes, not cleared. 0 when the name does not fit (23 bytes).
std::size_t BuildDelFile(Frame& f, std::string_view name);
std::size_t BuildReadSpiBuffer(Frame& f, std::uint32_t start, std::uint32_t length); // 32
std::size_t BuildGetLogRecord(Frame& f);                                             // 5
std::size_t BuildGetMcuImgChecksum(Frame& f, std::uint32_t checksum);                // 9
std::size_t BuildSetMcuImgUpdate(Frame& f, std::uint32_t checksum);                  // 9
std::size_t BuildM4Reset(Frame& f);                                                  // 5
std::size_t BuildKillFlashConfig(Frame& f);                                          // 6
std::size_t BuildSetWifiMode(Frame& f, bool accessPoint);                            // 6
// 6 + key length; 0 when the key is empty or longer than 5 bytes.
std::size_t BuildSetWebKey(Frame& f, std::string_view key);
std::size_t BuildSetModbusCfg(Frame& f); // 5

// Byte sum of content, as the file and firmware headers carry it (low 32 bits go on the wire).
std::uint64_t ByteSum(ByteSpan content);

} // namespace quillon
