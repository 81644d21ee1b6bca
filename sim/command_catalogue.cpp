/*
 * Gives the logger a printable name and the byte length of the whole request for each command code
 * it accepts, because frames carry no length field. A connection reads five bytes, then
 * BytesToSize() of them, and asks SizeOfRequest() where the request ends. SizeOfRequest() and
 * CommandName() both look codes up through Find(), a linear search of the fixed table.
 */
#include "command_catalogue.h"

#include "command_codes.h"

namespace quillon::sim {

namespace {

// Lengths count the whole request, magic and code byte included, and are equal for codes with a
// single form.
struct CatalogueEntry {
  std::uint8_t code;
  const char* name;
  std::size_t shortest;
  std::size_t longest;
};

// Set_WEB_Key and Set_Item_Sub are sized by byte 5 and handled in SizeOfRequest.
constexpr CatalogueEntry kCatalogue[] = {
    {code::Set_Locator, "Set_Locator", 7, 7},
    {code::Get_Device, "Get_Device", 7, 19}, // 19 with the PC clock
    {code::Get_MCUImg_CheckSum, "Get_MCUImg_CheckSum", 9, 9},
    {code::Set_MCUImg_Update, "Set_MCUImg_Update", 9, 9},
    {code::M4_Reset, "M4_Reset", 5, 5},
    {code::Set_WiFi_Mode, "Set_WiFi_Mode", 6, 6},
    {code::Set_WEB_Key, "Set_WEB_Key", 6, 6},
    {code::Set_Item_Sub, "Set_Item_Sub", 6, 6},
    {code::Read_SPI_Buffer, "Read_SPI_Buffer", 32, 32},
    {code::Send_MCUImg, "Send_MCUImg", 40, 40},
    {code::Del_File, "Del_File", 40, 40},
    {code::Kill_Flash_Config, "Kill_Flash_Config", 6, 6},
    {code::Send_File, "Send_File", 40, 60}, // 40 as a firmware header, 60 for a settings file
    {code::Get_Log_Record, "Get_Log_Record", 5, 5},
    {code::Test_Item_Sub, "Test_Item_Sub", 10, 10},
    {code::Set_DO, "Set_DO", 7, 7},
    {code::Set_Range_Cfg, "Set_Range_Cfg", 25, 25},
    {code::Set_Func_Cfg, "Set_Func_Cfg", 23, 23},
    {code::Get_Live_Data, "Get_Live_Data", 5, 5},
    {code::Set_Modbus_Cfg, "Set_Modbus_Cfg", 5, 5},
};

// The first entry with the code wins, and an unknown code gives nullptr, which both callers treat
// as a code the logger does not know.
const CatalogueEntry* Find(std::uint8_t command) {
  for (const CatalogueEntry& entry : kCatalogue) {
    if (entry.code == command) {
      return &entry;
    }
  }
  return nullptr;
}

} // namespace

std::size_t BytesToSize(std::uint8_t command) {
  return (command == code::Set_WEB_Key || command == code::Set_Item_Sub) ? 6 : 5;
}

// Gives nothing when fewer than five bytes are given, because the code sits at index 4, and
// nothing for a code missing from kCatalogue.
std::optional<RequestSize> SizeOfRequest(std::span<const std::uint8_t> head) {
  if (head.size() < 5) {
    return std::nullopt;
  }
  const std::uint8_t command = head[4];
  const CatalogueEntry* entry = Find(command);
  if (entry == nullptr) {
    return std::nullopt;
  }
  // A key of ten bytes (head[5] = 10) gives a request of 16 bytes, and both forms are 16. With
  // only five bytes in head, the table's 6 is used instead.
  if (command == code::Set_WEB_Key && head.size() >= 6) {
    const std::size_t size = 6 + head[5];
    return RequestSize{size, size};
  }
  // For example, head[5] = 0x18 gives 14 bytes, 0x20 gives 8, and any other sub-item gives 6.
  if (command == code::Set_Item_Sub && head.size() >= 6) {
    // Sensor offsets carry four words, display settings two bytes; other sub-items are unknown
    // to this logger and are refused after their first six bytes.
    const std::size_t size = head[5] == code::kItemOffsets   ? 14
                             : head[5] == code::kItemDisplay ? 8
                                                             : 6;
    return RequestSize{size, size};
  }
  // For example, Get_Device gives {7, 19}, and the reader takes 19 bytes when the PC clock
  // follows.
  return RequestSize{entry->shortest, entry->longest};
}

// Returns "unknown" rather than nullptr, so callers can join it into printed lines without
// checking.
const char* CommandName(std::uint8_t command) {
  const CatalogueEntry* entry = Find(command);
  return entry != nullptr ? entry->name : "unknown";
}

} // namespace quillon::sim
