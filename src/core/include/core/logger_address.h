#pragma once
// The one rule for a logger's address, whoever types it: the main window's "Connect IP", the
// --device option of both programs and the addresses of a sync's list of loggers. A logger
// answers on a unicast IPv4 address, so four decimal numbers from 0 to 255 that name one host.

#include "records.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillon {

// A network the PC is on, for recognising its broadcast address.
struct Ipv4Network {
  IPv4Bytes address{};
  int prefixLength = 24; // 0..32
};

enum class AddressFault {
  None,
  NotFourNumbers, // not four decimal numbers from 0 to 255 joined by dots
  NotAHost,       // well formed, but no single host answers there (0.x, broadcast, multicast)
};

struct LoggerAddressCheck {
  std::optional<IPv4Bytes> octets; // set when the address may be used
  AddressFault fault = AddressFault::None;
  std::string problem; // what is wrong, for a message box or after an option's name

  // The address in its one written form ("127.0.0.1" for "127.000.000.001"): leading zeros
  // would read as octal to some resolvers and never match the PC's own address texts.
  std::string Text() const;
  // The text up to and including its third dot: "192.168.77.".
  std::string Prefix() const;
};

// Checks text as a logger's address. A broadcast address of one of knownNetworks is refused
// too; without them only 255.255.255.255 is known to be one.
LoggerAddressCheck CheckLoggerAddress(std::string_view text,
                                      std::span<const Ipv4Network> knownNetworks = {});

} // namespace quillon
