// The stand-in logger's flash: settings files and when they take effect, factory reset, firmware.

#include "sim_test_support.h"

using namespace quillon::sim;
using namespace quillon::sim::testing;
using namespace std::chrono;

namespace {

// Appends a one-byte name length and the name after the 0x5D frame, then resize(40, 0) zero-pads
// the request to exactly 40 bytes, or cuts it there if the name runs past. A name over 255
// characters would wrap in the length byte.
Bytes DeleteRequest(const std::string& name) {
  Bytes frame = Frame(0x5D, {}, 16);
  frame.push_back(static_cast<std::uint8_t>(name.size()));
  frame.insert(frame.end(), name.begin(), name.end());
  frame.resize(40, 0);
  return frame;
}

class FlashTest : public LoggerTest {
protected:
  // Header with the full transaction, then the content on a connection of its own.
  void SendFile(const std::string& name, const Bytes& content) {
    // The header must draw the accepted six-byte reply: magic, the 0x5F echo, then status 0x06.
    // The content goes only after that, on its own connection, and no reply is read for it.
    ASSERT_EQ(Hex(Ask(ContentHeader(0x5F, name, content, 60))), "5A 35 77 A5 5F 06");
    SendOnly(Port(), content);
  }

  void Reboot() {
    // The count is taken first, so the check below proves that this one 0x2D frame caused exactly
    // one reboot. It holds only if the reboot has taken effect by the time SendOnly returns.
    const unsigned before = logger_.State().rebootCount;
    SendOnly(Port(), Frame(0x2D)); // sent without reading a reply
    ASSERT_EQ(logger_.State().rebootCount, before + 1);
  }
};

TEST_F(FlashTest, SendFileStoresTheContentAndTheJournalHoldsFrameAndStream) {
  // Clearing first leaves only this send's entries in the journal, so it must hold exactly two.
  logger_.ClearJournal();
  const Bytes content = TextBytes("Greenhouse 3");
  SendFile("/local/locate.cfg", content);

  EXPECT_EQ(logger_.State().files.at("/local/locate.cfg"), content);
  const auto journal = logger_.Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].kind, JournalEntry::Kind::Frame);
  EXPECT_EQ(journal[0].command, 0x5F);
  EXPECT_EQ(journal[0].bytes, ContentHeader(0x5F, "/local/locate.cfg", content, 60));
  EXPECT_EQ(journal[1].kind, JournalEntry::Kind::Stream);
  EXPECT_EQ(journal[1].bytes, content);
}

TEST_F(FlashTest, ContentThatDoesNotMatchItsHeaderIsNotStored) {
  const Bytes content = TextBytes("abc");
  const struct {
    const char* what;
    Bytes sent;
  } cases[] = {{"short", TextBytes("ab")}, {"changed", TextBytes("abd")}};
  for (const auto& c : cases) {
    // In each case the header itself is accepted (status 0x06 at byte 5). Only the stream that
    // follows differs from what the header announced.
    ASSERT_EQ(Ask(ContentHeader(0x5F, "/local/ap_ssid.cfg", content, 60))[5], 0x06);
    SendOnly(Port(), c.sent);
    // "abd" has the announced length, so its refusal shows the header is checked against more than
    // the byte count. Both cases use the same name, so a file left by the first would also fail
    // the second.
    EXPECT_EQ(logger_.State().files.count("/local/ap_ssid.cfg"), 0u) << c.what;
  }
}

TEST_F(FlashTest, SettingsFilesTakeEffectOnlyAtTheNextReboot) {
  SendFile("/local/locate.cfg", TextBytes("Cold store"));
  // These files are written straight into the device state, bypassing the protocol. Like the file
  // sent above, they must not change the 0x21 reply before a reboot.
  logger_.Update([](DeviceState& s) {
    s.files["/local/ap_ssid.cfg"] = TextBytes("Logger-AP");
    s.files["/local/ap_key.cfg"] = TextBytes("apkey1234");
    s.files["/local/sta_ssid.cfg"] = TextBytes("Plant");
    s.files["/local/sta_key.cfg"] = TextBytes("wep12345");
    s.files["/local/sta_keyT.cfg"] = {1};
    s.files["/local/sta_ip.cfg"] = {192, 168, 1, 50, 255, 255, 255, 0, 192, 168, 1, 1};
    s.files["/local/mbport.cfg"] = {0x01, 0xF6, 0x00, 0x1E, 0, 0, 0, 0, 0, 0};
  });
  // Before the reboot the location field at bytes 40..53 still holds the default text, and bytes
  // 112 and 181 are 0.
  const Bytes before = Ask(Frame(0x21, {0, 0}));
  EXPECT_EQ(std::string(before.begin() + 40, before.begin() + 54), "Quillon Logger");
  EXPECT_EQ(before[112], 0);
  EXPECT_EQ(before[181], 0);

  Reboot();
  const Bytes after = Ask(Frame(0x21, {0, 0}));
  EXPECT_EQ(std::string(after.begin() + 40, after.begin() + 51), std::string("Cold store") + '\0');
  EXPECT_EQ(std::string(after.begin() + 80, after.begin() + 90), std::string("Logger-AP") + '\0');
  EXPECT_EQ(after[112], 2);
  EXPECT_EQ(std::string(after.begin() + 113, after.begin() + 122), "apkey1234");
  EXPECT_EQ(std::string(after.begin() + 128, after.begin() + 133), "Plant");
  EXPECT_EQ(after[160], 1);
  EXPECT_EQ(std::string(after.begin() + 161, after.begin() + 169), "wep12345");
  EXPECT_EQ(At(after, 179, 15), "01 F6 01 C0 A8 01 32 FF FF FF 00 C0 A8 01 01");
  // Bytes 196..197 carry bytes 2..3 of mbport.cfg; the Modbus test shows these become the idle
  // timeout.
  EXPECT_EQ(At(after, 196, 2), "00 1E");

  // Deleting the key and address files opens the access point and drops the static address.
  EXPECT_EQ(Hex(Ask(DeleteRequest("/local/ap_key.cfg"))), "5A 35 77 A5 5D 06");
  EXPECT_EQ(Hex(Ask(DeleteRequest("/local/sta_ip.cfg"))), "5A 35 77 A5 5D 06");
  // Deleting a file changes the reply no more than writing one does; byte 112 keeps its value
  // until the reboot.
  EXPECT_EQ(Ask(Frame(0x21, {0, 0}))[112], 2) << "still the old settings until the reboot";
  Reboot();
  const Bytes open = Ask(Frame(0x21, {0, 0}));
  EXPECT_EQ(open[112], 0);
  EXPECT_EQ(open[181], 0);
}

TEST_F(FlashTest, ModbusNotificationAppliesTheModbusFileAtOnce) {
  logger_.Update([](DeviceState& s) {
    s.files["/local/mbport.cfg"] = {0x13, 0x88, 0x00, 0x3C, 0, 0, 0, 0, 0, 0};
  });
  // No reboot is needed for this file: the 0xDC notification alone makes the new port (0x1388)
  // appear at byte 179.
  EXPECT_EQ(Hex(Ask(Frame(0xDC))), "5A 35 77 A5 DC 06");
  EXPECT_EQ(At(Ask(Frame(0x21, {0, 0})), 179, 2), "13 88");
  // The timeout comes from bytes 2..3 of the file: 0x003C = 60.
  EXPECT_EQ(logger_.State().modbusIdleTimeout, 60);
}

TEST_F(FlashTest, KillFlashConfigClearsTheFilesAndRestoresTheDefaults) {
  logger_.Update([](DeviceState& s) {
    s.files["/local/locate.cfg"] = TextBytes("Somewhere");
    s.location = "Somewhere";
    s.webKey = "zz";
    s.modbusPort = 1502;
    s.offsets = {3, 0, 4, 0};
  });
  // Taken before the 0x5E request, so the check at the end shows the factory reset also reboots
  // exactly once.
  const unsigned reboots = logger_.State().rebootCount;
  EXPECT_EQ(Hex(Ask(Frame(0x5E, {1}))), "5A 35 77 A5 5E 06");
  const DeviceState state = logger_.State();
  EXPECT_TRUE(state.files.empty());
  EXPECT_EQ(state.location, "Quillon Logger");
  EXPECT_EQ(state.webKey, "admin");
  EXPECT_EQ(state.modbusPort, 502);
  EXPECT_EQ(state.offsets, (std::array<std::int16_t, 4>{}));
  EXPECT_EQ(state.rebootCount, reboots + 1);
}

TEST_F(FlashTest, FirmwareImageLandsInTheSlotAndItsChecksumIsReported) {
  Bytes image(3000);
  for (std::size_t i = 0; i < image.size(); ++i) {
    // The pattern i*7+3, cut to a byte, varies along the image, so the slot check catches
    // misplaced or repeated bytes.
    image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  const std::uint32_t sum = ByteSum(image);
  // The checksum goes big-endian into the four payload bytes, which sit at offsets 5..8 of the
  // frame.
  const Bytes checksumQuery =
      Frame(0x25, {static_cast<std::uint8_t>(sum >> 24), static_cast<std::uint8_t>(sum >> 16),
                   static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)});
  const struct {
    const char* what;
    Bytes header;
  } cases[] = {
      {"identified logger", ContentHeader(0x5F, "/sys/mcuimg.bin", image, 40)},
      {"other device", ContentHeader(0x5A, "mcuimg.bin", image, 40)},
  };
  for (const auto& c : cases) {
    // Emptying the slot first keeps the second case from passing on the first case's image.
    logger_.Update([](DeviceState& s) { s.firmwareSlot.clear(); });
    SendOnly(Port(), c.header); // headers go without waiting for a reply
    SendOnly(Port(), image);
    EXPECT_EQ(logger_.State().firmwareSlot, image) << c.what;
    const Bytes reply = Ask(checksumQuery);
    // The first ten reply bytes are the 0x25 frame with status 0x06, followed by the four checksum
    // bytes taken from offsets 5..8 of the query.
    EXPECT_EQ(At(reply, 0, 10),
              Hex(Concat(Frame(0x25, {0x06}), std::span(checksumQuery).subspan(5, 4))))
        << c.what;
  }

  // Committing the image reboots the logger; a wrong checksum commits nothing.
  const unsigned reboots = logger_.State().rebootCount;
  // Same frame, but command 0x26 and the lowest checksum bit flipped. This commit must be refused
  // without a reboot before the correct one is sent.
  Bytes wrongCommit = checksumQuery;
  wrongCommit[4] = 0x26;
  wrongCommit[8] ^= 0x01;
  SendOnly(Port(), wrongCommit);
  Bytes commit = checksumQuery;
  commit[4] = 0x26;
  SendOnly(Port(), commit);
  // Exactly one commit and one reboot show that only the matching checksum was acted on.
  ASSERT_EQ(logger_.State().firmwareCommits, 1u);
  EXPECT_EQ(logger_.State().rebootCount, reboots + 1);
}

// Each connection serves on a thread of its own, yet what one sent takes effect before the next
// is answered: a header sent without reading its reply, then the image, then at once the query.
TEST_F(FlashTest, WhatAConnectionSentTakesEffectBeforeTheNextIsAnswered) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Each round's image differs in both length and fill byte, so a checksum left over from the
    // round before cannot match.
    const Bytes image(1000 + 37 * static_cast<std::size_t>(round),
                      static_cast<std::uint8_t>(round + 1));
    const std::uint32_t sum = ByteSum(image);
    SendOnly(Port(), ContentHeader(0x5A, "mcuimg.bin", image, 40));
    SendOnly(Port(), image);
    // The query carries a zero checksum, yet reply bytes 6..9 must hold the sum of the image just
    // streamed. The reply therefore reports the slot's sum rather than echoing the query.
    const Bytes reply = Ask(Frame(0x25, {0, 0, 0, 0}));
    EXPECT_EQ(At(reply, 6, 4),
              Hex(Bytes{static_cast<std::uint8_t>(sum >> 24), static_cast<std::uint8_t>(sum >> 16),
                        static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)}));
  }
}

} // namespace
