// quillon and quillon-cli read the options they share alike: the same words give the same
// settings in both, and a port one refuses the other refuses too.
#include "cli/cli_arguments.h"
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

namespace quillon {
namespace {

// Builds the argument list with the program name in front, as ParseCommandLine reads it. A refusal
// must also carry exit code 2.
std::optional<LoggerOptions> ReadByQuillon(const std::vector<std::string>& words) {
  QStringList arguments{"quillon"};
  for (const std::string& word : words)
    arguments << QString::fromStdString(word);
  const CommandLineResult result = ParseCommandLine(arguments);
  if (!result.options) {
    EXPECT_EQ(result.exitCode, 2);
    return std::nullopt;
  }
  return *result.options;
}

// Takes the words by value so it can append the command word info. A refusal must carry exit code
// 2 here too.
std::optional<LoggerOptions> ReadByCli(std::vector<std::string> words) {
  words.push_back("info");
  const cli::ParseResult result = cli::ParseArguments(words);
  if (!result.arguments) {
    EXPECT_EQ(result.exitCode, 2);
    return std::nullopt;
  }
  return *result.arguments;
}

TEST(LoggerOptions, BothProgramsReadTheSharedOptionsAlike) {
  struct Case {
    std::vector<std::string> words;
    bool accepted;
  };
  const Case cases[] = {
      {{}, true},
      {{"--device", "10.0.0.7", "--port", "1400"}, true},
      {{"--port", "1"}, true},
      {{"--port", "65535"}, true},
      {{"--port", "080"}, true},
      {{"--port", "1", "--port", "2"}, true},
      {{"--loopback", "--trace"}, true},
      {{"--demo"}, true},
      {{"--port", "0"}, false},
      {{"--port", "65536"}, false},
      {{"--port", "+80"}, false},
      {{"--port", " 80"}, false},
      {{"--port", "80 "}, false},
      {{"--port", "8x"}, false},
      {{"--port", ""}, false},
      {{"--port", "-1"}, false},
      {{"--port", "99999999999999999999999"}, false},
      {{"--port"}, false},
      {{"--port=1400"}, true},
      {{"--device", "127.000.000.001"}, true},
      {{"--device", "300.1.1.1"}, false},
      {{"--device", "224.0.0.1"}, false},
      {{"--device", "0.0.0.0"}, false},
      {{"--device"}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.words)
      shown += "'" + word + "' ";
    const auto quillon = ReadByQuillon(c.words);
    const auto cli = ReadByCli(c.words);
    // Acceptance is asserted for both parsers before their settings are compared, so a row that
    // only one program refuses stops the test there.
    ASSERT_EQ(quillon.has_value(), c.accepted) << shown;
    ASSERT_EQ(cli.has_value(), c.accepted) << shown;
    if (!c.accepted)
      continue;
    EXPECT_EQ(quillon->device, cli->device) << shown;
    EXPECT_EQ(quillon->port, cli->port) << shown;
    EXPECT_EQ(quillon->loopback, cli->loopback) << shown;
    EXPECT_EQ(quillon->demo, cli->demo) << shown;
    EXPECT_EQ(quillon->trace, cli->trace) << shown;
  }
  // A repeated --port keeps the last value, 2.
  const auto both = ReadByCli({"--port", "1", "--port", "2", "--demo", "--loopback", "--trace"});
  ASSERT_TRUE(both);
  EXPECT_EQ(both->port, 2);
  EXPECT_TRUE(both->demo && both->loopback && both->trace);
}

// The same bad port gives each program its own wording, and a missing value drops the range from
// the message.
TEST(LoggerOptions, EachProgramKeepsItsOwnPortMessage) {
  EXPECT_EQ(ParseCommandLine({"quillon", "--port", "+80"}).message,
            "--port needs a number from 1 to 65535\n");
  EXPECT_EQ(cli::ParseArguments({"--port", "+80", "info"}).message,
            "quillon-cli: --port needs a number from 1 to 65535\nTry 'quillon-cli --help'.\n");
  EXPECT_EQ(cli::ParseArguments({"info", "--port"}).message,
            "quillon-cli: --port needs a number\nTry 'quillon-cli --help'.\n");
}

} // namespace
} // namespace quillon
