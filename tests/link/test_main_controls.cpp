// Outputs, offsets, the locator and a typed device address.
#include "link_fixture.h"
#include "support/await_task.h"

#include "support/logger_address_cases.h"

namespace quillon::testing {
namespace {

using MainControls = LinkTest;

TEST_F(MainControls, SwitchingAnOutputAsksForTheOppositeOfTheReportedState) {
  logger->Update([](sim::DeviceState& s) {
    // Both outputs are reported on, so toggling output 0 must ask for it to be switched off.
    s.outputBits = 3;
    s.inputBits = 0;
  });
  LinkUp();
  ASSERT_EQ(records.readings.outputBits, 3);

  main.ToggleOutput(0);
  // The traced loop and value match the last two bytes of the frame sent below.
  EXPECT_TRUE(Traced("Loop:1,Val:0"));
  EXPECT_TRUE(status.outputOn[0]); // nothing changes before the reply
  // The request goes out on the next supervision tick, not on the click.
  Await(link.SupervisionTick());

  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0xD0, 0x01, 0x00}));
  EXPECT_EQ(status.result, "Set DO Done! DI:00");
  EXPECT_FALSE(status.outputOn[0]);
  EXPECT_EQ(status.outputCaption[0], "DO0 Off");
  EXPECT_TRUE(status.outputOn[1]);
  EXPECT_EQ(session.pendingCommand, 0);
}

TEST_F(MainControls, TwoClicksWithinOneTickSendOneRequest) {
  LinkUp();
  // The second click before a tick does not queue a second request; the extra tick proves nothing
  // else is waiting.
  main.ToggleOutput(1);
  main.ToggleOutput(1);
  Await(link.SupervisionTick());
  Await(link.SupervisionTick());
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0xD0, 0x02, 0x01}));
}

TEST_F(MainControls, OffsetChangeWritesAllFourOffsets) {
  LinkUp();
  records.offsets = {-5, 0, 12, 0};
  // The offset write is sent at once, without a tick, and resets the tick counter from 12 to 0.
  session.supervisionTicks = 12;
  main.SetOffset(3, -300);

  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  // The four offsets are sent as big-endian 16-bit two's complement values; for example -300
  // becomes 65536 − 300 = 0xFED4.
  EXPECT_EQ(frames[0].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x33, 0x18, 0xFF, 0xFB, 0x00, 0x00,
                                    0x00, 0x0C, 0xFE, 0xD4}));
  EXPECT_TRUE(Traced("Set Item Sub 0x18 done!!"));
  EXPECT_EQ(session.supervisionTicks, 0);
  EXPECT_EQ(logger->State().offsets[3], -300);
}

TEST_F(MainControls, OffsetChangeWhileACommandIsPendingIsDropped) {
  LinkUp();
  session.pendingCommand = cmd::Set_Func_Cfg;
  // While another command is pending, the offset change is discarded rather than queued.
  main.SetOffset(0, 5);
  EXPECT_TRUE(Frames().empty());
}

TEST_F(MainControls, RefusedOffsetsLeaveTheCommandPending) {
  LinkUp();
  sim::Faults refusing;
  refusing.status = 0x15;
  logger->SetFaults(refusing);
  main.SetOffset(0, 5);
  EXPECT_TRUE(Traced("Set Item Sub 0x18 fail!!"));
  // A refused offset write leaves its command pending.
  EXPECT_EQ(session.pendingCommand, cmd::Set_Item_Sub);
}

TEST_F(MainControls, FindMeTwiceSendsOneLocatorRequest) {
  LinkUp();
  main.FindMe();
  main.FindMe();
  Await(link.SupervisionTick());
  Await(link.SupervisionTick());
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 1U);
  // Right after a Get-device the slot's parameters are zeros.
  EXPECT_EQ(frames[0].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x1D, 0x00, 0x00}));
  EXPECT_EQ(status.result, "Set Locator done!");
}

TEST_F(MainControls, FindMeAfterAnOutputSwitchCarriesItsParameters) {
  LinkUp();
  main.RequestSetDo(2, 1);
  Await(link.SupervisionTick());
  main.FindMe();
  Await(link.SupervisionTick());
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[1].bytes, Bytes({0x5A, 0x35, 0x77, 0xA5, 0x1D, 0x02, 0x01}));
}

TEST_F(MainControls, ConnectIpTakesATypedAddress) {
  // No tick follows: the new address is not on this machine and must not be contacted.
  EXPECT_EQ(link.ApplyTypedAddress("10.0.0.5"), std::nullopt);
  EXPECT_EQ(session.deviceIp, "10.0.0.5");
  EXPECT_EQ(session.subnetPrefix, "10.0.0.");
  EXPECT_EQ(status.result, "Change IP => 10.0.0.5");
  EXPECT_EQ(session.deferredCommand, cmd::Get_Device);
  EXPECT_EQ(status.model.text, ""); // display reset after the failed check
}

// Every address the rule refuses leaves the link where it was; every one it takes is used in
// its one written form.
TEST_F(MainControls, ConnectIpAppliesTheLoggerAddressRule) {
  for (const test::LoggerAddressCase& c : test::kLoggerAddressCases) {
    // The address and queue are reset on each case, so a refused address can be checked against
    // the known starting state.
    link.UseAddress("127.0.0.1", "127.0.0.");
    link.DropQueuedCommand();
    const auto error = link.ApplyTypedAddress(c.typed);
    if (c.used) {
      EXPECT_EQ(error, std::nullopt) << c.typed;
      EXPECT_EQ(session.deviceIp, c.used) << c.typed;
      EXPECT_EQ(session.deferredCommand, cmd::Get_Device) << c.typed;
      continue;
    }
    ASSERT_TRUE(error.has_value()) << c.typed;
    EXPECT_NE(error->find(c.problem), std::string::npos) << c.typed << ": " << *error;
    EXPECT_EQ(session.deviceIp, "127.0.0.1") << c.typed;
    EXPECT_EQ(session.subnetPrefix, "127.0.0.") << c.typed;
    EXPECT_EQ(session.deferredCommand, 0) << c.typed;
  }
  // Three parts leave the fourth empty, and the message quotes that empty part.
  EXPECT_EQ(link.ApplyTypedAddress("10.0.0"), "'' is not a valid integer value");
  // Leading zeros are dropped, so the prefix stored is "192.168.77.".
  EXPECT_EQ(link.ApplyTypedAddress("192.168.077.001"), std::nullopt);
  EXPECT_EQ(session.subnetPrefix, "192.168.77.");
}

TEST_F(MainControls, ConnectIpRefusesTheBroadcastAddressOfThePcsNetwork) {
  inventory.SetNetworks({{{10, 0, 0, 7}, 24}});
  const auto error = link.ApplyTypedAddress("10.0.0.255");
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("broadcast address of the network 10.0.0.7/24"), std::string::npos)
      << *error;
  EXPECT_EQ(session.deviceIp, "127.0.0.1");
  EXPECT_EQ(link.ApplyTypedAddress("10.0.0.254"), std::nullopt);
}

} // namespace
} // namespace quillon::testing
