#pragma once
// The command codes the logger answers, by the names the utility's catalogue gives them, and the
// sub-items of the two commands that carry one. The logger keeps its own list so that it never
// reads the utility's.

#include <cstdint>

namespace quillon::sim::code {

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

// Set_Item_Sub items.
inline constexpr std::uint8_t kItemOffsets = 0x18;
inline constexpr std::uint8_t kItemDisplay = 0x20;

// Test_Item_Sub items (the service panel's buttons).
inline constexpr std::uint8_t kTestErase = 0x10;
inline constexpr std::uint8_t kTestStart = 0x11;
inline constexpr std::uint8_t kTestStopDisplay = 0x12;
inline constexpr std::uint8_t kTestDumpPage = 0x13;
inline constexpr std::uint8_t kTestChipErase = 0x14;
inline constexpr std::uint8_t kTestDumpFram = 0x15;
inline constexpr std::uint8_t kTestWriteFram = 0x16;

// Get_Device's marker ("TD") that the PC's clock follows in the long form.
inline constexpr std::uint8_t kClockMarker[2] = {0x54, 0x44};

} // namespace quillon::sim::code
