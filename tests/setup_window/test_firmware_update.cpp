/*
 * Tests the firmware update flow. It reads an image file and refuses empty, oversized, folder,
 * missing, device and pipe paths. It sends a header and the image as a stream. Whether
 * session.deviceIdentified is set at the start decides the path: the identified logger is asked
 * for the image checksum and rebooted once the sum matches, while another device gets a commit
 * frame carrying the sum. Tests drive a simulated logger with faults on chosen commands and
 * compare the wire, the waits, the reboot and commit counts, the verified signal and the
 * result-panel texts.
 */
#include "setup_fixture.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::testing {
namespace {

class FirmwareTest : public SetupFlowTest {
protected:
  // Writes the image into the temporary folder and returns its path. The ofstream is a temporary
  // destroyed at the end of the statement, which flushes and closes the file before the flow opens
  // it.
  std::string WriteImage(const std::vector<std::uint8_t>& image,
                         const std::string& name = "fw.bin") {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    return path;
  }
  // Uses the pattern i*13+5 truncated to a byte: 5, 18, 31, ...
  static std::vector<std::uint8_t> Image(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
      bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return bytes;
  }
  // Builds a 40-byte header from FileHeader and overwrites byte 4 with the command: 0x5F on the
  // identified path and 0x5A on the other.
  static std::vector<std::uint8_t> Header(std::uint8_t command, std::string_view name,
                                          std::uint32_t length, std::uint32_t sum) {
    std::vector<std::uint8_t> h = FileHeader(name, length, sum);
    h.resize(40);
    h[4] = command;
    return h;
  }
  // Counts journal frames carrying the given command; each comparison adds 1 or 0.
  std::size_t FramesOf(std::uint8_t code) const {
    std::size_t n = 0;
    for (const sim::JournalEntry& e : logger->Frames())
      n += e.command == code;
    return n;
  }
  // Result-panel texts in the order they were shown.
  void RecordResults() {
    // Records a text only when it differs from the last one recorded, so repeated change signals
    // with the same text leave a single entry.
    QObject::connect(&presenter, &MainPresenter::changed, [this] {
      if (results.empty() || results.back() != status.result)
        results.push_back(status.result);
    });
  }

  // QTemporaryDir removes the folder and its images when the fixture is destroyed.
  QTemporaryDir dir;
  std::vector<std::string> results;
};

TEST_F(FirmwareTest, IdentifiedLoggerVerifiesAndRebootsOnce) {
  RecordResults();
  struct Case {
    std::size_t size;
    std::size_t gaugeMaximum;
    std::size_t lastProgress;
  };
  // For 1023 bytes the expected gauge maximum is 1023 and the final progress 0. For 3000 they are
  // 1976 and 2048. At kFirmwareLimit both equal the limit less 1024.
  for (const Case c : {Case{1023, 1023, 0}, Case{3000, 1976, 2048},
                       Case{kFirmwareLimit, kFirmwareLimit - 1024, kFirmwareLimit - 1024}}) {
    SCOPED_TRACE(c.size);
    logger->ClearJournal();
    wait.waits.clear();
    const unsigned reboots = logger->State().rebootCount;
    const std::vector<std::uint8_t> image = Image(c.size);
    std::uint32_t sum = 0;
    for (auto b : image)
      sum += b;
    std::size_t announced = 0;
    // Starts at 99 so a handler that never runs cannot pass for zero resets.
    std::size_t resetsWhenAnnounced = 99;
    const QMetaObject::Connection heard =
        QObject::connect(&flows.firmware, &FirmwareUpdate::verified, [&] {
          ++announced;
          resetsWhenAnnounced = FramesOf(cmd::M4_Reset);
        });
    results.clear();
    const FlowResult result = flows.firmware.UpdateFirmware(WriteImage(image));
    // Disconnected before the asserts, because a failing ASSERT returns and would leave a lambda
    // bound to this iteration's destroyed locals.
    QObject::disconnect(heard);
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(FramesOf(cmd::M4_Reset), 1u);

    // The reboot is the one that waits for the logger: done only once it answered a Get-device.
    const std::vector<Seen> wire = Wire();
    // Five entries in order: the header, the image stream, the 0x25 frame with the sum big-endian,
    // the 0x2D frame, and the 0x21 frame with two zero bytes.
    ASSERT_EQ(wire.size(), 5u);
    EXPECT_EQ(wire[0], (Seen{Seen::Kind::Frame, Header(0x5F, "/sys/mcuimg.bin",
                                                       static_cast<std::uint32_t>(c.size), sum)}));
    EXPECT_TRUE(wire[1] == (Seen{Seen::Kind::Stream, image}));
    EXPECT_EQ(wire[2].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x25, int(sum >> 24),
                                    int(sum >> 16) & 0xFF, int(sum >> 8) & 0xFF, int(sum & 0xFF)}));
    EXPECT_EQ(wire[3].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x2D}));
    EXPECT_EQ(wire[4].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x21, 0, 0}));
    // Three waits in this order: 2500, 2000 and 3000 ms.
    EXPECT_EQ(Waits(), (std::vector<int>{2500, 2000, 3000}));
    EXPECT_EQ(announced, 1u);
    EXPECT_EQ(resetsWhenAnnounced, 0u); // the box comes first, then the reboot
    EXPECT_EQ(logger->State().rebootCount, reboots + 1);
    EXPECT_EQ(flows.gauge.maximum, c.gaugeMaximum);
    EXPECT_EQ(flows.gauge.progress, c.lastProgress);
    const auto done = std::find(results.begin(), results.end(), "F/W update Complete!");
    ASSERT_NE(done, results.end());
    // The reboot text is searched for only from the completion text onward, so it must come after
    // it.
    EXPECT_NE(std::find(done, results.end(), "Reboot sent, waiting for the logger"), results.end());
  }
}

// A verified image whose logger does not come back: the update says so, and tells it from a
// failed update.
TEST_F(FirmwareTest, ARebootedLoggerThatDoesNotAnswerIsReported) {
  // An hour of downtime keeps the logger away past the 5 s bound, so the flow times out after the
  // image was verified.
  logger->SetFaults(Fault([](sim::Faults& f) { f.rebootDowntime = std::chrono::hours(1); }),
                    On(cmd::M4_Reset));
  flows.maintenance.waits.rebootBound = std::chrono::milliseconds(5000);
  const FlowResult result = flows.firmware.UpdateFirmware(WriteImage(Image(3000)));
  EXPECT_EQ(result.end, FlowResult::End::Failed);
  EXPECT_EQ(result.message.rfind("The image was verified. The reboot was sent, but the logger has "
                                 "not answered since (5 s).",
                                 0),
            0u)
      << result.message;
  // ImageVerified stays true although the update failed, which tells this outcome apart from a
  // failed verification.
  EXPECT_TRUE(flows.firmware.ImageVerified());
  EXPECT_EQ(FramesOf(cmd::M4_Reset), 1u);
  EXPECT_EQ(status.result, "No answer from the logger since the reboot");
}

TEST_F(FirmwareTest, TheGaugeMovesAsOftenAsAPersonCanSeeNotPerPiece) {
  timing.progressInterval = std::chrono::hours(1); // no interval passes during the image
  std::size_t moves = 0;
  QObject::connect(&flows.gauge, &TransferGauge::changed, [&] { ++moves; });
  // Since no interval elapses, the gauge changes only at the start and with the final piece.
  ASSERT_TRUE(flows.firmware.UpdateFirmware(WriteImage(Image(kFirmwareLimit))).ok());
  EXPECT_EQ(moves, 2u) << "the start and the last piece of 2048";
  EXPECT_EQ(flows.gauge.progress, kFirmwareLimit - 1024);
}

TEST_F(FirmwareTest, ResultPanelShowsLengthAndChecksum) {
  RecordResults();
  // "abc" is 3 bytes summing to 294, which the panel shows as the eight hex digits 00000126.
  ASSERT_TRUE(flows.firmware.UpdateFirmware(WriteImage(Text("abc"))).ok());
  ASSERT_GE(results.size(), 2u);
  EXPECT_EQ(results[0], "MCUImg FileLength => 3");
  EXPECT_EQ(results[1], "Send MCUImg CheckSum => 00000126");
}

TEST_F(FirmwareTest, ImagesThatCannotBeSentSendNothing) {
  RecordResults();
  struct Case {
    std::string path;
    std::string message;
  };
  // Each path fails before any frame is sent: an empty file, one byte over kFirmwareLimit, the
  // folder itself, a missing file, and a character device.
  const Case cases[] = {
      {WriteImage({}, "empty.bin"), "is empty"},
      {WriteImage(Image(kFirmwareLimit + 1), "big.bin"), "File Lengths > Buffer Size, Abort!"},
      {dir.path().toStdString(), "is a folder"},
      {dir.filePath("missing.bin").toStdString(), "Cannot open"},
      {"/dev/zero", "/dev/zero is a device, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const FlowResult result = flows.firmware.UpdateFirmware(c.path);
    EXPECT_EQ(result.end, FlowResult::End::Failed);
    EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
  }
  // The length-limit text must reach the result panel exactly once, from the oversized image only.
  EXPECT_EQ(std::count(results.begin(), results.end(), "File Lengths > Buffer Size, Abort!"), 1);
  // An empty journal shows that no case reached the logger.
  EXPECT_TRUE(logger->Journal().empty());
}

// A named pipe is refused before it is opened: opening one to read waits for a writer.
TEST_F(FirmwareTest, NamedPipeIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = dir.filePath("fw.bin").toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening the pipe to write succeeds only while someone has it open to read: then the flow
  // is stuck in its open, and this lets it go.
  std::atomic<bool> blocked = false;
  // Retries every 5 ms until stopped. A non-blocking write open of a FIFO fails while no reader
  // holds it, so a success means the flow opened the pipe to read, and closing the write end then
  // releases it.
  std::jthread writer([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
        blocked = true;
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const FlowResult result = flows.firmware.UpdateFirmware(fifo);
  // request_stop ends the loop and join waits for the thread before blocked is read.
  writer.request_stop();
  writer.join();
  // If blocked is still false, the flow never opened the pipe.
  EXPECT_FALSE(blocked);
  EXPECT_EQ(result.end, FlowResult::End::Failed);
  EXPECT_NE(result.message.find("fw.bin is a named pipe, not a file; nothing was sent."),
            std::string::npos)
      << result.message;
  EXPECT_TRUE(logger->Journal().empty());
}

TEST_F(FirmwareTest, FailedVerificationNeverReboots) {
  struct Case {
    const char* name;
    sim::Faults faults;
    std::string message;
  };
  // A wrong sum ends with kFirmwareFailText; a refused query ends with a message that the sum was
  // not reported.
  const Case cases[] = {
      {"wrong sum", Fault([](sim::Faults& f) { f.wrongChecksum = true; }),
       std::string(kFirmwareFailText)},
      {"refused", Fault([](sim::Faults& f) { f.status = 0x15; }), "did not report the sum"},
  };
  RecordResults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logger->ClearJournal();
    results.clear();
    // Faults apply only to the checksum query, so the header and stream go through.
    logger->SetFaults(c.faults, On(cmd::Get_MCUImg_CheckSum));
    const unsigned reboots = logger->State().rebootCount;
    bool announced = false;
    const QMetaObject::Connection heard = QObject::connect(
        &flows.firmware, &FirmwareUpdate::verified, [&] { announced = true; });
    const FlowResult result = flows.firmware.UpdateFirmware(WriteImage(Image(3000)));
    QObject::disconnect(heard);
    EXPECT_EQ(result.end, FlowResult::End::Failed);
    EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
    EXPECT_FALSE(announced);
    EXPECT_EQ(FramesOf(cmd::M4_Reset), 0u);
    EXPECT_EQ(logger->State().rebootCount, reboots);
    // The failure text must appear exactly once in the wrong-sum case and not at all for the
    // refusal.
    const bool mismatchShown = std::count(results.begin(), results.end(), kFirmwareFailText) == 1;
    EXPECT_EQ(mismatchShown, c.message == kFirmwareFailText);
  }
}

TEST_F(FirmwareTest, UnansweredChecksumQueryIsResentThenGivenUp) {
  // The test expects this limit to give four queries in all before the flow gives up.
  timing.rxTimeoutLimit = 2;
  QTimer resendTimer; // what the re-send timer does while the flow waits
  QObject::connect(&resendTimer, &QTimer::timeout, [this] { link.ResendTick(); });
  // A zero interval fires whenever the event loop runs, which it does while the flow waits for a
  // reply.
  resendTimer.start(0);

  // Answered on the first re-send: verified and rebooted once.
  logger->SetFaults(Fault([](sim::Faults& f) { f.noReply = true; }),
                    On(cmd::Get_MCUImg_CheckSum, 1));
  ASSERT_TRUE(flows.firmware.UpdateFirmware(WriteImage(Image(3000))).ok());
  // Two queries: the first goes unanswered, its re-send is answered.
  EXPECT_EQ(FramesOf(cmd::Get_MCUImg_CheckSum), 2u);
  // Waits up to 2 s for four frames, giving the reboot frame time to reach the journal before it
  // is counted.
  ASSERT_TRUE(logger->WaitForFrames(4, std::chrono::milliseconds(2000)));
  EXPECT_EQ(FramesOf(cmd::M4_Reset), 1u);

  // Never answered: three re-sends, each shown as it goes out, then the failure, no reboot and no
  // later re-send.
  logger->ClearJournal();
  logger->SetFaults(Fault([](sim::Faults& f) { f.noReply = true; }), On(cmd::Get_MCUImg_CheckSum));
  std::vector<std::pair<std::string, std::size_t>> steps; // text, queries sent before it
  // Pairs each step text with the number of queries already sent when it was shown.
  QObject::connect(&flows.firmware, &FirmwareUpdate::stepShown, [&](const std::string& text) {
    steps.emplace_back(text, FramesOf(cmd::Get_MCUImg_CheckSum));
  });
  const FlowResult result = flows.firmware.UpdateFirmware(WriteImage(Image(3000)));
  EXPECT_EQ(result.end, FlowResult::End::Failed);
  EXPECT_NE(result.message.find("did not answer"), std::string::npos) << result.message;
  EXPECT_NE(result.message.find("update not verified"), std::string::npos) << result.message;
  EXPECT_EQ(FramesOf(cmd::Get_MCUImg_CheckSum), 4u);
  // The last step is the empty one: once the query has ended nothing is waited on.
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps.back().first, "");
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_NE(steps[i].first.find("Retry transfer " + std::to_string(i)), std::string::npos)
        << steps[i].first;
    // Step i appears while only i queries are out, so each retry text shows before its re-send.
    EXPECT_EQ(steps[i].second, i) << "shown before re-send " << i << " went out";
  }
  // Ticks after the failure must send nothing more, since no query is left pending.
  for (int i = 0; i < 10; ++i)
    link.ResendTick();
  EXPECT_EQ(FramesOf(cmd::Get_MCUImg_CheckSum), 4u);
  EXPECT_EQ(FramesOf(cmd::M4_Reset), 0u);
}

TEST_F(FirmwareTest, TheOperatorCanCancelAnUnansweredChecksumQuery) {
  // A reply wait long enough to notice: the cancel must end it, not its time-out.
  timing.replyWaitRounds = 1000;
  logger->SetFaults(Fault([](sim::Faults& f) { f.noReply = true; }), On(cmd::Get_MCUImg_CheckSum));
  QTimer escape; // the operator's key, handled while the query waits
  escape.setSingleShot(true);
  QObject::connect(&escape, &QTimer::timeout, [this] { flows.firmware.Cancel(); });
  // Each shown step arms the single-shot escape for the next event-loop pass, so Cancel runs while
  // the query waits.
  QObject::connect(&flows.firmware, &FirmwareUpdate::stepShown,
                   [&](const std::string&) { escape.start(0); });
  const auto started = std::chrono::steady_clock::now();
  const FlowResult result = flows.firmware.UpdateFirmware(WriteImage(Image(3000)));
  // Finishing under 5 s shows the cancel ended the wait, not the 1000 reply rounds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(result.end, FlowResult::End::Failed);
  EXPECT_NE(result.message.find("cancelled: update not verified"), std::string::npos)
      << result.message;
  // Cancelling clears the pending command and the time-out flag, so the ticks below re-send
  // nothing.
  EXPECT_EQ(session.pendingCommand, 0);
  EXPECT_FALSE(session.replyTimedOut);
  for (int i = 0; i < 100; ++i)
    link.ResendTick();
  EXPECT_EQ(FramesOf(cmd::Get_MCUImg_CheckSum), 1u);
  EXPECT_EQ(FramesOf(cmd::M4_Reset), 0u);
}

TEST_F(FirmwareTest, OtherDeviceGetsTheCommitCommand) {
  // With the device unidentified, the flow takes the commit path.
  session.deviceIdentified = false;
  const std::vector<std::uint8_t> image = Image(3000);
  std::uint32_t sum = 0;
  for (auto b : image)
    sum += b;
  ASSERT_TRUE(flows.firmware.UpdateFirmware(WriteImage(image)).ok());
  ASSERT_TRUE(logger->WaitForFrames(2, std::chrono::milliseconds(2000)));
  const std::vector<Seen> wire = Wire();
  ASSERT_EQ(wire.size(), 3u);
  // This path's header uses 0x5A and the name without /sys/, followed by the image and a 0x26
  // frame with the sum big-endian; there is no checksum query and no reboot.
  EXPECT_EQ(wire[0].bytes, Header(0x5A, "mcuimg.bin", 3000, sum));
  EXPECT_TRUE(wire[1].bytes == image);
  EXPECT_EQ(wire[2].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x26, int(sum >> 24),
                                  int(sum >> 16) & 0xFF, int(sum >> 8) & 0xFF, int(sum & 0xFF)}));
  // Two waits: 1000 and 2000 ms.
  EXPECT_EQ(Waits(), (std::vector<int>{1000, 2000}));
  EXPECT_EQ(logger->State().firmwareCommits, 1u);
}

TEST_F(FirmwareTest, AGetDeviceReplyDuringTheUpdateDoesNotChangeItsPath) {
  // The logger is identified when the update starts; a Get-device reply that arrives during the
  // wait after the image says otherwise. The header sent decides how the update ends.
  wait.settle = [&](std::chrono::milliseconds duration) {
    // The hook fires on the wait whose length equals waits.verify. Inside it the device type
    // changes and a Get-device request completes, clearing deviceIdentified mid-update.
    if (duration == flows.firmware.waits.verify) {
      logger->Update([](sim::DeviceState& s) { s.deviceType = 5; });
      Await(link.RequestDevice());
    }
  };
  const FlowResult result = flows.firmware.UpdateFirmware(WriteImage(Image(3000)));
  EXPECT_TRUE(result.ok()) << result.message;
  EXPECT_FALSE(session.deviceIdentified); // the reply was taken
  EXPECT_EQ(FramesOf(cmd::Send_File), 1u);
  EXPECT_EQ(FramesOf(cmd::Get_MCUImg_CheckSum), 1u);
  // No Set_MCUImg_Update frame: the path chosen at the start held despite the new reply.
  EXPECT_EQ(FramesOf(cmd::Set_MCUImg_Update), 0u);
}

TEST_F(FirmwareTest, CutImageStreamNeverReboots) {
  // The sender may not see the cut (the pieces fit in socket buffers); the checksum query does.
  logger->SetFaults(Fault([](sim::Faults& f) { f.streamResetAfter = 1024; }), On(cmd::Send_File));
  // The full-size image is cut after 1024 bytes; the failure must stop the flow before any reboot
  // or commit.
  const FlowResult result = flows.firmware.UpdateFirmware(WriteImage(Image(kFirmwareLimit)));
  EXPECT_EQ(result.end, FlowResult::End::Failed);
  EXPECT_EQ(FramesOf(cmd::M4_Reset), 0u);
  EXPECT_EQ(logger->State().firmwareCommits, 0u);
}

} // namespace
} // namespace quillon::testing
