// quillon-cli's command line: every form it takes and the mistakes it refuses with status 2.
#include "cli/cli_arguments.h"

#include "support/logger_address_cases.h"

#include <gtest/gtest.h>

namespace quillon::cli {
namespace {

// Copies the words into the std::vector<std::string> that ParseArguments takes.
ParseResult Parse(std::initializer_list<const char*> words) {
  return ParseArguments(std::vector<std::string>(words.begin(), words.end()));
}

TEST(CliArguments, TakesEveryCommandWithItsOptions) {
  // Global options may come before the command.
  auto a = Parse({"--device", "10.0.0.7", "--port", "1400", "info"}).arguments;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->command, Command::Info);
  EXPECT_EQ(a->device, "10.0.0.7");
  EXPECT_EQ(a->port, 1400);

  // Options may also follow the command, and --loopback is taken after it as well.
  a = Parse({"live", "--count", "3", "--every", "0.5", "--loopback"}).arguments;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->command, Command::Live);
  EXPECT_EQ(a->count, 3);
  EXPECT_DOUBLE_EQ(a->everySeconds, 0.5);
  EXPECT_TRUE(a->loopback);

  // Segment 7 and block 15 are the highest values accepted, the ranges being 0 to 7 and 0 to 15 as
  // the range messages below state.
  a = Parse(
          {"--demo", "log", "get", "7", "15", "--raw", "b.qnb", "--csv", "b.csv", "--stop-logging"})
          .arguments;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->command, Command::LogGet);
  EXPECT_EQ(a->segment, 7);
  EXPECT_EQ(a->block, 15);
  EXPECT_EQ(a->rawFile, "b.qnb");
  EXPECT_EQ(a->csvFile, "b.csv");
  EXPECT_TRUE(a->stopLogging && a->demo);

  // With --all, "log get" becomes LogGetAll and takes --raw-dir instead of a segment and block.
  a = Parse({"log", "get", "--all", "--csv", "all.csv", "--raw-dir", "raw"}).arguments;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->command, Command::LogGetAll);
  EXPECT_EQ(a->rawDir, "raw");

  a = Parse({"log", "convert", "b.qnb", "--csv", "b.csv"}).arguments;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->command, Command::LogConvert);
  EXPECT_EQ(a->inputFile, "b.qnb");

  EXPECT_EQ(Parse({"log", "list"}).arguments->command, Command::LogList);

  a = Parse({"--loopback", "log", "sync", "--archive", "/tmp/a.sqlite", "--stop-logging",
             "--resume-logging", "--verbose"})
          .arguments;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->command, Command::LogSync);
  EXPECT_EQ(a->archive, "/tmp/a.sqlite");
  EXPECT_TRUE(a->stopLogging && a->resumeLogging && a->verbose && a->loopback);

  // "sync" with --config is SyncConfig, and --archive takes a PostgreSQL connection text as well
  // as a file path.
  a = Parse({"sync", "--config", "loggers.conf", "--archive", "postgresql://q@db:5432/q"})
          .arguments;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->command, Command::SyncConfig);
  EXPECT_EQ(a->configFile, "loggers.conf");
  EXPECT_EQ(a->archive, "postgresql://q@db:5432/q");
}

TEST(CliArguments, ArchiveCommandsTakeTheirOptions) {
  // The dashed, lower-case MAC comes back with colons and in upper case. A date-only --from means
  // midnight, so a --to of noon on the same day is 12 × 3600 = 43200 seconds later.
  auto a = Parse({"archive", "export", "--logger", "00-11-22-aa-bb-cc", "--from", "2024-03-09",
                  "--to", "2024-03-09T12:00:00", "--csv", "r.csv", "--iso", "--archive",
                  "postgresql://site@db/quillon"})
               .arguments;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->command, Command::ArchiveExport);
  EXPECT_EQ(a->logger, "00:11:22:AA:BB:CC");
  EXPECT_EQ(a->to.value() - a->from.value(), 12 * 3600);
  EXPECT_TRUE(a->iso);
  EXPECT_EQ(a->archive, "postgresql://site@db/quillon");

  // A MAC given without separators is accepted too, and every file before --logger is kept in
  // order.
  a = Parse({"archive", "import", "a.qnb", "b.qnb", "--logger", "001122aabbcc"}).arguments;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->command, Command::ArchiveImport);
  EXPECT_EQ(a->inputFiles, (std::vector<std::string>{"a.qnb", "b.qnb"}));

  EXPECT_EQ(Parse({"archive", "list"}).arguments->command, Command::ArchiveList);
}

TEST(CliArguments, HelpListsEveryCommandAndExitsZero) {
  // Help yields no arguments and status 0. Its message must name each command form, option and the
  // date example checked below.
  const ParseResult help = Parse({"log", "--help"});
  EXPECT_FALSE(help.arguments);
  EXPECT_EQ(help.exitCode, 0);
  for (const char* part :
       {"info", "live [--count N] [--every SECONDS]", "log list", "log get SEGMENT BLOCK",
        "log sync [--stop-logging [--resume-logging]] [--verbose]", "sync --config FILE",
        "--archive PLACE",
        "log get --all --csv FILE [--raw-dir DIR]", "log convert FILE.qnb --csv FILE.csv",
        "log stats FILE.qnb... [--limit SERIES:LOW..HIGH]", "--mkt-dh KJ_PER_MOL", "--json",
        "--stop-logging", "--device", "--port", "--loopback", "--demo", "Exit status",
        "archive list", "archive export --logger MAC [--from T] [--to T] --csv FILE [--iso]",
        "archive import FILE.qnb... --logger MAC", "--archive PLACE", "2024-03-09T14:05:00"})
    EXPECT_NE(help.message.find(part), std::string::npos) << part;
}

TEST(CliArguments, RefusesMistakesWithStatusTwo) {
  // Each line must be refused. Examples: an empty line, an unknown command or extra word, a port
  // of 0 or 70000, a segment of 8 or a block of 16, a hex number, a malformed --device, options
  // given to a command that does not take them, and a --to before its --from.
  const std::vector<std::vector<std::string>> mistakes = {
      {},
      {"fly"},
      {"info", "extra"},
      {"--port", "0", "info"},
      {"--port", "70000", "info"},
      {"--port"},
      {"--bogus", "info"},
      {"live", "--count", "0"},
      {"live", "--every", "abc"},
      {"live", "--every", "0"},
      {"info", "--count", "2"},
      {"log"},
      {"log", "get"},
      {"log", "get", "8", "0"},
      {"log", "get", "0", "16"},
      {"log", "get", "-1", "0"},
      {"log", "get", "0x1", "0"},
      {"log", "get", "0", "1", "2"},
      {"log", "get", "0", "1", "--raw-dir", "d"},
      {"log", "get", "--all"},
      {"log", "get", "--all", "--csv", "a.csv", "--raw", "x.qnb"},
      {"log", "get", "--all", "0", "1", "--csv", "a.csv"},
      {"log", "get", "0", "1", "--csv"},
      {"log", "convert", "b.qnb"},
      {"log", "convert", "--csv", "b.csv"},
      {"log", "list", "--csv", "b.csv"},
      {"log", "erase"},
      {"--device", "300.1.1.1", "info"},
      {"--device", "10.1.2", "info"},
      {"--device", "10.1.2.3.4", "info"},
      {"--device", "10.1.2.-3", "info"},
      {"--device", "10.1..3", "info"},
      {"--device", "10.1.2.3x", "info"},
      {"--device", "logger.local", "info"},
      {"log", "sync", "extra"},
      {"log", "sync", "--resume-logging"},
      {"log", "sync", "--csv", "a.csv"},
      {"log", "sync", "--config", "l.conf"},
      {"log", "sync", "--archive"},
      {"info", "--archive", "a.sqlite"},
      {"log", "get", "0", "1", "--verbose"},
      {"sync"},
      {"sync", "now", "--config", "l.conf"},
      {"sync", "--config", "l.conf", "--device", "10.0.0.1"},
      {"sync", "--config", "l.conf", "--stop-logging"},
      {"sync", "--config", "l.conf", "--demo"},
      {"log", "sync", "--logger", "00:11:22:33:44:55"},
      {"sync", "--config", "l.conf", "--from", "2024-03-09"},
      {"archive"},
      {"archive", "erase"},
      {"archive", "list", "extra"},
      {"archive", "list", "--logger", "00:11:22:33:44:55"},
      {"archive", "export", "--csv", "a.csv"},
      {"archive", "export", "--logger", "00:11:22:33:44:55"},
      {"archive", "export", "--logger", "00:11:22:33:44", "--csv", "a.csv"},
      {"archive", "export", "--logger", "00:11:22:33:44:55", "--csv", "a.csv", "--from",
       "2024-13-01"},
      {"archive", "export", "--logger", "00:11:22:33:44:55", "--csv", "a.csv", "--from",
       "2024-03-10", "--to", "2024-03-09"},
      {"archive", "import", "--logger", "00:11:22:33:44:55"},
      {"archive", "import", "a.qnb"},
      {"archive", "import", "a.qnb", "--logger", "00:11:22:33:44:55", "--iso"},
      {"--demo", "archive", "list"},
      {"--archive", "a.sqlite", "info"},
      {"log", "get", "0", "0", "--from", "2024-03-09"},
      {"archive", "list", "--archive"},
  };
  // Joins the words into one line so a failing case can be named in the test output.
  for (const auto& words : mistakes) {
    std::string shown;
    for (const auto& w : words)
      shown += w + " ";
    const ParseResult result = ParseArguments(words);
    EXPECT_FALSE(result.arguments) << shown;
    EXPECT_EQ(result.exitCode, 2) << shown;
    // Every refusal message carries the program's name as its prefix.
    EXPECT_NE(result.message.find("quillon-cli: "), std::string::npos) << shown;
  }
}

TEST(CliArguments, LogStatsTakesFilesOrAnArchiveRangeWithLimits) {
  // "humidity:..60" gives an upper bound only, so that limit has no low value.
  auto a = Parse({"log", "stats", "a.qnb", "b.qnb", "--limit", "temperature_c:-5..8", "--limit",
                  "humidity:..60", "--mkt-dh", "90.5", "--json"})
               .arguments;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->command, Command::LogStats);
  EXPECT_EQ(a->stats.files, (std::vector<std::string>{"a.qnb", "b.qnb"}));
  ASSERT_EQ(a->stats.limits.size(), 2U);
  EXPECT_EQ(a->stats.limits[0].low, -5.0);
  EXPECT_EQ(a->stats.limits[1].series, SeriesId::Humidity);
  EXPECT_FALSE(a->stats.limits[1].low);
  EXPECT_DOUBLE_EQ(a->stats.mktActivationKjPerMol, 90.5);
  EXPECT_TRUE(a->stats.json);

  a = Parse({"log", "stats", "--logger", "aa:bb:cc:dd:ee:ff", "--from", "2026-11-01", "--to",
             "2026-11-15T17:07:00", "--archive", "x.sqlite"})
          .arguments;
  ASSERT_TRUE(a);
  // The archive options are read once for every command that takes them, in one form.
  EXPECT_EQ(a->stats.logger, "AA:BB:CC:DD:EE:FF");
  // A date-only --from is written out in full as midnight, the same form that --to keeps.
  EXPECT_EQ(a->stats.from, "2026-11-01T00:00:00");
  EXPECT_EQ(a->stats.to, "2026-11-15T17:07:00");
  EXPECT_EQ(a->stats.archive, "x.sqlite");
  // Without --mkt-dh, the activation energy defaults to 83.144.
  EXPECT_DOUBLE_EQ(a->stats.mktActivationKjPerMol, 83.144);

  // Each mistake is paired with a piece of the message that must explain it. A comma is not read
  // as a decimal point, either in a limit or in --mkt-dh.
  const std::pair<std::vector<std::string>, std::string> mistakes[] = {
      {{"log", "stats"}, "give one or more FILE.qnb"},
      {{"log", "stats", "a.qnb", "--logger", "aa:bb:cc:dd:ee:ff"}, "not both"},
      {{"log", "stats", "a.qnb", "--from", "2026-01-01"}, "need --logger"},
      {{"log", "stats", "a.qnb", "--limit", "temperature:1..2"}, "unknown series 'temperature'"},
      {{"log", "stats", "a.qnb", "--limit", "humidity:1,5.."}, "'1,5' is not a number"},
      {{"log", "stats", "a.qnb", "--limit"}, "--limit needs a value"},
      {{"log", "stats", "a.qnb", "--mkt-dh", "0"}, "--mkt-dh needs an activation energy"},
      {{"log", "stats", "a.qnb", "--mkt-dh", "83,1"}, "--mkt-dh needs an activation energy"},
      {{"log", "stats", "a.qnb", "--csv", "x.csv"}, "log stats takes no download"},
      {{"log", "convert", "a.qnb", "--csv", "b.csv", "--json"},
       "--json belongs to info, log stats"},
      {{"info", "--limit", "humidity:..60"}, "belong to log stats"},
      {{"log", "stats", "--logger", "aa:bb"}, "--logger needs a MAC address"},
      {{"log", "stats", "--logger", "aa:bb:cc:dd:ee:ff", "--from", "15.11.2026"},
       "--from needs a date"},
  };
  for (const auto& [words, message] : mistakes) {
    const ParseResult result = ParseArguments(words);
    EXPECT_EQ(result.exitCode, 2) << message;
    EXPECT_NE(result.message.find(message), std::string::npos) << result.message;
  }
}

TEST(CliArguments, ANegativeNumberIsOutOfRangeNotAnOption) {
  // "-1" is taken as the SEGMENT or BLOCK value, not as an unknown option, so the message names
  // the range.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"log", "get", "-1", "0"}, "SEGMENT must be a number from 0 to 7"},
      {{"log", "get", "0", "-1"}, "BLOCK must be a number from 0 to 15"},
  };
  for (const auto& [words, message] : cases) {
    const ParseResult result = ParseArguments(words);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.message.find(message), std::string::npos) << result.message;
  }
}

// --device takes what "Connect IP" takes; the link keeps it in its one written form.
TEST(CliArguments, DeviceAppliesTheLoggerAddressRule) {
  // Shares its cases with the other users of the address rule. A case whose used is null must be
  // refused.
  for (const test::LoggerAddressCase& c : test::kLoggerAddressCases) {
    const ParseResult result = Parse({"--device", c.typed, "info"});
    EXPECT_EQ(result.arguments.has_value(), c.used != nullptr) << c.typed;
    if (c.used) {
      // An accepted address is kept exactly as typed.
      EXPECT_EQ(result.arguments->device, c.typed);
      continue;
    }
    EXPECT_EQ(result.exitCode, 2) << c.typed;
    // Every NotFourNumbers case expects the one shared wording; any other fault expects the
    // problem text of its own case.
    const std::string expected = c.fault == AddressFault::NotFourNumbers
                                     ? std::string("four numbers from 0 to 255")
                                     : std::string(c.problem);
    EXPECT_NE(result.message.find(expected), std::string::npos)
        << c.typed << ": " << result.message;
  }
}

} // namespace
} // namespace quillon::cli
