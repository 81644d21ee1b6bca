// Replies reach the handler of the command they answer; every operation reports its outcome; a
// reply that arrives in pieces is read whole; a re-sent command that is answered recovers.
#include "link_fixture.h"

#include "platform/tcp_client.h"
#include "support/await_task.h"

#include <QTimer>

namespace quillon::testing {
namespace {

using Routing = LinkTest;

// The logger holds only its Get_Device reply for 150 ms, so the click fired at 30 ms lands inside
// that wait; the reply must still go to Get-device and must not turn output 0 on.
TEST_F(Routing, ClickDuringAGetDeviceWaitDoesNotStealItsReply) {
  ASSERT_TRUE(main.OnMainWindowActivate());
  logger->SetFaults({.replyDelay = std::chrono::milliseconds(150)}, {.command = cmd::Get_Device});
  // A click on DO0 lands while the Get-device transaction waits for its reply.
  QTimer::singleShot(30, [&] { main.ToggleOutput(0); });
  // The activation leaves the Get-device for this tick to send, as the supervision tests show.
  Await(link.SupervisionTick());

  EXPECT_TRUE(session.linked) << status.result;
  EXPECT_EQ(status.identity.rfind("Dev MAC: ", 0), 0U) << status.identity;
  EXPECT_FALSE(status.outputOn[0]);
  EXPECT_EQ(status.result.find("Set DO Done!"), std::string::npos) << status.result;

  // The click still goes out, on the next tick, as its own command.
  ASSERT_EQ(session.deferredCommand, cmd::Set_DO);
  // Nothing waits now, so this tick sends the deferred click, and the logger answers at once
  // because its delay covers only Get_Device.
  Await(link.SupervisionTick());
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0].command, cmd::Get_Device);
  EXPECT_EQ(frames[1].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0xD0, 0x01, 0x01}));
  EXPECT_TRUE(status.outputOn[0]);
  EXPECT_EQ(status.result.rfind("Set DO Done! DI:", 0), 0U) << status.result;
}

// The Set_Func_Cfg reply is held 150 ms, so both the 20 ms click and the 60 ms tick fire inside
// the flow's wait, and that tick must leave the click in the deferred slot.
TEST_F(Routing, ATickDuringAFlowsWaitKeepsTheQueuedClickForLater) {
  LinkUp();
  logger->SetFaults({.replyDelay = std::chrono::milliseconds(150)}, {.command = cmd::Set_Func_Cfg});
  // A click and then a supervision tick land while the flow's command waits for its reply.
  QTimer::singleShot(20, [&] { main.ToggleOutput(0); });
  QTimer::singleShot(60, [&] { Await(link.SupervisionTick()); });
  const Outcome outcome =
      Await(
          link.Send({cmd::Set_Func_Cfg, [&](Frame& f) { return BuildSetFuncCfg(f, records.log); }}))
          .outcome;
  EXPECT_EQ(outcome.kind, OutcomeKind::Accepted) << outcome.Describe();
  EXPECT_EQ(session.deferredCommand, cmd::Set_DO);
  ASSERT_EQ(Frames().size(), 1U);

  // The link is idle now, so this tick sends the deferred Set_DO as the second frame, after the
  // flow's own.
  Await(link.SupervisionTick());
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[1].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0xD0, 0x01, 0x01}));
  EXPECT_EQ(status.result.rfind("Set DO Done! DI:", 0), 0U) << status.result;
}

// Pending is set by hand with nothing sent, so the dispatcher alone decides what the fed bytes
// answer.
TEST_F(Routing, AReplyToAnotherCommandIsNotHandledAsTheOneSent) {
  LinkUp();
  bool setDoHandled = false;
  link.RegisterHandler(cmd::Set_DO, [&](ByteSpan) { setDoHandled = true; });
  session.pendingCommand = cmd::Set_DO;
  // Bytes that answer Get_Live_Data while Set_DO waits.
  const auto reply = Bytes({0x5A, 0x35, 0x77, 0xA5, 0xD8, 0x06, 0x03, 0x01});
  const Outcome outcome = link.DispatchReceived(reply);
  EXPECT_EQ(outcome.kind, OutcomeKind::BadReply);
  EXPECT_FALSE(setDoHandled);
  // The mismatch leaves Set_DO pending, so its own reply can still be matched later.
  EXPECT_EQ(session.pendingCommand, cmd::Set_DO);
  // Live data keeps its unsolicited rule.
  EXPECT_EQ(records.readings.outputBits, 0x03);
  EXPECT_TRUE(Traced("Reply to 0xD8 while 0xD0 waits: not handled"));
}

// In each parameter row, arrange runs after LinkUp to impose one fault or state; status defaults
// to 0, so rows that leave it unset expect status 0, and the refused row expects the 0x15 it put
// in the reply.
struct OutcomeCase {
  const char* name;
  std::function<void(LinkTest&)> arrange;
  OutcomeKind expected;
  std::uint8_t status = 0;
};

class Outcomes : public LinkTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(Outcomes, TravelThroughTheRealSocket) {
  LinkUp();
  GetParam().arrange(*this);
  const Outcome outcome =
      Await(
          link.Send({cmd::Set_Func_Cfg, [&](Frame& f) { return BuildSetFuncCfg(f, records.log); }}))
          .outcome;
  EXPECT_EQ(outcome.kind, GetParam().expected) << outcome.Describe();
  EXPECT_EQ(outcome.status, GetParam().status);
  // The busy row sets the flag itself, so only the other rows can check that it ends cleared,
  // whatever their outcome.
  if (GetParam().expected != OutcomeKind::Busy) {
    EXPECT_FALSE(session.busy);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, Outcomes,
    ::testing::Values(
        OutcomeCase{"accepted", [](LinkTest&) {}, OutcomeKind::Accepted, 0x06},
        OutcomeCase{"refused", [](LinkTest& t) { t.logger->SetFaults({.status = 0x15}); },
                    OutcomeKind::Refused, 0x15},
        OutcomeCase{"no_reply", [](LinkTest& t) { t.logger->SetFaults({.noReply = true}); },
                    OutcomeKind::NoReply},
        OutcomeCase{"closed_without_reply",
                    [](LinkTest& t) { t.logger->SetFaults({.dropConnection = true}); },
                    OutcomeKind::NoReply},
        OutcomeCase{"wrong_magic", [](LinkTest& t) { t.logger->SetFaults({.wrongMagic = true}); },
                    OutcomeKind::BadReply},
        OutcomeCase{"not_connected", [](LinkTest& t) { t.logger->Stop(); },
                    OutcomeKind::NotConnected},
        OutcomeCase{"busy", [](LinkTest& t) { t.session.busy = true; }, OutcomeKind::Busy},
        OutcomeCase{"pending", [](LinkTest& t) { t.session.pendingCommand = cmd::Get_Live_Data; },
                    OutcomeKind::Pending},
        OutcomeCase{"host_check_failed",
                    [](LinkTest& t) { t.inventory.SetSingleWifi("1", {"10.0.0.2"}); },
                    OutcomeKind::HostCheckFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// While busy is set, neither the request nor Send touches the pending Get-device or sends a frame,
// but QueueCommand still fills the deferred slot with Set_DO.
TEST_F(Routing, BusyLeavesTheCommandInFlightAlone) {
  session.busy = true;
  session.pendingCommand = cmd::Get_Device;
  EXPECT_EQ(Await(link.RequestLiveData()).kind, OutcomeKind::Busy);
  EXPECT_EQ(
      Await(link.Send({cmd::Set_Func_Cfg, [](Frame&) { return std::size_t{23}; }})).outcome.kind,
      OutcomeKind::Busy);
  link.QueueCommand(cmd::Set_DO, 1, 1);
  EXPECT_EQ(session.pendingCommand, cmd::Get_Device);
  EXPECT_EQ(session.deferredCommand, cmd::Set_DO);
  EXPECT_TRUE(Frames().empty());
}

// This second link has a thousand wait rounds and shares the fixture's records, client, inventory,
// clock and wait; ending under five seconds shows the dropped connection ended the wait, though
// the trace still reports a reply time-out.
TEST_F(Routing, ClosedConnectionEndsTheReplyWaitAtOnce) {
  Timing patient = timing;
  patient.replyWaitRounds = 1000; // ten seconds, were the close not noticed
  Link slow{records, client, inventory, clock, patient, wait};
  slow.UseAddress(session.deviceIp, session.subnetPrefix);
  slow.UsePort(session.tcpPort);
  // This binds the second link's facts to the shared status, where its trace and result are
  // checked.
  MainPresenter slowShown{slow.Facts(), status};
  logger->SetFaults({.dropConnection = true});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Await(slow.RequestLiveData()).kind, OutcomeKind::NoReply);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(Traced("Wait RX Timeout!"));
}

// Each reply is cut at the given byte and its rest follows after a 30 ms pause; the handler's 1030
// bytes, the 290-byte Get-device reply and at least 92 bytes of live data show the pieces were
// joined before dispatch.
TEST_F(Routing, AReplyInTwoPiecesIsReadWhole) {
  LinkUp();
  struct Split {
    std::uint8_t command;
    std::size_t at;
  };
  for (const Split split :
       {Split{cmd::Get_Log_Record, 6}, Split{cmd::Get_Device, 100}, Split{cmd::Get_Live_Data, 5}}) {
    SCOPED_TRACE(split.command);
    logger->SetFaults({.splitReplyAt = split.at, .splitPause = std::chrono::milliseconds(30)},
                      {.command = split.command});
    std::size_t seen = 0;
    link.RegisterHandler(cmd::Get_Log_Record, [&](ByteSpan r) { seen = r.size(); });
    Outcome outcome;
    if (split.command == cmd::Get_Log_Record) {
      outcome =
          Await(link.Send({cmd::Get_Log_Record, [](Frame& f) { return BuildGetLogRecord(f); }}))
              .outcome;
      EXPECT_EQ(seen, 1030U);
    } else if (split.command == cmd::Get_Device) {
      outcome = Await(link.RequestDevice());
      EXPECT_EQ(link.LastReply().size(), 290U);
    } else {
      outcome = Await(link.RequestLiveData());
      EXPECT_GE(link.LastReply().size(), 92U);
    }
    EXPECT_EQ(outcome.kind, OutcomeKind::Accepted) << outcome.Describe();
  }
}

TEST_F(Routing, AResentCommandThatIsAnsweredRecovers) {
  LinkUp();
  // Silent for the first checksum query, answers the re-send.
  logger->SetFaults({.noReply = true}, {.command = cmd::Get_MCUImg_CheckSum, .firstN = 1});
  int resends = 0;
  Request query{cmd::Get_MCUImg_CheckSum,
                [](Frame& f) { return BuildGetMcuImgChecksum(f, 0x126); }};
  // beforeResend runs once for each re-send, and the check shows the time-out flag is already set
  // when it does.
  query.beforeResend = [&](int) {
    ++resends;
    EXPECT_TRUE(session.replyTimedOut);
  };
  bool answered = false;
  link.RegisterHandler(cmd::Get_MCUImg_CheckSum, [&](ByteSpan) { answered = true; });
  QTimer resendTimer; // what the re-send timer does while its owner waits
  QObject::connect(&resendTimer, &QTimer::timeout, [this] { link.ResendTick(); });
  // A zero-interval timer calls ResendTick on each event-loop pass while the Send below waits, so
  // the forty ticks a re-send needs pass inside that wait.
  resendTimer.start(0);

  const Reply reply = Await(link.Send(query));
  resendTimer.stop();

  // The re-send was answered: the reply holds its 10 bytes, the handler ran, the count and
  // time-out flag are back to idle, and the logger got two frames, the silent one and its re-send.
  EXPECT_EQ(resends, 1);
  EXPECT_EQ(reply.outcome.kind, OutcomeKind::Accepted);
  EXPECT_EQ(reply.bytes.size(), 10U);
  EXPECT_TRUE(answered);
  EXPECT_EQ(status.result, "Retry transfer 1");
  EXPECT_EQ(session.retryCount, 0); // the answer ended the run of re-sends
  EXPECT_FALSE(session.replyTimedOut);
  EXPECT_EQ(Frames().size(), 2U);
}

} // namespace
} // namespace quillon::testing
