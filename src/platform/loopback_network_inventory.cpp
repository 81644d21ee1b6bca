#include "platform/loopback_network_inventory.h"

namespace quillon {

AdapterListing LoopbackNetworkInventory::ListIpv4Adapters() {
  return {{{kInterfaceId, {kAddress}}}, {}};
}

WifiListing LoopbackNetworkInventory::ListWifiInterfaces() {
  return {{{kInterfaceId, true}}, {}};
}

std::vector<Ipv4Network> LoopbackNetworkInventory::ListIpv4Networks() {
  return {{{127, 0, 0, 1}, 8}};
}

} // namespace quillon
