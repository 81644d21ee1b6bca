#pragma once
// The addresses a user may type for a logger, and what becomes of each. One table, walked by the
// rule itself and by every path that takes an address, so none can drift from the others.

#include "core/logger_address.h"

#include <array>

namespace quillon::test {

struct LoggerAddressCase {
  const char* typed;
  const char* used;    // the address in use afterwards; nullptr: refused
  AddressFault fault;  // why it was refused
  const char* problem; // part of the reason given
};

inline constexpr std::array<LoggerAddressCase, 24> kLoggerAddressCases{{
    {"192.168.77.1", "192.168.77.1", AddressFault::None, ""},
    {"10.0.0.5", "10.0.0.5", AddressFault::None, ""},
    {"127.0.0.1", "127.0.0.1", AddressFault::None, ""},
    {"127.000.000.001", "127.0.0.1", AddressFault::None, ""},
    {"10.0.0.255", "10.0.0.255", AddressFault::None, ""}, // a host unless its network says not
    {"223.255.255.254", "223.255.255.254", AddressFault::None, ""},
    {"10.0.0", nullptr, AddressFault::NotFourNumbers, "'' is not a valid integer value"},
    {"10.x.0.5", nullptr, AddressFault::NotFourNumbers, "'x' is not a valid integer value"},
    {"10.1..3", nullptr, AddressFault::NotFourNumbers, "'' is not a valid integer value"},
    {"10.1.2.3x", nullptr, AddressFault::NotFourNumbers, "'3x' is not a valid integer value"},
    {"logger.local", nullptr, AddressFault::NotFourNumbers, "'logger' is not a valid integer"},
    {"", nullptr, AddressFault::NotFourNumbers, "'' is not a valid integer value"},
    {"300.1.1.1", nullptr, AddressFault::NotFourNumbers, "'300' is not a number from 0 to 255"},
    {"10.1.2.-3", nullptr, AddressFault::NotFourNumbers, "'-3' is not a number from 0 to 255"},
    {"0x0A.0.0.5", nullptr, AddressFault::NotFourNumbers, "'0x0A' is not a number from 0 to 255"},
    {"10.0.0.0010", nullptr, AddressFault::NotFourNumbers, "'0010' is not a number from 0 to"},
    {"10.1.2.3.4", nullptr, AddressFault::NotFourNumbers, "has more than four numbers"},
    {"10.1.2.3.", nullptr, AddressFault::NotFourNumbers, "has more than four numbers"},
    {"0.0.0.0", nullptr, AddressFault::NotAHost, "0.0.0.0 names no host"},
    {"0.1.2.3", nullptr, AddressFault::NotAHost, "0.1.2.3 names no host"},
    {"255.255.255.255", nullptr, AddressFault::NotAHost, "is the broadcast address"},
    {"224.0.0.1", nullptr, AddressFault::NotAHost, "224.0.0.1 is a multicast address"},
    {"239.255.255.250", nullptr, AddressFault::NotAHost, "is a multicast address"},
    {"224.000.000.251", nullptr, AddressFault::NotAHost, "224.0.0.251 is a multicast address"},
}};

} // namespace quillon::test
