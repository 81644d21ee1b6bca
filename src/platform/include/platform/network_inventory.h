#pragma once
// What the PC's network looks like: its IPv4 adapters and its Wi-Fi interfaces, paired by id.

#include "core/logger_address.h"

#include <cstddef>
#include <string>
#include <string_view>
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
  // The networks the PC's IPv4 addresses are on, where the system tells their masks: their
  // broadcast addresses are no logger's.
  virtual std::vector<Ipv4Network> ListIpv4Networks() { return {}; }
};

// How many connected Wi-Fi interfaces have an IPv4 address beginning with prefix (as text). An
// interface counts once, whichever of its addresses matched; only the first maxConnected
// connected interfaces are looked at.
std::size_t CountWifiOnPrefix(const AdapterListing& adapters, const WifiListing& wifi,
                              std::string_view prefix, std::size_t maxConnected = 10);

} // namespace quillon
