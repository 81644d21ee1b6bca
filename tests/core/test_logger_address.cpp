// The logger address rule: what it takes, the one form it gives back, and why it refuses.
#include "core/logger_address.h"

#include "support/logger_address_cases.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Each case gives the typed text, the expected fault and either the one form used, in which case
// the problem is empty, or a fragment the problem must contain, in which case there are no octets.
TEST(LoggerAddress, TakesOnlyAUnicastHostAndGivesItsOneForm) {
  for (const test::LoggerAddressCase& c : test::kLoggerAddressCases) {
    const LoggerAddressCheck check = CheckLoggerAddress(c.typed);
    EXPECT_EQ(check.fault, c.fault) << c.typed;
    if (c.used) {
      EXPECT_EQ(check.Text(), c.used) << c.typed;
      EXPECT_TRUE(check.problem.empty()) << c.typed;
    } else {
      EXPECT_FALSE(check.octets) << c.typed;
      EXPECT_NE(check.problem.find(c.problem), std::string::npos)
          << c.typed << ": " << check.problem;
    }
  }
  // Leading zeros are dropped, so "077" and "001" read as 77 and 1. Prefix keeps the first three
  // octets with a trailing dot.
  EXPECT_EQ(CheckLoggerAddress("192.168.077.001").Prefix(), "192.168.77.");
}

TEST(LoggerAddress, RefusesTheBroadcastAddressOfAKnownNetwork) {
  const Ipv4Network networks[] = {
      {{192, 168, 77, 20}, 24}, {{10, 0, 0, 0}, 8}, {{172, 16, 0, 1}, 31}};
  const std::pair<const char*, bool> cases[] = {
      {"192.168.77.255", false}, {"10.255.255.255", false}, {"10.0.0.255", true},
      {"192.168.78.255", true},  {"172.16.0.1", true},      {"192.168.77.1", true},
  };
  for (const auto& [typed, taken] : cases) {
    const LoggerAddressCheck check = CheckLoggerAddress(typed, networks);
    EXPECT_EQ(check.octets.has_value(), taken) << typed << ": " << check.problem;
  }
  EXPECT_EQ(CheckLoggerAddress("192.168.77.255", networks).problem,
            "192.168.77.255 is the broadcast address of the network 192.168.77.20/24, not one "
            "logger's");
}

} // namespace
} // namespace quillon
