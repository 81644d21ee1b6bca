#include "command_catalogue.h"

namespace quillon::sim {

namespace {

struct CatalogueEntry {
  std::uint8_t code;
  const char* name;
  std::size_t shortest;
  std::size_t longest;
};

// Set_WEB_Key and Set_Item_Sub are sized by byte 5 and handled in SizeOfRequest.
constexpr CatalogueEntry kCatalogue[] = {
    {0x1D, "Set_Locator", 7, 7},
    {0x21, "Get_Device", 7, 19}, // 19 with the PC clock
    {0x25, "Get_MCUImg_CheckSum", 9, 9},
    {0x26, "Set_MCUImg_Update", 9, 9},
    {0x2D, "M4_Reset", 5, 5},
    {0x30, "Set_WiFi_Mode", 6, 6},
    {0x32, "Set_WEB_Key", 6, 6},
    {0x33, "Set_Item_Sub", 6, 6},
    {0x58, "Read_SPI_Buffer", 32, 32},
    {0x5A, "Send_MCUImg", 40, 40},
    {0x5D, "Del_File", 40, 40},
    {0x5E, "Kill_Flash_Config", 6, 6},
    {0x5F, "Send_File", 40, 60}, // 40 as a firmware header, 60 for a settings file
    {0x60, "Get_Log_Record", 5, 5},
    {0x70, "Test_Item_Sub", 10, 10},
    {0xD0, "Set_DO", 7, 7},
    {0xD6, "Set_Range_Cfg", 25, 25},
    {0xD7, "Set_Func_Cfg", 23, 23},
    {0xD8, "Get_Live_Data", 5, 5},
    {0xDC, "Set_Modbus_Cfg", 5, 5},
};

const CatalogueEntry* Find(std::uint8_t code) {
  for (const CatalogueEntry& entry : kCatalogue) {
    if (entry.code == code) {
      return &entry;
    }
  }
  return nullptr;
}

} // namespace

std::size_t BytesToSize(std::uint8_t command) {
  return (command == 0x32 || command == 0x33) ? 6 : 5;
}

std::optional<RequestSize> SizeOfRequest(std::span<const std::uint8_t> head) {
  if (head.size() < 5) {
    return std::nullopt;
  }
  const std::uint8_t code = head[4];
  const CatalogueEntry* entry = Find(code);
  if (entry == nullptr) {
    return std::nullopt;
  }
  if (code == 0x32 && head.size() >= 6) {
    const std::size_t size = 6 + head[5];
    return RequestSize{size, size};
  }
  if (code == 0x33 && head.size() >= 6) {
    // Sensor offsets carry four words, display settings two bytes; other sub-items are unknown
    // to this logger and are refused after their first six bytes.
    const std::size_t size = head[5] == 0x18 ? 14 : head[5] == 0x20 ? 8 : 6;
    return RequestSize{size, size};
  }
  return RequestSize{entry->shortest, entry->longest};
}

const char* CommandName(std::uint8_t command) {
  const CatalogueEntry* entry = Find(command);
  return entry != nullptr ? entry->name : "unknown";
}

} // namespace quillon::sim
