#pragma once
// Treats loopback as the logger network: the loopback interface is the one connected Wi-Fi
// interface, with address 127.0.0.1. For a stand-in logger listening on loopback.

#include "platform/network_inventory.h"

namespace quillon {

class LoopbackNetworkInventory final : public NetworkInventory {
public:
  static constexpr const char* kInterfaceId = "lo";
  static constexpr const char* kAddress = "127.0.0.1";

  AdapterListing ListIpv4Adapters() override;
  WifiListing ListWifiInterfaces() override;
  std::vector<Ipv4Network> ListIpv4Networks() override;
};

} // namespace quillon
