/*
 * Serves adapter, Wi-Fi and IPv4 network listings that a test sets beforehand, and each List call
 * returns a copy of the last values set. Entries and error text are set by separate calls, so one
 * listing can carry both.
 */
#pragma once
// A network inventory whose answers tests set directly.

#include "platform/network_inventory.h"

#include <utility>

namespace quillon {

class ScriptedNetworkInventory final : public NetworkInventory {
public:
  AdapterListing ListIpv4Adapters() override { return adapters_; }
  WifiListing ListWifiInterfaces() override { return wifi_; }
  std::vector<Ipv4Network> ListIpv4Networks() override { return networks_; }

  void SetAdapters(std::vector<Ipv4Adapter> adapters) { adapters_.adapters = std::move(adapters); }
  void SetWifiInterfaces(std::vector<WifiInterface> interfaces) {
    wifi_.interfaces = std::move(interfaces);
  }
  void SetNetworks(std::vector<Ipv4Network> networks) { networks_ = std::move(networks); }
  void SetAdapterError(std::string error) { adapters_.error = std::move(error); }
  void SetWifiError(std::string error) { wifi_.error = std::move(error); }

  // One connected Wi-Fi interface with the given id carrying the given addresses.
  void SetSingleWifi(std::string id, std::vector<std::string> addresses) {
    // The id is copied into the adapter here before the next line moves it into the interface, so
    // both listings carry the same id.
    SetAdapters({{id, std::move(addresses)}});
    SetWifiInterfaces({{std::move(id), true}});
  }

private:
  AdapterListing adapters_;
  WifiListing wifi_;
  std::vector<Ipv4Network> networks_;
};

} // namespace quillon
