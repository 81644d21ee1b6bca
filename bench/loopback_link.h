#pragma once
// A link to the stand-in logger on 127.0.0.1, as the benchmarks measure it: real sockets,
// loopback as the logger network, a fixed clock and the flow waits the caller chooses.

#include "link/link.h"
#include "main_window/main_presenter.h"
#include "platform/loopback_network_inventory.h"
#include "platform/qt_tcp_client.h"
#include "support/fixed_clock.h"

#include <cstdint>

namespace quillon::bench {

struct LoopbackLink {
  LoopbackLink(std::uint16_t port, Wait& wait)
      : link(records, client, inventory, clock, timing, wait) {
    link.UseAddress("127.0.0.1", "127.0.0.");
    link.UsePort(port);
    // The pause after a sent stream, in which a logger that did not take it whole would reset
    // the connection, is a fixed wait like the flows' own: the benchmarks measure the transfer.
    timing.streamEndWait = std::chrono::milliseconds(0);
  }
  LoopbackLink(const LoopbackLink&) = delete;
  LoopbackLink& operator=(const LoopbackLink&) = delete;

  DeviceRecords records;
  QtTcpClient client;
  LoopbackNetworkInventory inventory;
  FixedClock clock{{2023, 12, 31, 23, 59, 58, 0}};
  Timing timing;
  Link link;
  // The link's facts are shown as the program shows them, so that their cost is measured too.
  MainStatus status;
  MainPresenter presenter{link.Facts(), status};
};

} // namespace quillon::bench
