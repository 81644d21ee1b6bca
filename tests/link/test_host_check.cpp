// Counting the PC's interfaces on the logger network. No traffic: the inventory is scripted.
#include "link_fixture.h"

namespace quillon::testing {
namespace {

using HostCheck = LinkTest;

// An interface counts only when its id is listed as connected Wi-Fi and it has at least one
// address that starts with the session prefix text. Several matching addresses count once.
TEST_F(HostCheck, CountsConnectedWifiInterfacesOnThePrefix) {
  session.subnetPrefix = "192.168.77.";
  session.deviceIp = "192.168.77.1";
  struct Case {
    const char* name;
    std::vector<Ipv4Adapter> adapters;
    std::vector<WifiInterface> wifi;
    int expected;
  };
  const std::vector<Case> cases = {
      {"wifi on the network, also wired elsewhere",
       {{"2", {"192.168.77.20"}}, {"3", {"10.0.0.7"}}},
       {{"2", true}},
       1},
      {"wired only", {{"3", {"192.168.77.20"}}}, {{"2", true}}, 0},
      {"two wifi on the network",
       {{"2", {"192.168.77.20"}}, {"4", {"192.168.77.21"}}},
       {{"2", true}, {"4", true}},
       2},
      {"wifi not connected", {{"2", {"192.168.77.20"}}}, {{"2", false}}, 0},
      {"several addresses count once",
       {{"2", {"10.0.0.1", "192.168.77.3", "192.168.77.4"}}},
       {{"2", true}},
       1},
      {"prefix compared as text", {{"2", {"192.168.77.200"}}}, {{"2", true}}, 1},
  };
  for (const Case& c : cases) {
    // Both lists are replaced on each case, so no adapter from an earlier case carries over.
    inventory.SetAdapters(c.adapters);
    inventory.SetWifiInterfaces(c.wifi);
    EXPECT_EQ(link.CountDeviceInterfaces(), c.expected) << c.name;
  }
}

TEST_F(HostCheck, ShortPrefixMatchesAsText) {
  session.subnetPrefix = "192.168.7";
  inventory.SetSingleWifi("2", {"192.168.77.20"});
  EXPECT_EQ(link.CountDeviceInterfaces(), 1);
}

TEST_F(HostCheck, FailureTextsNameTheCause) {
  // Two matching interfaces are refused as ambiguous and drop the link. No matching interface at
  // all gives a different text and also disables the outputs.
  inventory.SetAdapters({{"2", {"127.0.0.5"}}, {"4", {"127.0.0.6"}}});
  inventory.SetWifiInterfaces({{"2", true}, {"4", true}});
  session.linked = true;
  EXPECT_FALSE(link.CheckHostLink());
  EXPECT_EQ(status.model.text, "Same multiple IP found!!");
  EXPECT_EQ(status.model.colour, colour::Red);
  EXPECT_FALSE(session.linked);

  inventory.SetSingleWifi("2", {"10.9.9.9"});
  EXPECT_FALSE(link.CheckHostLink());
  EXPECT_EQ(status.model.text, "Device not found!!");
  EXPECT_FALSE(status.outputsEnabled);
}

TEST_F(HostCheck, ListingErrorsAreTracedNotFatal) {
  inventory.SetSingleWifi("2", {"127.0.0.1"});
  EXPECT_TRUE(link.CheckHostLink());
  // The Wi-Fi service failing: the last list is used again.
  inventory.SetWifiInterfaces({});
  inventory.SetWifiError("service down");
  EXPECT_TRUE(link.CheckHostLink());
  // The adapter listing failing: nothing counts this time.
  inventory.SetAdapterError("no memory");
  EXPECT_FALSE(link.CheckHostLink());
  EXPECT_TRUE(Traced("Adapter list error: no memory"));
}

} // namespace
} // namespace quillon::testing
