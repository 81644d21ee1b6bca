// The command line of quillon-cli report: every form it takes and the mistakes it refuses.
#include "cli/cli_arguments.h"

#include <gtest/gtest.h>

namespace quillon::cli {
namespace {

// Takes the vector by value, so each test can pass a braced list of strings.
ParseResult Parse(std::vector<std::string> arguments) {
  return ParseArguments(arguments);
}

// Record files may stand on either side of the options and are kept in their order. A limit
// written "..60" leaves low empty and sets only high, and "temperature_c:2..8" is limits[0].
TEST(ReportArguments, RawFilesWithLimitsAndActivationEnergy) {
  const ParseResult parsed =
      Parse({"report", "a.qnb", "--pdf", "out.pdf", "b.qnb", "--limit", "temperature_c:2..8",
             "--limit", "humidity:..60", "--mkt-dh", "90.5"});
  ASSERT_TRUE(parsed.arguments) << parsed.message;
  const ReportArguments& r = parsed.arguments->report;
  EXPECT_EQ(parsed.arguments->command, Command::Report);
  EXPECT_EQ(r.pdf, "out.pdf");
  EXPECT_EQ(r.records.files, (std::vector<std::string>{"a.qnb", "b.qnb"}));
  ASSERT_EQ(r.records.limits.size(), 2u);
  EXPECT_EQ(r.records.limits[1].series, SeriesId::Humidity);
  EXPECT_FALSE(r.records.limits[1].low);
  EXPECT_EQ(r.records.limits[1].high, 60.0);
  EXPECT_EQ(r.records.mktActivationKjPerMol, 90.5);
}

// Global options such as --archive and --pdf are taken even before the command word. The MAC is
// given in lower case with dashes and comes back in upper case with colons. A date alone means
// midnight, and --to also takes a date with a time.
TEST(ReportArguments, ArchiveRangeWhateverStandsBeforeTheCommand) {
  const ParseResult parsed =
      Parse({"--archive", "/tmp/a.sqlite", "--pdf", "r.pdf", "report", "--logger",
             "00-0e-c6-12-34-56", "--from", "2026-11-15", "--to", "2026-11-15T17:07:00"});
  ASSERT_TRUE(parsed.arguments) << parsed.message;
  const ReportArguments& r = parsed.arguments->report;
  EXPECT_EQ(r.records.logger, "00:0E:C6:12:34:56");
  EXPECT_EQ(r.records.archive, "/tmp/a.sqlite");
  EXPECT_EQ(r.from, ToLoggerSeconds({2026, 11, 15, 0, 0, 0}));
  EXPECT_EQ(r.to, ToLoggerSeconds({2026, 11, 15, 17, 7, 0}));
  EXPECT_TRUE(r.records.files.empty());
}

// Every case must fail as a usage error: no arguments, exit code 2 and the pointer to --help. The
// signing cases show that --sign needs records from a --logger and comes with --meaning. They also
// show that report sign takes exactly one PDF together with --name and --meaning.
TEST(ReportArguments, MistakesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"report", "a.qnb"},                                                    // no --pdf
      {"report", "--pdf", "r.pdf"},                                           // no records named
      {"report", "--pdf", "r.pdf", "a.qnb", "--logger", "00:0E:C6:12:34:56"}, // both
      {"report", "--pdf", "r.pdf", "a.qnb", "--archive", "x.sqlite"}, // archive without logger
      {"report", "--pdf", "r.pdf", "--logger", "00:0E:C6"},           // short MAC
      {"report", "--pdf", "r.pdf", "a.qnb", "--limit", "pressure:1..2"},
      {"report", "--pdf", "r.pdf", "a.qnb", "--mkt-dh", "0"},
      {"report", "--pdf", "r.pdf", "a.qnb", "--mkt-dh", "8,3"},
      {"report", "--pdf", "r.pdf", "a.qnb", "--from", "2026-11-16"}, // a range of files
      {"report", "--pdf", "r.pdf", "--logger", "00:0E:C6:12:34:56", "--from", "2026-11-16", "--to",
       "2026-11-15"},
      {"report", "--pdf", "r.pdf", "--logger", "00:0E:C6:12:34:56", "--from", "yesterday"},
      {"report", "--pdf", "r.pdf", "a.qnb", "--stop-logging"},
      {"report", "--pdf", "r.pdf", "a.qnb", "--json"},
      {"report", "--pdf"},
      // signing
      {"report", "--pdf", "r.pdf", "a.qnb", "--sign", "Ana", "--meaning", "review"}, // unrecorded
      {"report", "--pdf", "r.pdf", "--logger", "00:0E:C6:12:34:56", "--sign", "Ana"},
      {"report", "--pdf", "r.pdf", "--logger", "00:0E:C6:12:34:56", "--sign", "Ana", "--meaning",
       "approved"},
      {"report", "sign", "r.pdf", "--meaning", "review"},
      {"report", "sign", "r.pdf", "--sign", "Ana", "--meaning", "review"},
      {"report", "sign", "--name", "Ana", "--meaning", "review"},
      {"report", "sign", "a.pdf", "b.pdf", "--name", "Ana", "--meaning", "review"},
  };
  for (const auto& arguments : cases) {
    const ParseResult parsed = Parse(arguments);
    EXPECT_FALSE(parsed.arguments) << arguments.back();
    EXPECT_EQ(parsed.exitCode, 2) << arguments.back();
    EXPECT_NE(parsed.message.find("Try 'quillon-cli --help'"), std::string::npos);
  }
}

// --sign with --meaning on a --logger report signs as the report is written and leaves signFile
// empty. report sign names an existing PDF and gives the signer with --name, and an --archive
// given before the command still reaches the records.
TEST(ReportArguments, SignAReportAsItIsWrittenOrLater) {
  ParseResult parsed = Parse({"report", "--pdf", "r.pdf", "--logger", "00:0E:C6:12:34:56",
                              "--sign", "Ana Example", "--meaning", "review"});
  ASSERT_TRUE(parsed.arguments) << parsed.message;
  EXPECT_EQ(parsed.arguments->report.signer, "Ana Example");
  EXPECT_EQ(parsed.arguments->report.meaning, "review");
  EXPECT_FALSE(parsed.arguments->report.signFile);

  parsed = Parse({"--archive", "a.sqlite", "report", "sign", "week.pdf", "--name", "Bo",
                  "--meaning", "approval"});
  ASSERT_TRUE(parsed.arguments) << parsed.message;
  const ReportArguments& r = parsed.arguments->report;
  EXPECT_EQ(r.signFile, "week.pdf");
  EXPECT_EQ(r.signer, "Bo");
  EXPECT_EQ(r.meaning, "approval");
  EXPECT_EQ(r.pdf, ""); // the signed version's name is chosen beside the file
  EXPECT_EQ(r.records.archive, "a.sqlite");
}

TEST(ReportArguments, OtherCommandsAreLeftToTheirParser) {
  // The error comes from the other commands' parser, so the message names --device and not report.
  const ParseResult parsed = Parse({"--device", "report", "info"});
  EXPECT_FALSE(parsed.arguments); // "report" is the address here, and not one
  EXPECT_EQ(parsed.exitCode, 2);
  EXPECT_NE(parsed.message.find("--device"), std::string::npos);
}

} // namespace
} // namespace quillon::cli
