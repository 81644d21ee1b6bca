/*
 * Builds a running link over either a loopback or a Linux network inventory. In loopback mode, the
 * device address and subnet prefix point at 127.0.0.1. Direct lets an optional port and typed
 * address override the defaults and returns the address error, if any.
 */
#include "link/running_link.h"

#include "platform/linux_network_inventory.h"
#include "platform/loopback_network_inventory.h"

namespace quillon {

namespace {
std::unique_ptr<NetworkInventory> InventoryFor(bool loopbackNetwork) {
  if (loopbackNetwork)
    return std::make_unique<LoopbackNetworkInventory>();
  return std::make_unique<LinuxNetworkInventory>();
}
} // namespace

RunningLink::RunningLink(bool loopbackNetwork) : inventory(InventoryFor(loopbackNetwork)) {
  if (loopbackNetwork)
    link.UseAddress("127.0.0.1", "127.0.0.");
}

std::optional<std::string> RunningLink::Direct(std::optional<std::uint16_t> port,
                                               const std::optional<std::string>& device) {
  if (port)
    link.UsePort(*port);
  if (device)
    return link.ApplyTypedAddress(*device);
  return std::nullopt;
}

} // namespace quillon
