// One command transaction (Get-device as the supervision timer sends it: 19 bytes with the PC
// clock out, 290 back, dispatched into the records)
// against the stand-in logger on loopback, beside a bare blocking TCP connect-write-read-close of
// the same bytes, measured in the same run.
#include "link/link.h"
#include "platform/loopback_network_inventory.h"
#include "platform/qt_tcp_client.h"
#include "sim/stand_in_logger.h"
#include "support/fixed_clock.h"
#include "support/recording_wait.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Connect, write the 19-byte Get_Device, read the whole 290-byte reply, close.
bool BareRoundTrip(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const std::array<std::uint8_t, 19> request{0x5A, 0x35, 0x77, 0xA5, 0x21, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x54, 0x44, 0x58, 0x59,
                                             0x23, 0x01, 0x31, 0x12, 0x23};
  ok = ok && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                 static_cast<ssize_t>(request.size());
  std::array<std::uint8_t, 4096> reply{};
  std::size_t got = 0;
  while (ok && got < 290) {
    const ssize_t n = ::recv(fd, reply.data() + got, reply.size() - got, 0);
    if (n <= 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok && got >= 290;
}

double MedianMicros(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  quillon::sim::Options options;
  options.port = 0;
  quillon::sim::StandInLogger logger(options);
  if (!logger.Start()) {
    std::fprintf(stderr, "stand-in logger: %s\n", logger.Error().c_str());
    return 1;
  }
  logger.Update([](quillon::sim::DeviceState& s) { s.freezeReadings = true; });

  quillon::DeviceSession session;
  session.deviceIp = "127.0.0.1";
  session.subnetPrefix = "127.0.0.";
  session.tcpPort = logger.Port();
  quillon::DeviceRecords records;
  quillon::MainStatus status;
  quillon::QtTcpClient client;
  quillon::LoopbackNetworkInventory inventory;
  quillon::FixedClock clock({2023, 12, 31, 23, 59, 58, 0});
  quillon::Timing timing;
  quillon::testing::RecordingWait wait;
  quillon::Link link(session, records, status, client, inventory, clock, timing, wait);

  constexpr int kRounds = 400;
  std::vector<double> bare;
  std::vector<double> transaction;
  // Interleaved so that both see the same machine load.
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    if (!BareRoundTrip(logger.Port())) {
      std::fprintf(stderr, "bare round trip failed\n");
      return 1;
    }
    bare.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());

    start = Clock::now();
    link.QueueCommand(quillon::cmd::Get_Device, 0, 0);
    link.SupervisionTick();
    transaction.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!session.linked) {
      std::fprintf(stderr, "transaction failed: %s\n", status.result.c_str());
      return 1;
    }
  }
  const double bareUs = MedianMicros(bare);
  const double linkUs = MedianMicros(transaction);
  std::printf("link transaction: Get-device over loopback, median of %d rounds\n", kRounds);
  std::printf("  bare connect-write-read-close : %8.1f us\n", bareUs);
  std::printf("  utility transaction           : %8.1f us\n", linkUs);
  std::printf("  ratio (transaction / bare)    : %8.2f  (goal <= 1.5)\n", linkUs / bareUs);
  return 0;
}
