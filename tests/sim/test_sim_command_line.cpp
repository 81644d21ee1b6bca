// The command line of quillon-sim.

#include "sim/command_line.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quillon::sim;
using namespace std::chrono_literals;

namespace {

CommandLine Parse(std::vector<std::string_view> arguments) {
  // The string_view arguments point at string literals, which outlive the parse.
  return ParseCommandLine(arguments);
}

TEST(SimCommandLine, DefaultsServeAPersonOnTheUsualPort) {
  const CommandLine c = Parse({});
  // With no arguments: no error, loopback address, port 13577, model 10, lines printed, and
  // logFull off until --log-full is given.
  EXPECT_TRUE(c.error.empty());
  EXPECT_EQ(c.options.listenAddress, "127.0.0.1");
  EXPECT_EQ(c.options.port, 13577);
  EXPECT_EQ(c.options.model, 10);
  EXPECT_TRUE(c.options.printLines);
  EXPECT_FALSE(c.logFull);
  EXPECT_TRUE(Parse({"--log-full"}).logFull);
}

TEST(SimCommandLine, OptionsAndFaultKnobsAreTaken) {
  // Values are read per option: --status 15 gives 0x15, --delay 250 is milliseconds, and
  // --truncate and --pad are byte counts.
  const CommandLine c = Parse({"--listen",
                               "0.0.0.0",
                               "--port",
                               "0",
                               "--model",
                               "1",
                               "--no-reply",
                               "--wrong-magic",
                               "--status",
                               "15",
                               "--delay",
                               "250",
                               "--truncate",
                               "10",
                               "--pad",
                               "5000",
                               "--drop",
                               "--refuse-read"});
  ASSERT_TRUE(c.error.empty()) << c.error;
  EXPECT_EQ(c.options.listenAddress, "0.0.0.0");
  EXPECT_EQ(c.options.port, 0);
  EXPECT_EQ(c.options.model, 1);
  // Flag options take no value and set their knob true.
  EXPECT_TRUE(c.faults.noReply && c.faults.wrongMagic && c.faults.dropConnection &&
              c.faults.refuseRead);
  EXPECT_EQ(c.faults.status, std::optional<std::uint8_t>(0x15));
  EXPECT_EQ(c.faults.replyDelay, 250ms);
  EXPECT_EQ(c.faults.truncateReplyTo, 10u);
  EXPECT_EQ(c.faults.padReplyTo, 5000u);
}

TEST(SimCommandLine, NewKnobsAndTheirAimAreTaken) {
  // --fault-command and --fault-first fill target, not faults; pairs such as 6:150 and 1024:20
  // split into a count and a millisecond pause.
  const CommandLine c = Parse({"--fault-command",
                               "0xD7",
                               "--fault-first",
                               "2",
                               "--split-reply",
                               "6:150",
                               "--wrong-checksum",
                               "--reboot-downtime",
                               "800",
                               "--reboot-refusals",
                               "3",
                               "--refuse-stream",
                               "--stream-close-after",
                               "100",
                               "--stream-reset-after",
                               "200",
                               "--stream-stall-at",
                               "30:250",
                               "--stream-extra",
                               "7",
                               "--stream-chunk",
                               "1024:20",
                               "--stream-write-back",
                               "5",
                               "--stream-read-rate",
                               "102400"});
  ASSERT_TRUE(c.error.empty()) << c.error;
  EXPECT_EQ(c.target.command, std::optional<std::uint8_t>(0xD7));
  EXPECT_EQ(c.target.firstN, std::optional<unsigned>(2));
  EXPECT_EQ(c.faults.splitReplyAt, 6u);
  EXPECT_EQ(c.faults.splitPause, 150ms);
  EXPECT_TRUE(c.faults.wrongChecksum && c.faults.refuseStream);
  EXPECT_EQ(c.faults.rebootDowntime, 800ms);
  EXPECT_EQ(c.faults.rebootRefusals, 3u);
  EXPECT_EQ(c.faults.streamCloseAfter, std::optional<std::size_t>(100));
  EXPECT_EQ(c.faults.streamResetAfter, std::optional<std::size_t>(200));
  EXPECT_EQ(c.faults.streamStallAt, std::optional<std::size_t>(30));
  EXPECT_EQ(c.faults.streamStallFor, 250ms);
  EXPECT_EQ(c.faults.streamExtra, 7u);
  EXPECT_EQ(c.faults.streamChunk, 1024u);
  EXPECT_EQ(c.faults.streamChunkPause, 20ms);
  EXPECT_EQ(c.faults.streamWriteBack, 5u);
  EXPECT_EQ(c.faults.streamReadRate, 102400u);

  // A stall at 0 is kept as a set value, not taken as off, and without a pause it lasts kForever.
  const CommandLine held = Parse({"--stream-stall-at", "0"});
  ASSERT_TRUE(held.error.empty()) << held.error;
  EXPECT_EQ(held.faults.streamStallAt, std::optional<std::size_t>(0));
  EXPECT_EQ(held.faults.streamStallFor, kForever);
  EXPECT_EQ(held.target, FaultTarget{}) << "unaimed faults apply to every command";
}

TEST(SimCommandLine, HostileModeTakesAnOptionalSeedAndShowsOnTheListeningLine) {
  // The number after --hostile becomes the seed, and the following --port is still read as an
  // option.
  const CommandLine seeded = Parse({"--hostile", "42", "--port", "0"});
  ASSERT_TRUE(seeded.error.empty()) << seeded.error;
  ASSERT_TRUE(seeded.options.hostile.has_value());
  EXPECT_EQ(seeded.options.hostile->seed, 42u);
  EXPECT_TRUE(seeded.hostileSeedGiven);
  EXPECT_EQ(seeded.options.port, 0);
  // The line shows the port passed in, 13577, not the 0 in the options, and ends with the hostile
  // seed.
  EXPECT_EQ(ListeningLine(seeded.options, 13577),
            "QN-22S-THL listening on 127.0.0.1 port 13577 (hostile, seed 42)");

  // Without a seed hostile is still set, hostileSeedGiven stays false, and the following --model
  // is parsed as an option.
  const CommandLine unseeded = Parse({"--hostile", "--model", "1"});
  ASSERT_TRUE(unseeded.error.empty()) << unseeded.error;
  EXPECT_TRUE(unseeded.options.hostile.has_value());
  EXPECT_FALSE(unseeded.hostileSeedGiven);
  // Options without hostile give the line with no suffix.
  EXPECT_EQ(ListeningLine(Parse({}).options, 13577),
            "QN-22S-THL listening on 127.0.0.1 port 13577");

  // x1 is neither a number nor an option, so it is an error.
  EXPECT_FALSE(Parse({"--hostile", "x1"}).error.empty());
  EXPECT_NE(UsageText().find("--hostile [SEED]"), std::string::npos);
}

TEST(SimCommandLine, UnusableArgumentsAreReported) {
  // Each must set error: a model not accepted, a port above 65535, a missing value, a non-numeric
  // or negative number, an unknown option, a command code wider than a byte, a split with no pause
  // or at 0, and a pair with non-numeric or empty parts.
  const std::vector<std::vector<std::string_view>> bad = {
      {"--model", "5"},           {"--port", "70000"},         {"--port"},
      {"--status", "xyz"},        {"--delay", "-1"},           {"--frobnicate"},
      {"--fault-command", "1FF"}, {"--split-reply", "6"},      {"--split-reply", "0:10"},
      {"--stream-chunk", "a:b"},  {"--stream-stall-at", ":5"}, {"--fault-first"}};
  for (const auto& arguments : bad) {
    EXPECT_FALSE(Parse(arguments).error.empty()) << arguments[0];
  }
  // --help sets help rather than error.
  EXPECT_TRUE(Parse({"--help"}).help);
}

} // namespace
