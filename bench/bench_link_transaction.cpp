// One command transaction (Get-device as the supervision timer sends it: 19 bytes with the PC
// clock out, 290 back, dispatched into the records)
// against the stand-in logger on loopback, beside a bare blocking TCP connect-write-read-close of
// the same bytes, measured in the same run.
#include "link/link.h"
#include "loopback_link.h"
#include "plain_sockets.h"
#include "sim/stand_in_logger.h"
#include "support/await_task.h"
#include "support/recording_wait.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <span>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using quillon::Await;
using quillon::bench::MedianOf;
using quillon::bench::PlainCommand;
using quillon::bench::PlainConnection;

// Connect, write the 19-byte Get_Device, read the whole 290-byte reply, close.
bool BareRoundTrip(std::uint16_t port) {
  // These 19 bytes are sent exactly as written, so their content is fixed by this table and is not
  // built by the protocol code.
  const std::array<std::uint8_t, 19> request{0x5A, 0x35, 0x77, 0xA5, 0x21, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x54, 0x44, 0x58, 0x59,
                                             0x23, 0x01, 0x31, 0x12, 0x23};
  // The expected reply length of 290 bytes is passed so that the timed round trip covers the whole
  // reply and not just its first bytes.
  return PlainCommand(port, request, 290);
}

// Read_SPI_Buffer for one block, then the 64 KiB on a second connection.
bool BareReceiveBlock(std::uint16_t port, std::vector<std::uint8_t>& into) {
  quillon::Frame frame{};
  // The builder fills the frame for address 0x130000 and length 0x10000 (65,536 bytes, one 64 KiB
  // block) and returns how many bytes of the frame are used.
  const std::size_t size = quillon::BuildReadSpiBuffer(frame, 0x130000, 0x10000);
  // The bare path writes kMagic over the start of the built frame itself. The link path further
  // down hands the link only the builder.
  std::copy(quillon::kMagic.begin(), quillon::kMagic.end(), frame.begin());
  // Only the first size bytes of the fixed-size frame go out.
  if (!PlainCommand(port, std::span(frame).first(size)))
    return false;
  // The buffer is resized to 65,536 zero bytes, and the receive counts as done only when all of
  // them arrive.
  into.assign(0x10000, 0);
  return PlainConnection(port).Receive(into) == into.size();
}

// A Send_File header, then the content on a second connection in pieces of 1024 bytes, counted
// once the logger acknowledged it all.
bool BareSendFile(std::uint16_t port, const std::vector<std::uint8_t>& content) {
  quillon::Frame frame{};
  // The length and the byte sum are both narrowed to 32 bits. For the 2 MiB image used here, the
  // length is 2,097,152.
  const std::size_t size =
      quillon::BuildSendFile(frame, "/sys/mcuimg.bin", static_cast<std::uint32_t>(content.size()),
                             static_cast<std::uint32_t>(quillon::ByteSum(content)));
  std::copy(quillon::kMagic.begin(), quillon::kMagic.end(), frame.begin());
  if (!PlainCommand(port, std::span(frame).first(size)))
    return false;
  PlainConnection connection(port);
  // The time includes the wait for the logger's acknowledgement, but the result reports only
  // whether the send itself succeeded.
  const bool sent = connection.Send(content);
  connection.WaitAcknowledged();
  return sent;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  quillon::sim::Options options;
  // Port 0 is not used directly. Every connection below asks logger.Port() for the port the logger
  // actually listens on.
  options.port = 0;
  quillon::sim::StandInLogger logger(options);
  if (!logger.Start()) {
    std::fprintf(stderr, "stand-in logger: %s\n", logger.Error().c_str());
    return 1;
  }
  // The device state is changed once, before any timing, so every round works against the same
  // state.
  logger.Update([](quillon::sim::DeviceState& s) { s.freezeReadings = true; });

  quillon::testing::RecordingWait wait;
  quillon::bench::LoopbackLink loopback(logger.Port(), wait);
  const quillon::DeviceSession& session = loopback.link.Session();
  quillon::MainStatus& status = loopback.status;
  quillon::Link& link = loopback.link;

  // Each kind of work is timed 400 times, and the median is reported, so a few slow rounds do not
  // move the result.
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
    // The command is only queued here. The awaited supervision tick sends it and dispatches the
    // reply, so the measured time covers both.
    link.QueueCommand(quillon::cmd::Get_Device, 0, 0);
    Await(link.SupervisionTick());
    transaction.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    // session refers to the link's own session, so it shows the state right after this tick. A
    // failed tick ends the benchmark with the status text.
    if (!session.linked) {
      std::fprintf(stderr, "transaction failed: %s\n", status.result.c_str());
      return 1;
    }
  }
  const double bareUs = MedianOf(bare);
  const double linkUs = MedianOf(transaction);
  std::printf("link transaction: Get-device over loopback, median of %d rounds\n", kRounds);
  std::printf("  bare connect-write-read-close : %8.1f us\n", bareUs);
  std::printf("  utility transaction           : %8.1f us\n", linkUs);
  std::printf("  ratio (transaction / bare)    : %8.2f  (goal <= 1.5)\n", linkUs / bareUs);

  // Bulk transfers through the link's hold, beside plain sockets doing the same, waits at zero.
  constexpr int kBulkRounds = 40;
  std::vector<double> bareReceive;
  std::vector<double> linkReceive;
  std::vector<std::uint8_t> block;
  for (int round = 0; round < kBulkRounds; ++round) {
    auto start = Clock::now();
    if (!BareReceiveBlock(logger.Port(), block)) {
      std::fprintf(stderr, "bare block receive failed\n");
      return 1;
    }
    bareReceive.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());

    start = Clock::now();
    // An empty hold means the link gave none; in that case announced is false and the round fails.
    auto hold = link.HoldForStream();
    const bool announced =
        hold && Await(hold->Send({quillon::cmd::Read_SPI_Buffer,
                                  [](quillon::Frame& f) {
                                    return quillon::BuildReadSpiBuffer(f, 0x130000, 0x10000);
                                  }}))
                    .outcome.ok();
    // ReceiveStream is called only after the Read_SPI_Buffer announcement succeeded, and it fills
    // the same 64 KiB buffer the bare path uses.
    if (!announced || !Await(hold->ReceiveStream(0x10000, block)).ok()) {
      std::fprintf(stderr, "link block receive failed\n");
      return 1;
    }
    // The hold is released before the clock stops, so the cost of giving it back counts in the
    // link's time.
    hold.reset();
    linkReceive.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  const double bareReceiveUs = MedianOf(bareReceive);
  const double linkReceiveUs = MedianOf(linkReceive);
  std::printf("bulk receive: Read_SPI_Buffer and 64 KiB on a second connection, median of %d\n",
              kBulkRounds);
  std::printf("  plain sockets                 : %8.1f us\n", bareReceiveUs);
  std::printf("  link hold and stream          : %8.1f us\n", linkReceiveUs);
  std::printf("  ratio (link / plain)          : %8.2f  (goal <= 2)\n",
              linkReceiveUs / bareReceiveUs);

  // The image is 2 * 1024 * 1024 = 2,097,152 bytes, all 0xA5, which is 2,048 pieces of 1024 bytes
  // on the bare path.
  const std::vector<std::uint8_t> image(2 * 1024 * 1024, 0xA5);
  std::vector<double> bareSend;
  std::vector<double> linkSend;
  double largestTickGapMs = 0.0;
  for (int round = 0; round < 8; ++round) {
    auto start = Clock::now();
    if (!BareSendFile(logger.Port(), image)) {
      std::fprintf(stderr, "bare send failed\n");
      return 1;
    }
    bareSend.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());

    // A 100 ms timer runs beside the send, as the supervision timer does in the program.
    std::vector<Clock::time_point> ticks;
    // The timer is built fresh each round and started before start is taken. Its ticks are
    // collected only while this send runs.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
    ticker.start(100);
    start = Clock::now();
    // The tick list begins at start and gets end appended after the send, so the gaps at both
    // edges of the send count as well.
    ticks.push_back(start);
    auto hold = link.HoldForStream();
    const bool announced =
        hold &&
        Await(hold->Send({quillon::cmd::Send_File,
                          [&](quillon::Frame& f) {
                            return quillon::BuildSendFile(
                                f, "/sys/mcuimg.bin", static_cast<std::uint32_t>(image.size()),
                                static_cast<std::uint32_t>(quillon::ByteSum(image)));
                          }}))
            .outcome.ok();
    if (!announced || !Await(hold->SendStream(image)).ok()) {
      std::fprintf(stderr, "link send failed\n");
      return 1;
    }
    hold.reset();
    const auto end = Clock::now();
    ticker.stop();
    linkSend.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    ticks.push_back(end);
    // Gaps are measured between neighbouring entries. For example, start, +100 ms, +205 ms and end
    // at +260 ms give a largest gap of 105 ms.
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      largestTickGapMs =
          std::max(largestTickGapMs,
                   std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count());
    }
  }
  // The bare send is timed through acknowledgement, and the link send through the release of its
  // hold.
  const double bareSendUs = MedianOf(bareSend);
  const double linkSendUs = MedianOf(linkSend);
  std::printf(
      "bulk send: Send_File header, 2 MiB in 1024-byte pieces, acknowledged; median of 8\n");
  std::printf("  plain sockets                 : %8.1f us\n", bareSendUs);
  std::printf("  link hold and stream          : %8.1f us\n", linkSendUs);
  std::printf("  ratio (link / plain)          : %8.2f  (goal <= 2)\n", linkSendUs / bareSendUs);
  // The tick gap is compared against a goal of under 200 ms, which is twice the 100 ms interval.
  std::printf("  largest gap between 100 ms ticks during the send: %.1f ms (goal < 200)\n",
              largestTickGapMs);
  return 0;
}
