// Start-up, linking, polling and the deferred-command slot, against the stand-in logger.
#include "link_fixture.h"

namespace quillon::testing {
namespace {

using Supervision = LinkTest;

TEST_F(Supervision, FirstActivationSendsGetDeviceWithThePcClock) {
  ASSERT_TRUE(main.OnMainWindowActivate());
  EXPECT_EQ(status.address, "IP: 127.0.0.1");
  EXPECT_EQ(status.addressEdit, "127.0.0.1");
  EXPECT_TRUE(main.OnMainWindowActivate()); // later activations do nothing
  link.SupervisionTick();

  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  ASSERT_EQ(frames[0].bytes.size(), 19U);
  EXPECT_EQ(std::vector<std::uint8_t>(frames[0].bytes.begin(), frames[0].bytes.begin() + 7),
            Bytes({0x5A, 0x35, 0x77, 0xA5, 0x21, 0x00, 0x00}));
  EXPECT_EQ(std::vector<std::uint8_t>(frames[0].bytes.begin() + 10, frames[0].bytes.end()),
            Bytes({0x54, 0x44, 0x58, 0x59, 0x23, 0x01, 0x31, 0x12, 0x23}));
  EXPECT_TRUE(Traced("Current local time and date:Sun Dec 31 23:59:58 2023"));

  EXPECT_TRUE(session.linked);
  EXPECT_TRUE(session.deviceIdentified);
  EXPECT_EQ(status.model.text, "QN-22S-THL Device");
  EXPECT_EQ(status.model.colour, colour::Navy);
  EXPECT_EQ(status.identity.rfind("Dev MAC: ", 0), 0U);
  EXPECT_EQ(status.result, "Get Device");
  EXPECT_EQ(status.firmware.rfind("FW: V", 0), 0U);
  EXPECT_EQ(status.clock.rfind("Device Time: 20", 0), 0U);
  EXPECT_EQ(session.outputMask, 3);
}

TEST_F(Supervision, NoNetworkAtStartWarnsOnceThenLinksWithoutAClick) {
  inventory.SetSingleWifi("1", {"10.1.1.20"});
  EXPECT_FALSE(main.OnMainWindowActivate());
  EXPECT_EQ(status.model.text, "Device not found!!");
  EXPECT_EQ(status.model.colour, colour::Red);
  EXPECT_TRUE(main.OnMainWindowActivate()); // handled once: no second warning

  RunToSupervisionStep();
  EXPECT_TRUE(Frames().empty());

  inventory.SetSingleWifi("1", {"127.0.0.1"});
  RunToSupervisionStep();
  EXPECT_TRUE(Traced("Re-Get Device.."));
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].bytes.size(), 7U);
  EXPECT_TRUE(session.linked);
}

TEST_F(Supervision, PollsWhileTheMainWindowHasControlAndPausesForAChildWindow) {
  LinkUp();
  RunToSupervisionStep();
  auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0xD8}));
  EXPECT_EQ(status.logState.rfind("Data Log: ", 0), 0U);

  ASSERT_TRUE(main.BeginChildWindow());
  logger->ClearJournal();
  RunToSupervisionStep();
  RunToSupervisionStep();
  EXPECT_TRUE(Frames().empty());

  main.OnChildWindowClose();
  EXPECT_TRUE(session.mainWindowActive);
  link.SupervisionTick(); // the Get-device queued by the close
  RunToSupervisionStep();
  frames = Frames();
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0].bytes.size(), 19U);
  EXPECT_EQ(frames[1].command, cmd::Get_Live_Data);
}

TEST_F(Supervision, ChildWindowClosedBeforeAnyLinkLeavesPollingPaused) {
  ASSERT_TRUE(main.BeginChildWindow());
  main.OnChildWindowClose();
  EXPECT_FALSE(session.mainWindowActive);
  EXPECT_EQ(session.deferredCommand, 0);
}

TEST_F(Supervision, LauncherRefusedOnTheSupervisionStep) {
  session.supervisionTicks = kSupervisionStep;
  EXPECT_FALSE(main.BeginChildWindow(true));
  EXPECT_EQ(std::count(status.trace.begin(), status.trace.end(), "Boom.."), 1);
  EXPECT_TRUE(session.mainWindowActive);
  main.Refresh();
  EXPECT_EQ(session.deferredCommand, 0);
}

TEST_F(Supervision, LeavingTheLoggerNetworkAndComingBackRelinks) {
  LinkUp();
  inventory.SetSingleWifi("1", {"10.1.1.20"});
  RunToSupervisionStep();
  EXPECT_FALSE(session.linked);
  EXPECT_EQ(status.model.text, "Device not found!!");
  EXPECT_TRUE(Frames().empty());

  inventory.SetSingleWifi("1", {"127.0.0.1"});
  RunToSupervisionStep();
  EXPECT_TRUE(session.linked);
  EXPECT_EQ(status.model.text, "QN-22S-THL Device");
}

TEST_F(Supervision, CommandQueuedAtTick29GoesOutAndRestartsTheCount) {
  LinkUp();
  session.supervisionTicks = 29;
  main.RequestSetDo(1, 1);
  link.SupervisionTick();
  EXPECT_EQ(session.supervisionTicks, 0);
  ASSERT_EQ(Frames().size(), 1U);
  for (int tick = 0; tick < 30; ++tick)
    link.SupervisionTick();
  EXPECT_EQ(Frames().size(), 1U);
  link.SupervisionTick();
  EXPECT_EQ(Frames().size(), 2U);
}

TEST_F(Supervision, AddressMismatchShowsIdentityButDoesNotLink) {
  logger->Update([](sim::DeviceState& s) { s.reportedAddress = "127.0.0.2"; });
  link.RequestDevice();
  EXPECT_FALSE(session.linked);
  EXPECT_EQ(status.model.text, "QN-22S-THL Device");
  EXPECT_EQ(status.identity, "Get Device Linked!!");
  EXPECT_EQ(status.location.text, "");
  RunToSupervisionStep();
  EXPECT_TRUE(Traced("Re-Get Device.."));
}

TEST_F(Supervision, UnknownDeviceTypeIsTakenButEnablesNothing) {
  logger->Update([](sim::DeviceState& s) { s.deviceType = 5; });
  link.RequestDevice();
  EXPECT_EQ(status.model.text, "Unknow Device??");
  EXPECT_EQ(status.identity.rfind("Dev MAC: ", 0), 0U);
  EXPECT_TRUE(session.linked);
  EXPECT_FALSE(session.deviceIdentified);
  EXPECT_FALSE(status.outputsEnabled);
  EXPECT_EQ(session.outputMask, 0);
}

TEST_F(Supervision, ModelWithoutLightSensorGreysTheIlluminanceRow) {
  logger->Update([](sim::DeviceState& s) { s.deviceType = 1; });
  link.RequestDevice();
  EXPECT_EQ(status.model.text, "QN-20S-TH Device");
  EXPECT_FALSE(status.illuminanceRowEnabled);
  EXPECT_FALSE(status.illuminanceOffsetEnabled);
  EXPECT_TRUE(status.outputsEnabled);
  EXPECT_TRUE(status.functionEnabled);
}

} // namespace
} // namespace quillon::testing
