#include "platform/loopback_network_inventory.h"

namespace quillon {

AdapterListing LoopbackNetworkInventory::ListIpv4Adapters() {
  return {{{kInterfaceId, {kAddress}}}, {}};
}

WifiListing LoopbackNetworkInventory::ListWifiInterfaces() {
  return {{{kInterfaceId, true}}, {}};
}

} // namespace quillon
