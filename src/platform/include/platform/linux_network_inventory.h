#pragma once
// The PC's network on Linux: IPv4 addresses from Qt, keyed by interface index, and Wi-Fi
// interfaces from sysfs, whose ifindex file carries the same index so both lists pair up.

#include "platform/network_inventory.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillon {

// One interface as the address source reports it.
struct InterfaceAddresses {
  int index = 0;
  std::string name;
  std::vector<std::string> ipv4; // dotted texts
};
using AddressSource = std::function<std::vector<InterfaceAddresses>()>;

// Every interface the system knows, with its IPv4 addresses (QNetworkInterface).
std::vector<InterfaceAddresses> SystemInterfaceAddresses();

class LinuxNetworkInventory final : public NetworkInventory {
public:
  static constexpr const char* kSysfsRoot = "/sys/class/net";

  LinuxNetworkInventory();
  LinuxNetworkInventory(std::filesystem::path sysfsRoot, AddressSource addresses);

  AdapterListing ListIpv4Adapters() override;
  WifiListing ListWifiInterfaces() override;
  std::vector<Ipv4Network> ListIpv4Networks() override;

private:
  std::filesystem::path sysfsRoot_;
  AddressSource addresses_;
};

} // namespace quillon
