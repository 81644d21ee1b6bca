#include "core/logger_address.h"

#include "core/text.h"

#include <cstdint>

namespace quillon {

namespace {

std::string DottedText(const IPv4Bytes& octets, int fields) {
  std::string text;
  for (int i = 0; i < fields; ++i)
    text += std::to_string(octets[std::size_t(i)]) + (i < 3 ? "." : "");
  return text;
}

std::uint32_t AddressValue(const IPv4Bytes& octets) {
  return std::uint32_t(octets[0]) << 24 | std::uint32_t(octets[1]) << 16 |
         std::uint32_t(octets[2]) << 8 | std::uint32_t(octets[3]);
}

// One dotted field: plain decimal digits, as many as a byte needs. Signs, hexadecimal and long
// runs of zeros are refused: resolvers read such texts in ways the user did not mean.
std::optional<std::uint8_t> AddressByte(std::string_view field) {
  if (field.empty() || field.size() > 3 || field.find_first_not_of("0123456789") != field.npos)
    return std::nullopt;
  unsigned value = 0;
  for (const char c : field)
    value = value * 10 + unsigned(c - '0');
  if (value > 255)
    return std::nullopt;
  return std::uint8_t(value);
}

// Why no single host answers at a well-formed address; empty when one may.
std::string NotAHostReason(const IPv4Bytes& octets, std::span<const Ipv4Network> known) {
  const std::string text = DottedText(octets, 4);
  if (octets[0] == 0)
    return text + " names no host (addresses beginning 0. stand for this network)";
  const std::uint32_t value = AddressValue(octets);
  if (value == 0xFFFFFFFFu)
    return text + " is the broadcast address, not one logger's";
  if (octets[0] >= 224 && octets[0] <= 239)
    return text + " is a multicast address (224.0.0.0 to 239.255.255.255), not one logger's";
  for (const Ipv4Network& network : known) {
    // A /31 or /32 has no broadcast address; both of a /31's addresses are hosts.
    if (network.prefixLength < 1 || network.prefixLength > 30)
      continue;
    const std::uint32_t hostBits = 0xFFFFFFFFu >> network.prefixLength;
    if (value == (AddressValue(network.address) | hostBits))
      return text + " is the broadcast address of the network " + DottedText(network.address, 4) +
             "/" + std::to_string(network.prefixLength) + ", not one logger's";
  }
  return {};
}

} // namespace

std::string LoggerAddressCheck::Text() const {
  return octets ? DottedText(*octets, 4) : std::string();
}

std::string LoggerAddressCheck::Prefix() const {
  return octets ? DottedText(*octets, 3) : std::string();
}

LoggerAddressCheck CheckLoggerAddress(std::string_view text,
                                      std::span<const Ipv4Network> knownNetworks) {
  LoggerAddressCheck check;
  const auto refuse = [&](AddressFault fault, std::string problem) {
    check.fault = fault;
    check.problem = std::move(problem);
    return check;
  };
  IPv4Bytes octets{};
  std::size_t start = 0;
  for (std::size_t field = 0; field < 4; ++field) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot - start);
    if (!ParseInteger(part))
      return refuse(AddressFault::NotFourNumbers, IntegerConversionError(part));
    const auto byte = AddressByte(part);
    if (!byte)
      return refuse(AddressFault::NotFourNumbers,
                    "'" + std::string(part) + "' is not a number from 0 to 255");
    octets[field] = *byte;
    // A missing field reads as an empty one, which is no number either.
    if (field < 3 && dot == text.npos)
      return refuse(AddressFault::NotFourNumbers, IntegerConversionError(""));
    if (field == 3 && dot != text.npos)
      return refuse(AddressFault::NotFourNumbers,
                    "'" + std::string(text) + "' has more than four numbers");
    start = dot + 1;
  }
  if (std::string reason = NotAHostReason(octets, knownNetworks); !reason.empty())
    return refuse(AddressFault::NotAHost, std::move(reason));
  check.octets = octets;
  return check;
}

} // namespace quillon
