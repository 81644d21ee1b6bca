#include "logger_options/logger_options.h"

#include "core/logger_address.h"

#include <charconv>

namespace quillon {

namespace {

// Digits only: no sign, spaces or base prefix, so "+80" and " 80" are refused alike everywhere.
std::optional<std::uint16_t> PortNumber(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  unsigned long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 1 || value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

} // namespace

std::optional<std::string> TakeLoggerOption(LoggerOptions& options, std::string_view name,
                                            std::optional<std::string_view> value) {
  if (name == "--device") {
    // The PC's own networks are not known yet; the link checks their broadcast addresses when
    // it takes the address.
    const LoggerAddressCheck address = CheckLoggerAddress(value.value_or(""));
    if (!value || address.fault == AddressFault::NotFourNumbers)
      return "--device needs an IPv4 address: four numbers from 0 to 255 joined by dots, such "
             "as 192.168.77.1";
    if (!address.octets)
      return "--device needs a logger's address: " + address.problem;
    options.device = std::string(*value);
  } else if (name == "--port") {
    if (!value)
      return "--port needs a number";
    const auto port = PortNumber(*value);
    if (!port)
      return "--port needs a number from 1 to 65535";
    options.port = port;
  } else if (name == "--loopback") {
    options.loopback = true;
  } else if (name == "--demo") {
    options.demo = true;
  } else if (name == "--trace") {
    options.trace = true;
  }
  return std::nullopt;
}

} // namespace quillon
