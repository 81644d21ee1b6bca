#include "platform/linux_network_inventory.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

#include <algorithm>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace quillon {
namespace {

namespace fs = std::filesystem;

// sysfs attributes are short texts ending in a newline.
std::optional<std::string> ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  std::string value = text.str();
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
    value.pop_back();
  return value;
}

bool Exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

bool UeventSaysWlan(const fs::path& interfaceDir) {
  std::ifstream in(interfaceDir / "uevent");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line == "DEVTYPE=wlan")
      return true;
  }
  return false;
}

// cfg80211 devices carry phy80211 and announce DEVTYPE=wlan; drivers older than cfg80211 only
// have the wireless folder. The interface type Qt reports is no guide: it calls some Wi-Fi 7
// radios Ethernet.
bool IsWireless(const fs::path& interfaceDir) {
  return Exists(interfaceDir / "phy80211") || UeventSaysWlan(interfaceDir) ||
         Exists(interfaceDir / "wireless");
}

} // namespace

std::vector<InterfaceAddresses> SystemInterfaceAddresses() {
  std::vector<InterfaceAddresses> result;
  for (const QNetworkInterface& netif : QNetworkInterface::allInterfaces()) {
    InterfaceAddresses entry{netif.index(), netif.name().toStdString(), {}};
    for (const QNetworkAddressEntry& address : netif.addressEntries()) {
      if (address.ip().protocol() == QAbstractSocket::IPv4Protocol)
        entry.ipv4.push_back(address.ip().toString().toStdString());
    }
    result.push_back(std::move(entry));
  }
  return result;
}

LinuxNetworkInventory::LinuxNetworkInventory()
    : LinuxNetworkInventory(kSysfsRoot, SystemInterfaceAddresses) {}

LinuxNetworkInventory::LinuxNetworkInventory(std::filesystem::path sysfsRoot,
                                             AddressSource addresses)
    : sysfsRoot_(std::move(sysfsRoot)), addresses_(std::move(addresses)) {}

AdapterListing LinuxNetworkInventory::ListIpv4Adapters() {
  AdapterListing listing;
  try {
    for (InterfaceAddresses& netif : addresses_()) {
      // Without an index the interface cannot be paired with its Wi-Fi entry.
      if (netif.index <= 0)
        continue;
      listing.adapters.push_back({std::to_string(netif.index), std::move(netif.ipv4)});
    }
  } catch (const std::exception& e) {
    listing.adapters.clear();
    listing.error = std::string("Cannot list network adapters: ") + e.what();
  }
  return listing;
}

WifiListing LinuxNetworkInventory::ListWifiInterfaces() {
  WifiListing listing;
  std::vector<fs::path> interfaceDirs;
  std::error_code error;
  for (fs::directory_iterator it(sysfsRoot_, error); !error && it != fs::directory_iterator();
       it.increment(error))
    interfaceDirs.push_back(it->path());
  if (error) {
    listing.error = "Cannot read " + sysfsRoot_.string() + ": " + error.message();
    return listing;
  }
  // Directory order is arbitrary; name order keeps repeated checks alike.
  std::sort(interfaceDirs.begin(), interfaceDirs.end());

  for (const fs::path& dir : interfaceDirs) {
    if (!IsWireless(dir))
      continue;
    const std::optional<std::string> index = ReadAttribute(dir / "ifindex");
    if (!index || index->empty())
      continue; // gone while we looked, or not an interface at all
    // "dormant" means the link is up but still authenticating: not yet on the network.
    const bool connected = ReadAttribute(dir / "operstate") == std::optional<std::string>("up");
    listing.interfaces.push_back({*index, connected});
  }
  return listing;
}

std::vector<Ipv4Network> LinuxNetworkInventory::ListIpv4Networks() {
  std::vector<Ipv4Network> networks;
  for (const QNetworkInterface& netif : QNetworkInterface::allInterfaces()) {
    for (const QNetworkAddressEntry& entry : netif.addressEntries()) {
      if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.prefixLength() < 0)
        continue;
      const quint32 value = entry.ip().toIPv4Address();
      networks.push_back({{std::uint8_t(value >> 24), std::uint8_t(value >> 16),
                           std::uint8_t(value >> 8), std::uint8_t(value)},
                          entry.prefixLength()});
    }
  }
  return networks;
}

} // namespace quillon
