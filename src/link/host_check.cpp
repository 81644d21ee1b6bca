#include "link/link.h"

#include "core/logger_address.h"
#include "core/text.h"

#include <algorithm>

namespace quillon {

std::uint8_t Link::CountDeviceInterfaces() {
  AdapterListing adapters = inventory_.ListIpv4Adapters();
  if (!adapters.error.empty()) {
    // Not fatal: the check simply finds no interface this time.
    Trace("Adapter list error: " + adapters.error);
    adapters.adapters.clear();
  }
  WifiListing wifi = inventory_.ListWifiInterfaces();
  if (wifi.error.empty()) {
    lastWifi_ = wifi;
  } else {
    Trace("Wi-Fi list error: " + wifi.error);
  }

  // The count goes into a byte; more than a handful of interfaces never match.
  return static_cast<std::uint8_t>(
      std::min<std::size_t>(CountWifiOnPrefix(adapters, lastWifi_, session_.subnetPrefix), 255));
}

bool Link::CheckHostLink() {
  const std::uint8_t count = CountDeviceInterfaces();
  if (count == 0)
    DropDevice();
  emit facts_.hostChecked(count, session_.deviceIp);
  if (count == 1)
    return true;
  session_.linked = false;
  MarkReadingsStale();
  return false;
}

std::optional<std::string> Link::ApplyTypedAddress(const std::string& text) {
  const LoggerAddressCheck address = CheckLoggerAddress(text, inventory_.ListIpv4Networks());
  if (!address.octets)
    return address.problem;
  session_.deviceIp = address.Text();
  session_.subnetPrefix = address.Prefix();
  CheckHostLink();
  // The readings came from the old address; the new one is in use whether or not the host check
  // found its network.
  MarkReadingsStale();
  DropDevice();
  emit facts_.addressChanged(session_.deviceIp);
  QueueDeviceRequestAfresh();
  return std::nullopt;
}

} // namespace quillon
