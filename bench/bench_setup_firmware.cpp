// A 2 MiB firmware image through the setup window's flow (header, stream in 1024-byte pieces with
// the gauge, commit command; flow waits at zero) against the stand-in logger on loopback, beside
// plain blocking sockets sending the same bytes in the same pieces, measured in the same run.
// A 100 ms timer runs throughout: its largest gap shows whether the window stays responsive.
#include "link/link.h"
#include "loopback_link.h"
#include "plain_sockets.h"
#include "platform/wait.h"
#include "setup_window/setup_flows.h"
#include "sim/stand_in_logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <span>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Connects, writes the bytes in pieces of at most 1024, closes once they were acknowledged.
bool PlainSend(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  quillon::bench::PlainConnection connection(port);
  const bool sent = connection.Send(bytes);
  connection.WaitAcknowledged();
  return sent;
}

// Flow waits of zero, except that the logger must have taken the previous connection before the
// next one comes (a real wait gives it seconds); the plain sockets wait the same way.
class SettleWait final : public quillon::Wait {
public:
  explicit SettleWait(const quillon::sim::StandInLogger& logger) : logger_(logger) {}
  QCoro::Task<> Sleep(std::chrono::milliseconds) override {
    QCoreApplication::processEvents();
    logger_.WaitForEntries(++expected, std::chrono::seconds(5));
    co_return;
  }
  std::size_t expected = 0; // journal entries the logger should have by the next wait

private:
  const quillon::sim::StandInLogger& logger_;
};

using quillon::bench::MedianOf;

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  quillon::sim::Options options;
  quillon::sim::StandInLogger logger(options);
  if (!logger.Start()) {
    std::fprintf(stderr, "stand-in logger: %s\n", logger.Error().c_str());
    return 1;
  }
  logger.Update([](quillon::sim::DeviceState& s) { s.freezeReadings = true; });

  SettleWait wait(logger);
  quillon::bench::LoopbackLink loopback(logger.Port(), wait);
  // Never linked, so the logger is not identified: the commit path, no reply to wait for.
  quillon::Link& link = loopback.link;
  quillon::SetupFlows flows(link);
  std::size_t gaugeMoves = 0;
  QObject::connect(&flows.gauge, &quillon::TransferGauge::changed, [&] { ++gaugeMoves; });

  std::vector<std::uint8_t> image(quillon::kFirmwareLimit);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>(i * 31 + 7);
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("fw.bin").toStdString();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));

  // The same bytes as the flow: 40-byte header, the image, the 9-byte commit command.
  const std::uint64_t sum = quillon::ByteSum(image);
  quillon::Frame frame{};
  const std::size_t headerSize = quillon::BuildFirmwareHeader(
      frame, quillon::cmd::Send_MCUImg, "mcuimg.bin", static_cast<std::uint32_t>(image.size()),
      static_cast<std::uint32_t>(sum));
  const std::vector<std::uint8_t> header(frame.begin(), frame.begin() + headerSize);
  const std::size_t commitSize =
      quillon::BuildSetMcuImgUpdate(frame, static_cast<std::uint32_t>(sum));
  const std::vector<std::uint8_t> commit(frame.begin(), frame.begin() + commitSize);

  // The responsiveness probe.
  QTimer ticker;
  ticker.setInterval(100);
  Clock::time_point lastTick = Clock::now();
  double largestGapMs = 0;
  bool measuring = false;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    if (measuring)
      largestGapMs =
          std::max(largestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
    lastTick = now;
  });
  ticker.start();

  constexpr int kRounds = 15;
  std::vector<double> plain;
  std::vector<double> flow;
  for (int round = 0; round < kRounds; ++round) {
    logger.ClearJournal();
    auto start = Clock::now();
    bool sent = PlainSend(logger.Port(), header);
    sent = sent && logger.WaitForEntries(1, std::chrono::seconds(5));
    sent = sent && PlainSend(logger.Port(), image);
    sent = sent && logger.WaitForEntries(2, std::chrono::seconds(5));
    sent = sent && PlainSend(logger.Port(), commit);
    plain.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!sent || !logger.WaitForEntries(3, std::chrono::seconds(5))) {
      std::fprintf(stderr, "plain sockets failed\n");
      return 1;
    }

    logger.ClearJournal();
    wait.expected = 0;

    start = Clock::now();
    const quillon::FlowResult result = flows.firmware.UpdateFirmware(path);
    flow.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!result.ok()) {
      std::fprintf(stderr, "firmware flow failed: %s\n", result.message.c_str());
      return 1;
    }
    logger.WaitForEntries(3, std::chrono::seconds(5));
  }
  const std::size_t movesPerImage = gaugeMoves / kRounds;

  // Responsiveness: images back to back for two seconds while the ticker runs.
  measuring = false;
  QCoreApplication::processEvents();
  const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
  int images = 0;
  lastTick = Clock::now();
  measuring = true;
  while (Clock::now() < end) {
    logger.ClearJournal();
    wait.expected = 0;
    if (!flows.firmware.UpdateFirmware(path).ok())
      return 1;
    logger.WaitForEntries(3, std::chrono::seconds(5));
    ++images;
  }
  measuring = false;

  const double plainMs = MedianOf(plain);
  const double flowMs = MedianOf(flow);
  std::printf("setup firmware: 2 MiB image over loopback, median of %d rounds\n", kRounds);
  std::printf("  plain sockets, 1024-byte pieces   : %8.1f ms\n", plainMs);
  std::printf("  setup window's firmware flow      : %8.1f ms\n", flowMs);
  std::printf("  ratio (flow / plain)              : %8.2f  (goal <= 3)\n", flowMs / plainMs);
  std::printf("  gauge moves per image             : %8zu\n", movesPerImage);
  std::printf("  largest gap between 100 ms ticks  : %8.1f ms  (goal < 200; %d images in 2 s)\n",
              largestGapMs, images);
  return 0;
}
