// The monitor's config file and its command line: what starts the service, and what stops
// start-up with the line or option at fault.

#include "cli/cli_arguments.h"
#include "monitor/monitor_config.h"

#include <gtest/gtest.h>

namespace quillon::monitor {
namespace {

TEST(MonitorConfig, LoggersSettingsRulesAndDeliveryAreRead) {
  const MonitorConfig config =
      ParseMonitorConfig("# site\n"
                         "cold-room 127.0.0.1 20001 stop-resume\n"
                         "rule cold-room temperature_c low 2 high 8  # chiller\n"
                         "  monitor sync-minutes 5\n"
                         "freezer 127.0.0.1 20002 never\n"
                         "monitor syncs-at-once 4\n"
                         "rule * humidity high 70 delay 10m level warning\n"
                         "monitor not-answering-seconds 300\n"
                         "monitor clock-off-seconds 60\n"
                         "monitor repeat-minutes 0\n"
                         "monitor alarm-command /usr/local/bin/page --team cold\n"
                         "monitor alarm-mail qa@example.com night@example.com\n");
  ASSERT_EQ(config.error, "");
  ASSERT_EQ(config.loggers.size(), 2u);
  EXPECT_EQ(config.loggers[0].name, "cold-room");
  EXPECT_EQ(config.loggers[1].port, 20002);
  EXPECT_EQ(config.syncMinutes, 5);
  EXPECT_EQ(config.syncsAtOnce, 4);
  EXPECT_EQ(config.notAnsweringSeconds, 300);
  EXPECT_EQ(config.clockOffSeconds, 60);
  EXPECT_EQ(config.repeatMinutes, 0);
  EXPECT_EQ(config.alarmCommand,
            (std::vector<std::string>{"/usr/local/bin/page", "--team", "cold"}));
  EXPECT_EQ(config.alarmMail, (std::vector<std::string>{"qa@example.com", "night@example.com"}));
  const std::vector<RuleLine> rules{{3, "rule cold-room temperature_c low 2 high 8"},
                                    {7, "rule * humidity high 70 delay 10m level warning"}};
  EXPECT_EQ(config.rules, rules);
  ASSERT_EQ(config.alarmRules.size(), 2u);
  EXPECT_EQ(config.alarmRules[0].logger, "cold-room");
  EXPECT_EQ(config.alarmRules[0].high, 8.0);
  EXPECT_EQ(config.alarmRules[1].logger, "*");
  EXPECT_EQ(config.alarmRules[1].level, AlarmLevel::Warning);
}

TEST(MonitorConfig, TheFirstBadLineStopsItWithItsNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"a 127.0.0.1 20001 never\nrule a temperature high 8\nb 127.0.0.1 20002\n",
       "line 3: expected 4 fields (name, address, port, logging), found 3"},
      {"a 127.0.0.1 20001 never\n\na 127.0.0.1 20002 never\n",
       "line 3: the name a is listed twice"},
      {"a 127.0.0.1 20001 never\nb 127.0.0.1 20001 stop\n",
       "line 2: 127.0.0.1 port 20001 is listed twice"},
      {"monitor sync-minutes 0\n",
       "line 1: monitor sync-minutes needs a whole number from 1 to 1440"},
      {"monitor syncs-at-once 4\nmonitor syncs-at-once 8\n",
       "line 2: monitor syncs-at-once is set twice"},
      {"monitor poll 5\n", "line 1: unknown monitor setting 'poll' (sync-minutes, syncs-at-once, "
                           "not-answering-seconds, clock-off-seconds, repeat-minutes, "
                           "alarm-command or alarm-mail)"},
      {"a 127.0.0.1 20001 never\nrule b temperature high 8\n",
       "line 2: the rule names the logger b, which the file does not list"},
      {"a 127.0.0.1 20001 never\nrule a temperature above 8\n", "line 2: "},
      {"monitor alarm-command page-on-call\n",
       "line 1: monitor alarm-command needs the program's absolute path (and its arguments)"},
      {"monitor alarm-mail qa@example.com -f@evil.example\n",
       "line 1: monitor alarm-mail: '-f@evil.example' is not an e-mail address"},
      {"monitor alarm-mail ops\n", "line 1: monitor alarm-mail: 'ops' is not an e-mail address"},
  };
  for (const auto& c : cases) {
    const MonitorConfig config = ParseMonitorConfig(c.text);
    EXPECT_EQ(config.error.substr(0, std::string_view(c.error).size()), c.error) << c.text;
    EXPECT_GT(config.error.size(), std::string_view("line 1: ").size()) << c.text;
    EXPECT_TRUE(config.loggers.empty() && config.rules.empty());
  }
}

TEST(MonitorArguments, TheServiceOptionsAreTakenThroughTheCommandTable) {
  const cli::ParseResult good =
      cli::ParseArguments({"monitor", "--config", "site.conf", "--limit", "temperature_c:2..8",
                           "--poll", "2.5", "--alertmanager", "https://alerts.example:9093/",
                           "--metrics", "127.0.0.1:9464", "--archive", "a.sqlite", "--loopback"});
  ASSERT_TRUE(good.arguments) << good.message;
  const cli::Arguments& a = *good.arguments;
  EXPECT_EQ(a.command, cli::Command::Monitor);
  EXPECT_EQ(a.configFile, "site.conf");
  EXPECT_EQ(a.stats.limits.size(), 1u);
  EXPECT_DOUBLE_EQ(a.monitor.pollSeconds, 2.5);
  EXPECT_EQ(a.monitor.alertmanagerUrl, "https://alerts.example:9093/");
  EXPECT_EQ(a.monitor.metricsAddress, "127.0.0.1:9464");
  EXPECT_TRUE(a.loopback);
  EXPECT_DOUBLE_EQ(cli::ParseArguments({"monitor", "--config", "f"}).arguments->monitor.pollSeconds,
                   10.0);

  const struct {
    std::vector<std::string> words;
    const char* message;
  } bad[] = {
      {{"monitor"}, "monitor needs --config FILE"},
      {{"monitor", "--config", "f", "--poll", "0"}, "--poll needs a number of seconds"},
      {{"monitor", "--config", "f", "--alertmanager", "ftp://host/"}, "must begin with http"},
      {{"monitor", "--config", "f", "--alertmanager", "http://user:secret@host:9093"},
       "must not hold a user or password"},
      {{"monitor", "--config", "f", "--alertmanager", "http:///api"}, "names no host"},
      {{"monitor", "--config", "f", "--device", "10.0.0.1"}, "monitor takes the loggers"},
      {{"monitor", "--config", "f", "--mkt-dh", "90"},
       "--json and --mkt-dh do not apply to monitor"},
      {{"monitor", "--config", "f", "--json"}, "--json belongs to"},
      {{"sync", "--config", "f", "--poll", "5"}, "--poll, --alertmanager and --metrics belong"},
  };
  for (const auto& c : bad) {
    const cli::ParseResult result = cli::ParseArguments(c.words);
    EXPECT_FALSE(result.arguments) << c.words.back();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
  }
}

} // namespace
} // namespace quillon::monitor
