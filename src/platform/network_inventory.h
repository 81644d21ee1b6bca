#pragma once
// What the PC's network looks like: its IPv4 adapters and its Wi-Fi interfaces, paired by id.

#include <string>
#include <vector>

namespace quillon {

struct Ipv4Adapter {
  std::string id;                     // same text as the Wi-Fi interface of the same device
  std::vector<std::string> addresses; // dotted IPv4 texts, in no useful order
};

struct WifiInterface {
  std::string id;
  bool connected = false;
};

struct AdapterListing {
  std::vector<Ipv4Adapter> adapters;
  std::string error; // not empty when the system could not list them
};

struct WifiListing {
  std::vector<WifiInterface> interfaces;
  std::string error;
};

class NetworkInventory {
public:
  virtual ~NetworkInventory() = default;
  virtual AdapterListing ListIpv4Adapters() = 0;
  virtual WifiListing ListWifiInterfaces() = 0;
};

} // namespace quillon
