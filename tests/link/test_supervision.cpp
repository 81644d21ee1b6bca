// Start-up, linking, polling and the deferred-command slot, against the stand-in logger.
#include "link_fixture.h"

#include "core/text.h"
#include "support/await_task.h"

#include <QCoreApplication>

namespace quillon::testing {
namespace {

using Supervision = LinkTest;

// Activation fills the address fields and queues Get-device, a second activation returns true and
// does nothing more, and the tick then sends a 19-byte Get-device.
TEST_F(Supervision, FirstActivationSendsGetDeviceWithThePcClock) {
  ASSERT_TRUE(main.OnMainWindowActivate());
  EXPECT_EQ(status.address, "IP: 127.0.0.1");
  EXPECT_EQ(status.addressEdit, "127.0.0.1");
  EXPECT_TRUE(main.OnMainWindowActivate()); // later activations do nothing
  Await(link.SupervisionTick());

  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  ASSERT_EQ(frames[0].bytes.size(), 19U);
  // Bytes 7 to 9 are left unchecked; the head and tail are compared with fixed bytes, and the
  // tail, like the trace below, relies on the fixture clock's fixed time.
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
  // This model gets output mask 3; an unknown device type leaves the mask at 0.
  EXPECT_EQ(session.outputMask, 3);
}

TEST_F(Supervision, NoNetworkAtStartWarnsOnceThenLinksWithoutAClick) {
  // With the only Wi-Fi address off the logger's network, activation fails and shows the red
  // warning, and the second activation returns true without warning again.
  inventory.SetSingleWifi("1", {"10.1.1.20"});
  EXPECT_FALSE(main.OnMainWindowActivate());
  EXPECT_EQ(status.model.text, "Device not found!!");
  EXPECT_EQ(status.model.colour, colour::Red);
  EXPECT_TRUE(main.OnMainWindowActivate()); // handled once: no second warning

  RunToSupervisionStep();
  EXPECT_TRUE(Frames().empty());

  inventory.SetSingleWifi("1", {"127.0.0.1"});
  // Once the address is back, the step re-gets the device unasked, with a bare 7-byte frame
  // instead of the 19-byte activation frame.
  RunToSupervisionStep();
  EXPECT_TRUE(Traced("Re-Get Device.."));
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].bytes.size(), 7U);
  EXPECT_TRUE(session.linked);
}

TEST_F(Supervision, PollsWhileTheMainWindowHasControlAndPausesForAChildWindow) {
  LinkUp();
  // A step while the main window has control sends the 5-byte live-data poll.
  RunToSupervisionStep();
  auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0xD8}));
  EXPECT_EQ(status.logState.rfind("Data Log: ", 0), 0U);

  ASSERT_TRUE(main.BeginChildWindow(ChildWindow::LogChart));
  // Clearing the journal makes Frames() count only the frames that follow.
  logger->ClearJournal();
  RunToSupervisionStep();
  RunToSupervisionStep();
  EXPECT_TRUE(Frames().empty());

  // Closing after a link returns control to the main window; in the next test, a close before any
  // link leaves the window inactive and queues nothing.
  main.OnChildWindowClose();
  EXPECT_TRUE(session.mainWindowActive);
  Await(link.SupervisionTick()); // the Get-device queued by the close
  RunToSupervisionStep();
  frames = Frames();
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0].bytes.size(), 19U);
  EXPECT_EQ(frames[1].command, cmd::Get_Live_Data);
}

TEST_F(Supervision, ChildWindowClosedBeforeAnyLinkLeavesPollingPaused) {
  ASSERT_TRUE(main.BeginChildWindow(ChildWindow::LogChart));
  main.OnChildWindowClose();
  EXPECT_FALSE(session.mainWindowActive);
  EXPECT_EQ(session.deferredCommand, 0);
}

// A launcher's click at the supervision step is kept, not lost: the step runs first, then the
// window it asked for is due (the last click's, once).
TEST_F(Supervision, LauncherClickAtTheSupervisionStepIsDueWhenTheStepEnds) {
  std::vector<ChildWindow> due;
  QObject::connect(&main, &MainController::childWindowDue,
                   [&](ChildWindow window) { due.push_back(window); });
  // At the supervision step, launcher clicks are refused and traced once, the later DataLogger
  // click replaces the Setup one, and nothing is due until the tick runs the step.
  session.supervisionTicks = kSupervisionStep;
  EXPECT_FALSE(main.BeginChildWindow(ChildWindow::Setup));
  EXPECT_FALSE(main.BeginChildWindow(ChildWindow::DataLogger));
  EXPECT_EQ(std::count(status.trace.begin(), status.trace.end(), "Boom.."), 1);
  EXPECT_TRUE(session.mainWindowActive);
  main.Refresh();
  EXPECT_EQ(session.deferredCommand, 0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(due.empty()) << "nothing opens before the step has run";

  Await(link.SupervisionTick()); // the step
  // The step resets the tick count, and then only the last click's window becomes due.
  EXPECT_EQ(session.supervisionTicks, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(due, std::vector<ChildWindow>{ChildWindow::DataLogger});
  EXPECT_TRUE(main.BeginChildWindow(ChildWindow::DataLogger));
  EXPECT_FALSE(session.mainWindowActive);

  // Due once: later steps bring nothing more.
  main.OnChildWindowClose();
  RunToSupervisionStep();
  QCoreApplication::processEvents();
  EXPECT_EQ(due.size(), 1u);
}

TEST_F(Supervision, LeavingTheLoggerNetworkAndComingBackRelinks) {
  LinkUp();
  inventory.SetSingleWifi("1", {"10.1.1.20"});
  // One step on a foreign network unlinks and sends no frame, and one step back on the logger's
  // network relinks.
  RunToSupervisionStep();
  EXPECT_FALSE(session.linked);
  EXPECT_EQ(status.model.text, "Device not found!!");
  EXPECT_TRUE(Frames().empty());

  inventory.SetSingleWifi("1", {"127.0.0.1"});
  RunToSupervisionStep();
  EXPECT_TRUE(session.linked);
  EXPECT_EQ(status.model.text, "QN-22S-THL Device");
}

// A logger that stops answering: one missed poll is tolerated, the second declares the link lost
// and the readings stale, with the time the last one came; the next reply makes them live again.
TEST_F(Supervision, ReadingsGoStaleWhenTheLoggerStopsAnsweringAndLiveWhenItAnswersAgain) {
  LinkUp();
  // The poll answered at 23:59:59 sets the last-reading time; moving the clock on before the
  // logger stops shows that the stale text keeps that time and not the current one.
  clock.Set({2023, 12, 31, 23, 59, 59, 0});
  RunToSupervisionStep(); // answered
  ASSERT_FALSE(status.stale);
  clock.Set({2024, 1, 1, 0, 0, 30, 1});

  logger->Stop();
  RunToSupervisionStep();
  EXPECT_FALSE(status.stale) << "a single missed poll is not yet a lost link";
  RunToSupervisionStep();
  EXPECT_TRUE(status.stale);
  EXPECT_EQ(status.lastReading, "Last reading at 23:59:59");
  EXPECT_EQ(status.temperatureC, FormatReading(records.readings.temperatureC))
      << "the last values stay, shown as stale";

  // The restarted logger listens on a new port, so the session takes it, and one answered step
  // clears the stale mark and its text.
  ASSERT_TRUE(logger->Start());
  session.tcpPort = logger->Port();
  RunToSupervisionStep();
  EXPECT_FALSE(status.stale);
  EXPECT_EQ(status.lastReading, "");
}

// A child window holds the main window's polls: no poll, so no lost link either.
TEST_F(Supervision, PausedPollingNeverDeclaresTheLinkLost) {
  LinkUp();
  ASSERT_TRUE(main.BeginChildWindow(ChildWindow::LogChart));
  logger->Stop();
  // The logger is stopped for four steps, but the open child window holds every poll, so no miss
  // is counted.
  for (int step = 0; step < 4; ++step)
    RunToSupervisionStep();
  EXPECT_FALSE(status.stale);
}

// Leaving the logger's network loses the link at once; "Connect IP" to another address makes the
// readings of the old one stale and shows the address now in use.
TEST_F(Supervision, LostNetworkAndNewAddressShowTheReadingsAsStale) {
  LinkUp();
  inventory.SetSingleWifi("1", {"10.1.1.20"});
  // One step off the network is enough to mark the readings stale; the time shown is the fixture
  // clock's start.
  RunToSupervisionStep();
  EXPECT_TRUE(status.stale);
  EXPECT_EQ(status.lastReading, "Last reading at 23:59:58");

  inventory.SetSingleWifi("1", {"127.0.0.1"});
  RunToSupervisionStep();
  ASSERT_TRUE(session.linked);
  EXPECT_FALSE(status.stale);

  // A nullopt result means the typed address was taken, and the readings from the previous address
  // are marked stale at once.
  EXPECT_EQ(link.ApplyTypedAddress("10.0.0.5"), std::nullopt);
  EXPECT_EQ(status.address, "IP: 10.0.0.5");
  EXPECT_TRUE(status.stale);
}

TEST_F(Supervision, CommandQueuedAtTick29GoesOutAndRestartsTheCount) {
  LinkUp();
  session.supervisionTicks = 29;
  main.RequestSetDo(1, 1);
  Await(link.SupervisionTick());
  // Sending the queued command resets the count to 0, so thirty more ticks send nothing and the
  // thirty-first sends the next frame.
  EXPECT_EQ(session.supervisionTicks, 0);
  ASSERT_EQ(Frames().size(), 1U);
  for (int tick = 0; tick < 30; ++tick)
    Await(link.SupervisionTick());
  EXPECT_EQ(Frames().size(), 1U);
  Await(link.SupervisionTick());
  EXPECT_EQ(Frames().size(), 2U);
}

TEST_F(Supervision, AddressMismatchShowsIdentityButDoesNotLink) {
  // When the logger reports an address other than the one connected to, the model shows, the
  // identity line reads the linked text instead of a MAC, no link is made, and the next step
  // re-gets the device.
  logger->Update([](sim::DeviceState& s) { s.reportedAddress = "127.0.0.2"; });
  Await(link.RequestDevice());
  EXPECT_FALSE(session.linked);
  EXPECT_EQ(status.model.text, "QN-22S-THL Device");
  EXPECT_EQ(status.identity, "Get Device Linked!!");
  EXPECT_EQ(status.location.text, "");
  RunToSupervisionStep();
  EXPECT_TRUE(Traced("Re-Get Device.."));
}

TEST_F(Supervision, UnknownDeviceTypeIsTakenButEnablesNothing) {
  // Type 5 is taken and linked but not identified, so the outputs stay disabled and the mask stays
  // 0.
  logger->Update([](sim::DeviceState& s) { s.deviceType = 5; });
  Await(link.RequestDevice());
  EXPECT_EQ(status.model.text, "Unknow Device??");
  EXPECT_EQ(status.identity.rfind("Dev MAC: ", 0), 0U);
  EXPECT_TRUE(session.linked);
  EXPECT_FALSE(session.deviceIdentified);
  EXPECT_FALSE(status.outputsEnabled);
  EXPECT_EQ(session.outputMask, 0);
}

TEST_F(Supervision, ModelWithoutLightSensorGreysTheIlluminanceRow) {
  // Type 1 lacks the light sensor, so only the illuminance row and its offset are disabled.
  logger->Update([](sim::DeviceState& s) { s.deviceType = 1; });
  Await(link.RequestDevice());
  EXPECT_EQ(status.model.text, "QN-20S-TH Device");
  EXPECT_FALSE(status.illuminanceRowEnabled);
  EXPECT_FALSE(status.illuminanceOffsetEnabled);
  EXPECT_TRUE(status.outputsEnabled);
  EXPECT_TRUE(status.functionEnabled);
}

} // namespace
} // namespace quillon::testing
