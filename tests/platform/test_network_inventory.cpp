/*
 * Tests LinuxNetworkInventory against a fake /sys/class/net tree in a temporary folder, with IPv4
 * addresses supplied by a lambda instead of the system. FakeSysfs writes ifindex, operstate and
 * uevent files per interface and adds the Wi-Fi marker picked by Marker. InventoryOver joins such
 * a tree and an address list into an inventory. The tests cover Wi-Fi detection, adapter listing,
 * pairing adapters with Wi-Fi interfaces by index through CountWifiOnPrefix, error texts, the real
 * machine's loopback, and LoopbackNetworkInventory.
 */
#include "platform/linux_network_inventory.h"
#include "platform/loopback_network_inventory.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quillon {
namespace {

namespace fs = std::filesystem;

// The three non-None values each add one marker that makes an interface Wi-Fi: a phy80211 folder,
// DEVTYPE=wlan in uevent, or a wireless folder.
enum class Marker { None, Phy80211, UeventWlan, LegacyWireless };

// A /sys/class/net look-alike in a temporary folder.
class FakeSysfs {
public:
  // An invalid temporary folder is recorded as a failure, but the test still goes on.
  FakeSysfs() { EXPECT_TRUE(dir_.isValid()); }

  fs::path Root() const { return fs::path(dir_.path().toStdString()); }

  // For example, AddInterface("eth5", 7, "up", UeventWlan) writes ifindex "7\n", operstate "up\n"
  // and uevent "DEVTYPE=wlan\nINTERFACE=eth5\nIFINDEX=7\n".
  void AddInterface(const std::string& name, int index, const std::string& operstate,
                    Marker marker) {
    const fs::path interfaceDir = Root() / name;
    fs::create_directories(interfaceDir);
    Write(interfaceDir / "ifindex", std::to_string(index) + "\n");
    Write(interfaceDir / "operstate", operstate + "\n");
    std::string uevent = "INTERFACE=" + name + "\nIFINDEX=" + std::to_string(index) + "\n";
    if (marker == Marker::UeventWlan)
      uevent = "DEVTYPE=wlan\n" + uevent;
    Write(interfaceDir / "uevent", uevent);
    if (marker == Marker::Phy80211)
      fs::create_directories(interfaceDir / "phy80211");
    if (marker == Marker::LegacyWireless)
      fs::create_directories(interfaceDir / "wireless");
  }

  // The stream opens in truncating mode, so this also replaces a file AddInterface already wrote.
  // UeventMustSayWlanExactly relies on that. Write errors are not reported.
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

private:
  QTemporaryDir dir_;
};

LinuxNetworkInventory InventoryOver(const FakeSysfs& sysfs,
                                    std::vector<InterfaceAddresses> addresses = {}) {
  // The list is captured by value, so the lambda returns the same addresses on every call after
  // the argument is gone.
  return LinuxNetworkInventory(sysfs.Root(), [addresses] { return addresses; });
}

struct WifiCase {
  const char* label;
  const char* name;
  Marker marker;
  const char* operstate;
  // listed means the interface appears as Wi-Fi at all; connected is the expected flag when it is
  // listed.
  bool listed;
  bool connected;
};

void PrintTo(const WifiCase& c, std::ostream* os) {
  *os << c.label;
}

class WifiDetection : public testing::TestWithParam<WifiCase> {};

TEST_P(WifiDetection, JudgesBySysfsMarkersAndOperstate) {
  const WifiCase& c = GetParam();
  FakeSysfs sysfs;
  // Every case uses index 7, and a listed interface's id is that index as text.
  sysfs.AddInterface(c.name, 7, c.operstate, c.marker);

  const WifiListing listing = InventoryOver(sysfs).ListWifiInterfaces();

  EXPECT_EQ(listing.error, "");
  if (!c.listed) {
    EXPECT_TRUE(listing.interfaces.empty());
    return;
  }
  ASSERT_EQ(listing.interfaces.size(), 1u);
  EXPECT_EQ(listing.interfaces[0].id, "7");
  EXPECT_EQ(listing.interfaces[0].connected, c.connected);
}

// Only markers make an interface Wi-Fi, and only the exact operstate "up" makes it connected.
// Dormant, down, unknown and "upper" are listed but not connected.
INSTANTIATE_TEST_SUITE_P(
    Cases, WifiDetection,
    testing::Values(WifiCase{"Wired", "enp3s0", Marker::None, "up", false, false},
                    // A Wi-Fi-looking name proves nothing without a marker.
                    WifiCase{"WlanNamedWired", "wlan0", Marker::None, "up", false, false},
                    WifiCase{"Phy80211", "enx001122", Marker::Phy80211, "up", true, true},
                    WifiCase{"UeventDevtype", "eth5", Marker::UeventWlan, "up", true, true},
                    WifiCase{"LegacyWirelessFolder", "ra0", Marker::LegacyWireless, "up", true,
                             true},
                    WifiCase{"Dormant", "wlp2s0", Marker::Phy80211, "dormant", true, false},
                    WifiCase{"Down", "wlp2s0", Marker::Phy80211, "down", true, false},
                    WifiCase{"Unknown", "wlp2s0", Marker::Phy80211, "unknown", true, false},
                    WifiCase{"UpPrefixOnly", "wlp2s0", Marker::Phy80211, "upper", true, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LinuxNetworkInventory, UeventMustSayWlanExactly) {
  FakeSysfs sysfs;
  sysfs.AddInterface("br0", 3, "up", Marker::None);
  // Neither file has a line that is exactly DEVTYPE=wlan. br0 has DEVTYPE=bridge and mentions the
  // text only inside another key's value, and wlx0 has the value "wlanx".
  FakeSysfs::Write(sysfs.Root() / "br0" / "uevent", "DEVTYPE=bridge\nNOTE=DEVTYPE=wlan\n");
  sysfs.AddInterface("wlx0", 4, "up", Marker::None);
  FakeSysfs::Write(sysfs.Root() / "wlx0" / "uevent", "DEVTYPE=wlanx\n");

  EXPECT_TRUE(InventoryOver(sysfs).ListWifiInterfaces().interfaces.empty());
}

int CountOnPrefix(NetworkInventory& inventory, const std::string& prefix) {
  // The count is returned as a size type and narrowed to int for comparison.
  return static_cast<int>(
      CountWifiOnPrefix(inventory.ListIpv4Adapters(), inventory.ListWifiInterfaces(), prefix));
}

// Address entries are {ifindex, name, addresses}. A Wi-Fi interface counts only when its adapter,
// matched by index, has an address on the prefix and it is connected. In the third case three
// Wi-Fi adapters are on the prefix, but dormant wlp4s0 drops the count to 2.
TEST(LinuxNetworkInventory, PairsAdaptersWithWifiInterfacesByIndex) {
  const std::string prefix = "192.168.77.";
  {
    SCOPED_TRACE("wired on the logger network, Wi-Fi elsewhere");
    FakeSysfs sysfs;
    sysfs.AddInterface("eth0", 2, "up", Marker::None);
    sysfs.AddInterface("wlp3s0", 3, "up", Marker::Phy80211);
    auto inventory =
        InventoryOver(sysfs, {{2, "eth0", {"192.168.77.20"}}, {3, "wlp3s0", {"10.0.0.4"}}});
    EXPECT_EQ(CountOnPrefix(inventory, prefix), 0);
  }
  {
    SCOPED_TRACE("one Wi-Fi on the logger network, wired elsewhere");
    FakeSysfs sysfs;
    sysfs.AddInterface("eth0", 2, "up", Marker::None);
    sysfs.AddInterface("wlp3s0", 3, "up", Marker::UeventWlan);
    auto inventory =
        InventoryOver(sysfs, {{2, "eth0", {"10.1.1.1"}}, {3, "wlp3s0", {"192.168.77.2"}}});
    EXPECT_EQ(CountOnPrefix(inventory, prefix), 1);
  }
  {
    SCOPED_TRACE("two Wi-Fi on the logger network, one still authenticating");
    FakeSysfs sysfs;
    sysfs.AddInterface("wlp3s0", 3, "up", Marker::Phy80211);
    sysfs.AddInterface("wlx5c", 9, "up", Marker::Phy80211);
    sysfs.AddInterface("wlp4s0", 4, "dormant", Marker::Phy80211);
    auto inventory = InventoryOver(sysfs, {{3, "wlp3s0", {"192.168.77.2"}},
                                           {9, "wlx5c", {"192.168.77.3"}},
                                           {4, "wlp4s0", {"192.168.77.4"}}});
    EXPECT_EQ(CountOnPrefix(inventory, prefix), 2);
  }
}

TEST(LinuxNetworkInventory, ListsEveryIpv4AddressOfAnInterface) {
  FakeSysfs sysfs;
  auto inventory = InventoryOver(sysfs, {{1, "lo", {"127.0.0.1"}},
                                         {5, "wlp3s0", {"10.0.0.4", "192.168.77.2", "172.16.0.9"}},
                                         {6, "eth1", {}}});

  // The sysfs tree is empty, yet all three adapters are listed: adapters come from the address
  // source alone, in its order, including eth1 with no address.
  const AdapterListing listing = inventory.ListIpv4Adapters();

  EXPECT_EQ(listing.error, "");
  ASSERT_EQ(listing.adapters.size(), 3u);
  EXPECT_EQ(listing.adapters[1].id, "5");
  EXPECT_EQ(listing.adapters[1].addresses,
            (std::vector<std::string>{"10.0.0.4", "192.168.77.2", "172.16.0.9"}));
  EXPECT_EQ(listing.adapters[2].id, "6");
  EXPECT_TRUE(listing.adapters[2].addresses.empty());
}

TEST(LinuxNetworkInventory, UnreadableSysfsRootGivesAnErrorText) {
  FakeSysfs sysfs;
  FakeSysfs::Write(sysfs.Root() / "plain-file", "not a folder");
  // A missing path and a path that is a plain file must both give a non-empty error and no
  // interfaces.
  for (const fs::path& root : {sysfs.Root() / "missing", sysfs.Root() / "plain-file"}) {
    SCOPED_TRACE(root.string());
    LinuxNetworkInventory inventory(root, [] { return std::vector<InterfaceAddresses>{}; });
    const WifiListing listing = inventory.ListWifiInterfaces();
    EXPECT_NE(listing.error, "");
    EXPECT_TRUE(listing.interfaces.empty());
  }
}

TEST(LinuxNetworkInventory, FailingAddressSourceGivesAnErrorText) {
  FakeSysfs sysfs;
  LinuxNetworkInventory inventory(sysfs.Root(), []() -> std::vector<InterfaceAddresses> {
    throw std::runtime_error("netlink refused");
  });
  const AdapterListing listing = inventory.ListIpv4Adapters();
  // The exception's message is carried into the error text, and no adapters are returned.
  EXPECT_NE(listing.error.find("netlink refused"), std::string::npos);
  EXPECT_TRUE(listing.adapters.empty());
}

// The production sources on this machine: loopback's adapter id is the ifindex sysfs reports.
TEST(LinuxNetworkInventory, SystemLoopbackIdMatchesSysfsIfindex) {
  std::ifstream ifindexFile("/sys/class/net/lo/ifindex");
  std::string ifindex;
  if (!(ifindexFile >> ifindex))
    GTEST_SKIP() << "no sysfs here";

  // The default constructor uses the machine's own sysfs and address source.
  const AdapterListing listing = LinuxNetworkInventory().ListIpv4Adapters();

  EXPECT_EQ(listing.error, "");
  const auto lo = std::find_if(listing.adapters.begin(), listing.adapters.end(),
                               [&](const Ipv4Adapter& a) { return a.id == ifindex; });
  ASSERT_NE(lo, listing.adapters.end());
  EXPECT_NE(std::find(lo->addresses.begin(), lo->addresses.end(), "127.0.0.1"),
            lo->addresses.end());
}

TEST(LoopbackNetworkInventory, LoopbackIsTheOneConnectedWifiInterface) {
  LoopbackNetworkInventory inventory;
  EXPECT_EQ(CountOnPrefix(inventory, "127.0.0."), 1);
  EXPECT_EQ(inventory.ListWifiInterfaces().interfaces.size(), 1u);
}

} // namespace
} // namespace quillon
