/*
 * Counts connected Wi-Fi interfaces whose IPv4 adapter, matched by id, has an address starting
 * with prefix.
 */
#include "platform/network_inventory.h"

#include <algorithm>

namespace quillon {

std::size_t CountWifiOnPrefix(const AdapterListing& adapters, const WifiListing& wifi,
                              std::string_view prefix, std::size_t maxConnected) {
  std::size_t count = 0;
  std::size_t connectedSeen = 0;
  for (const WifiInterface& interface : wifi.interfaces) {
    if (!interface.connected)
      continue;
    // Unconnected interfaces do not use up the limit; with maxConnected 2, the third connected
    // interface ends the loop.
    if (++connectedSeen > maxConnected)
      break;
    for (const Ipv4Adapter& adapter : adapters.adapters) {
      if (adapter.id == interface.id &&
          std::any_of(adapter.addresses.begin(), adapter.addresses.end(),
                      [&](const std::string& a) { return std::string_view(a).starts_with(prefix); }))
        ++count;
    }
  }
  return count;
}

} // namespace quillon
