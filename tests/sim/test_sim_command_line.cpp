// The command line of quillon-sim.

#include "sim/command_line.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quillon::sim;
using namespace std::chrono_literals;

namespace {

CommandLine Parse(std::vector<std::string_view> arguments) {
  return ParseCommandLine(arguments);
}

TEST(SimCommandLine, DefaultsServeAPersonOnTheUsualPort) {
  const CommandLine c = Parse({});
  EXPECT_TRUE(c.error.empty());
  EXPECT_EQ(c.options.listenAddress, "127.0.0.1");
  EXPECT_EQ(c.options.port, 13577);
  EXPECT_EQ(c.options.model, 10);
  EXPECT_TRUE(c.options.printLines);
}

TEST(SimCommandLine, OptionsAndFaultKnobsAreTaken) {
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
                               "--refuse-read",
                               "--stall-stream",
                               "--stream-stop",
                               "1000"});
  ASSERT_TRUE(c.error.empty()) << c.error;
  EXPECT_EQ(c.options.listenAddress, "0.0.0.0");
  EXPECT_EQ(c.options.port, 0);
  EXPECT_EQ(c.options.model, 1);
  EXPECT_TRUE(c.faults.noReply && c.faults.wrongMagic && c.faults.dropConnection &&
              c.faults.refuseRead && c.faults.stallStream);
  EXPECT_EQ(c.faults.status, std::optional<std::uint8_t>(0x15));
  EXPECT_EQ(c.faults.replyDelay, 250ms);
  EXPECT_EQ(c.faults.truncateReplyTo, 10u);
  EXPECT_EQ(c.faults.padReplyTo, 5000u);
  EXPECT_EQ(c.faults.streamStopAfter, 1000u);
}

TEST(SimCommandLine, UnusableArgumentsAreReported) {
  const std::vector<std::vector<std::string_view>> bad = {{"--model", "5"},  {"--port", "70000"},
                                                          {"--port"},        {"--status", "xyz"},
                                                          {"--delay", "-1"}, {"--frobnicate"}};
  for (const auto& arguments : bad) {
    EXPECT_FALSE(Parse(arguments).error.empty()) << arguments[0];
  }
  EXPECT_TRUE(Parse({"--help"}).help);
}

} // namespace
