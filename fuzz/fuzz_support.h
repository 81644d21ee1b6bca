#pragma once
// Stand-ins for the outside world of a link that is only handed replies: no socket ever opens,
// no wait sleeps, the host check always passes on loopback.

#include "link/link.h"
#include "main_window/main_presenter.h"
#include "platform/tcp_client.h"
#include "platform/wait.h"
#include "support/fixed_clock.h"
#include "support/session_access.h"
#include "support/scripted_network_inventory.h"

namespace quillon::fuzz {

class NoTcpClient final : public TcpClient {
public:
  QCoro::Task<bool> Connect(std::string, std::uint16_t, std::chrono::milliseconds) override {
    co_return false;
  }
  QCoro::Task<bool> Write(std::span<const std::uint8_t>) override { co_return false; }
  std::size_t BytesAvailable() const override { return 0; }
  QCoro::Task<bool> WaitForData(std::chrono::milliseconds) override { co_return false; }
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool IsConnected() const override { return false; }
  QCoro::Task<Delivery> WaitDelivered(std::chrono::milliseconds) override {
    co_return Delivery{Delivery::End::Broken, 0};
  }
  QCoro::Task<bool> WaitNoReset(std::chrono::milliseconds) override { co_return false; }
  QCoro::Task<> Disconnect() override { co_return; }
  void SetReceiveBufferSize(int) override {}
  int ReceiveBufferSize() const override { return 32768; }
  std::string LastError() const override { return "no network while fuzzing"; }
};

class NoWait final : public Wait {
public:
  QCoro::Task<> Sleep(std::chrono::milliseconds) override { co_return; }
};

// A link on loopback whose transactions never connect.
struct OfflineLink {
  OfflineLink() {
    link.UseAddress("127.0.0.1", "127.0.0.");
    inventory.SetSingleWifi("1", {"127.0.0.1"});
  }
  // The fuzzer sets the command a reply answers, as a transaction in flight would.
  DeviceSession& session() { return testing::SessionAccess::Of(link); }
  DeviceRecords records;
  NoTcpClient client;
  ScriptedNetworkInventory inventory;
  FixedClock clock{{2023, 12, 31, 23, 59, 58, 0}};
  Timing timing;
  NoWait wait;
  Link link{records, client, inventory, clock, timing, wait};
  MainStatus status;
  MainPresenter presenter{link.Facts(), status};
};

} // namespace quillon::fuzz
