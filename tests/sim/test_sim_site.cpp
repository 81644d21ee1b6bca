// The stand-in site: many loggers in one process, each its own, and events at set times.

#include "sim/command_line.h"
#include "sim/site.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quillon::sim;
using namespace std::chrono_literals;

namespace {

TEST(SimSite, EventLinesAreReadOrRefusedWithTheirLineNumber) {
  // Comment text after # and blank lines are skipped. Line numbers count every line, the blank one
  // included.
  const SiteEventsResult read = ParseSiteEvents("# site script\n"
                                                "3 60 warm 8.5   # the cold room fails\n"
                                                "\n"
                                                "5 120 silent 90\n"
                                                "4 10 silent\n"
                                                "2 0 clock -300\n");
  ASSERT_TRUE(read.error.empty()) << read.error;
  // The events keep the order of the text, not of logger or time. A silent event without a value
  // gets 0.
  const std::vector<SiteEvent> expected{{3, 60s, SiteEvent::Kind::Warm, 8.5},
                                        {5, 120s, SiteEvent::Kind::Silent, 90},
                                        {4, 10s, SiteEvent::Kind::Silent, 0},
                                        {2, 0s, SiteEvent::Kind::Clock, -300}};
  EXPECT_EQ(read.events, expected);

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"1 10 warm 5\n0 10 warm 5\n", "line 2: an event is LOGGER AT EVENT"},
      {"1 -1 silent\n", "line 1: an event is LOGGER AT EVENT"},
      {"1 10 warm\n", "line 1: the event must be warm DEGREES"},
      {"1 10 boil 5\n", "line 1: the event must be warm DEGREES"},
      {"1 10 warm hot\n", "line 1: the value 'hot' is no number"},
      {"1 10 silent -5\n", "line 1: the event must be"},
      {"1 10 warm 5 6\n", "line 1: an event is LOGGER AT EVENT"},
  };
  for (const auto& c : bad) {
    const SiteEventsResult result = ParseSiteEvents(c.text);
    EXPECT_TRUE(result.events.empty()) << c.text;
    // Only the start of each message is fixed; it begins with the number of the failing line.
    EXPECT_TRUE(result.error.starts_with(c.error)) << c.text << " -> " << result.error;
  }
}

TEST(SimSite, CommandLineTakesASiteAndRefusesPortsPastTheLast) {
  // The 200 loggers fit from port 20000 on.
  const std::vector<std::string_view> good{"--site", "200", "--port", "20000", "--event",
                                           "1 5 silent"};
  const CommandLine c = ParseCommandLine(good);
  ASSERT_TRUE(c.error.empty()) << c.error;
  EXPECT_EQ(c.site, 200u);
  EXPECT_EQ(c.options.port, 20000);
  ASSERT_EQ(c.events.size(), 1u);
  const std::vector<std::string_view> tooHigh{"--site", "10", "--port", "65530"};
  // Ten loggers from 65530 would need ports past 65535.
  EXPECT_NE(ParseCommandLine(tooHigh).error.find("past 65535"), std::string::npos);
  const std::vector<std::string_view> noSite{"--event", "1 5 silent"};
  EXPECT_EQ(ParseCommandLine(noSite).error, "--event and --events need --site");
  // A site of zero loggers is refused.
  const std::vector<std::string_view> zero{"--site", "0"};
  EXPECT_FALSE(ParseCommandLine(zero).error.empty());
}

TEST(SimSite, EachLoggerIsItsOwnAndEventsComeWhenDue) {
  // Events name loggers from 1, while Logger(i) counts from 0, so logger 3's silence shows at
  // Logger(2).
  StandInSite site(3, Options{}, {{2, 10s, SiteEvent::Kind::Warm, 8.0},
                                  {3, 5s, SiteEvent::Kind::Silent, 20},
                                  {1, 5s, SiteEvent::Kind::Clock, 300}});
  ASSERT_TRUE(site.Start()) << site.Error();
  for (std::size_t i = 0; i < 3; ++i) {
    const DeviceState state = site.Logger(i).State();
    // Each logger differs in the last MAC byte and in its location name, numbered from 1.
    EXPECT_EQ(state.mac[5], i + 1);
    EXPECT_EQ(state.location, "room-00" + std::to_string(i + 1));
  }
  EXPECT_NE(site.Logger(0).Port(), site.Logger(1).Port());
  const auto clockBefore = site.Logger(0).State().deviceClock;
  const auto warmthBefore = site.Logger(1).State().roomWarmth;

  EXPECT_EQ(site.NextDue(), 5s);
  EXPECT_TRUE(site.RunDue(4s).empty());
  // Both events at 5 s run together; nothing was due at 4 s.
  EXPECT_EQ(site.RunDue(5s).size(), 2u);
  EXPECT_TRUE(site.Logger(2).CurrentFaults().noReply);
  // At least 300 s ahead, since real time also passes.
  EXPECT_GE(site.Logger(0).State().deviceClock - clockBefore, 300s);
  EXPECT_EQ(site.NextDue(), 10s);
  EXPECT_EQ(site.RunDue(10s).size(), 1u);
  // 8.0 degrees raises roomWarmth by 80, so it is counted in tenths.
  EXPECT_EQ(site.Logger(1).State().roomWarmth, warmthBefore + 80);
  // The 20 s silence from 5 s ends at 25 s, and its end is itself an event with a message.
  EXPECT_EQ(site.NextDue(), 25s); // the silence ends
  EXPECT_EQ(site.RunDue(25s), std::vector<std::string>{"logger 3 answers again"});
  EXPECT_FALSE(site.Logger(2).CurrentFaults().noReply);
  // With no events left, NextDue has no time to give.
  EXPECT_EQ(site.NextDue(), std::nullopt);
}

} // namespace
