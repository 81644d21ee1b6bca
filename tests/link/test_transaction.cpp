// The command transaction, the reply dispatcher and the re-send after a missing reply.
#include "link_fixture.h"
#include "support/await_task.h"

#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::testing {
namespace {

using Transaction = LinkTest;

// The builder writes only five bytes, so the bare command gets the session's deferred parameters
// appended: the frame ends with 0x12 0x34 and the Recover trace is written.
TEST_F(Transaction, BareDeferredCommandGetsItsParametersBack) {
  session.deferredParam1 = 0x12;
  session.deferredParam2 = 0x34;
  Await(link.Send({cmd::Get_Device, [](Frame& f) {
                     f[4] = cmd::Get_Device;
                     return std::size_t{5};
                   }}));

  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x21, 0x12, 0x34}));
  EXPECT_TRUE(Traced("Recover"));
}

TEST_F(Transaction, SendWhileWaitingIsDropped) {
  sim::Faults slow;
  slow.replyDelay = std::chrono::milliseconds(150);
  logger->SetFaults(slow);
  bool secondRan = false;
  // A timer tick that fires inside the first transaction's wait tries a send of its own.
  QTimer::singleShot(30, [&] {
    Await(link.RequestLiveData());
    secondRan = true;
  });
  // The Get-device reply is held 150 ms, so the nested live-data request at 30 ms finds the link
  // waiting, returns without sending, and only one frame goes out.
  Await(link.RequestDevice());

  EXPECT_TRUE(secondRan);
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].command, cmd::Get_Device);
  EXPECT_FALSE(session.busy);
}

TEST_F(Transaction, MissingReplyIsResentThenAbandoned) {
  sim::Faults silent;
  silent.noReply = true;
  logger->SetFaults(silent);
  link.QueueCommand(cmd::Get_Device, 0, 0);
  // The silent Get-device leaves the time-out flag set and the command still pending.
  Await(link.SupervisionTick());

  EXPECT_TRUE(Traced("Wait RX Timeout!"));
  EXPECT_TRUE(session.replyTimedOut);
  EXPECT_EQ(session.pendingCommand, cmd::Get_Device);

  for (int tick = 0; tick < 39; ++tick)
    link.ResendTick();
  EXPECT_EQ(status.result, "");
  // The fortieth re-send tick is the first to act: it shows the count and puts Get-device back in
  // the deferred slot.
  link.ResendTick();
  EXPECT_EQ(status.result, "Retry transfer 1");
  EXPECT_EQ(session.deferredCommand, cmd::Get_Device); // queued again for the next tick

  // Each further silent re-send counts up; the fourth time the transfer is given up.
  for (int resend = 2; resend <= 3; ++resend) {
    Await(link.SupervisionTick());
    for (int tick = 0; tick < 40; ++tick)
      link.ResendTick();
    EXPECT_EQ(status.result, "Retry transfer " + std::to_string(resend));
  }
  // The fourth silent round aborts and clears pending and the time-out flag, and the logger has
  // seen four frames, the first send and three re-sends.
  Await(link.SupervisionTick());
  for (int tick = 0; tick < 40; ++tick)
    link.ResendTick();
  EXPECT_EQ(status.result, "Retry timeout, abort transfer!");
  EXPECT_EQ(session.pendingCommand, 0);
  EXPECT_FALSE(session.replyTimedOut);
  EXPECT_EQ(logger->Frames().size(), 4U);
}

TEST_F(Transaction, ResendOfUnknownCodeShowsCountButSendsNothing) {
  sim::Faults silent;
  silent.noReply = true;
  logger->SetFaults(silent);
  // Set_WiFi_Mode is not queued again: the retry count shows, but the deferred slot stays empty
  // and no second frame goes out.
  Await(link.Send({cmd::Set_WiFi_Mode, [](Frame& f) { return BuildSetWifiMode(f, false); }}));
  for (int tick = 0; tick < 40; ++tick)
    link.ResendTick();
  EXPECT_EQ(status.result, "Retry transfer 1");
  EXPECT_EQ(session.deferredCommand, 0);
  EXPECT_EQ(logger->Frames().size(), 1U);
}

TEST_F(Transaction, WrongMagicChangesOnlyTheResultText) {
  sim::Faults corrupt;
  corrupt.wrongMagic = true;
  logger->SetFaults(corrupt);
  // A bad header changes only the result text: Get-device stays pending, no link is made and no
  // time-out flag is set.
  Await(link.RequestDevice());
  EXPECT_EQ(status.result, "InValid Header package!");
  EXPECT_EQ(session.pendingCommand, cmd::Get_Device);
  EXPECT_FALSE(session.linked);
  EXPECT_FALSE(session.replyTimedOut);
}

TEST_F(Transaction, LiveDataWithNothingPendingStillUpdatesOutputs) {
  LinkUp();
  logger->Update([](sim::DeviceState& s) {
    s.outputBits = 2;
    s.inputBits = 1;
    s.temperatureC = 999;
  });
  const double before = records.readings.temperatureC;
  logger->SetFaults({.replyDelay = std::chrono::milliseconds(150)},
                    {.command = cmd::Get_Live_Data});
  // Given up by supervision before the reply came.
  QTimer::singleShot(30, [&] { session.pendingCommand = 0; });
  // The reply arrives with nothing pending, and only the output bits, input bits and output
  // caption are taken from it.
  Await(link.RequestLiveData());
  EXPECT_EQ(records.readings.outputBits, 2);
  EXPECT_EQ(records.readings.inputBits, 1);
  EXPECT_EQ(status.outputCaption[1], "DO1 On");
  EXPECT_EQ(records.readings.temperatureC, before); // nothing else is taken
}

TEST_F(Transaction, OverlongReplyIsCutAtTheBuffer) {
  sim::Faults padded;
  padded.padReplyTo = 6000;
  logger->SetFaults(padded);
  // The reply padded to 6000 bytes is cut at the buffer, 6000 − 4096 = 1904 bytes dropped, and the
  // link is still made.
  Await(link.RequestDevice());
  EXPECT_TRUE(session.linked);
  EXPECT_EQ(link.LastReply().size(), kReplyBufferSize);
  EXPECT_TRUE(Traced("Reply longer than 4096 bytes: 1904 bytes dropped"));
}

TEST_F(Transaction, RefusedConnectionShowsConnectTimeoutUntilTheNextConnect) {
  // Binding to port 0 lets the system pick a free loopback port, and closing the socket leaves
  // nothing listening there.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(probe); // a port on which nothing listens
  const std::uint16_t loggerPort = session.tcpPort;
  session.tcpPort = ntohs(address.sin_port);

  Await(link.RequestDevice());
  // A refused connect reports Connect Timeout and leaves nothing pending or busy; the next
  // request, back on the logger's port, clears that text.
  EXPECT_EQ(status.result, "Connect Timeout");
  EXPECT_EQ(session.pendingCommand, 0);
  EXPECT_FALSE(session.busy);

  session.tcpPort = loggerPort;
  Await(link.RequestLiveData());
  EXPECT_EQ(status.result, "");
}

TEST_F(Transaction, RefusedGetDeviceIsQueuedAgain) {
  sim::Faults refusing;
  refusing.status = 0x15;
  logger->SetFaults(refusing);
  // A Get-device refused with status 0x15 goes back into the deferred slot.
  Await(link.RequestDevice());
  EXPECT_EQ(session.deferredCommand, cmd::Get_Device);
  EXPECT_FALSE(session.linked);
}

} // namespace
} // namespace quillon::testing
