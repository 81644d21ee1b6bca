#pragma once
// The link as the programs run it: real sockets, the PC's network (or loopback, for a stand-in
// logger), the system clock and waits that keep events running. The desktop utility and
// quillon-cli both build on it.

#include "link/link.h"
#include "link/log_config_sender.h"
#include "platform/event_wait.h"
#include "platform/network_inventory.h"
#include "platform/qt_tcp_client.h"
#include "platform/system_clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quillon {

struct RunningLink {
  // With loopbackNetwork the loopback interface counts as the logger network and the logger is
  // looked for at 127.0.0.1.
  explicit RunningLink(bool loopbackNetwork);
  RunningLink(const RunningLink&) = delete;
  RunningLink& operator=(const RunningLink&) = delete;

  // Another command port, then another logger address as "Connect IP" takes it. Nothing on
  // success, the conversion error's message when the address is no number.
  std::optional<std::string> Direct(std::optional<std::uint16_t> port,
                                    const std::optional<std::string>& device);

  // Declaration order is construction order.
  DeviceRecords records;
  Timing timing;
  QtTcpClient client;
  std::unique_ptr<NetworkInventory> inventory;
  SystemClock clock;
  EventWait wait;
  Link link{records, client, *inventory, clock, timing, wait};
  LogConfigSender logConfigSender{link};
};

} // namespace quillon
