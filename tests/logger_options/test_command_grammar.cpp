// The grammar the three programs read their words with: what is an option, what is its value,
// what is left over, and where reading stops.
#include "command_grammar/command_grammar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::grammar {
namespace {

struct Seen {
  std::vector<std::string> taken; // "name=value", "name" for a flag, "name?" for a missing value
};

std::optional<std::string> Record(Seen& seen, std::string_view name,
                                  std::optional<std::string_view> value) {
  if (value == "bad")
    return std::string(name) + " refuses bad";
  seen.taken.push_back(std::string(name) + (value ? "=" + std::string(*value) : ""));
  return std::nullopt;
}

constexpr Option<Seen> kRows[] = {
    {"--flag", "-f", Takes::Nothing, Record},
    {"--value", {}, Takes::Value, Record},
    {"--seed", {}, Takes::OptionalValue, Record},
};

TEST(CommandGrammar, SplitsOptionsValuesAndWordsInOrder) {
  struct Case {
    std::vector<std::string_view> words;
    std::vector<std::string> taken;
    std::vector<std::string> left;
    const char* unknown; // nullptr: none
    const char* problem;
  };
  const Case cases[] = {
      {{"get", "-f", "--value", "-x", "1"},
       {"--flag", "--value=-x"},
       {"get", "1"},
       nullptr,
       nullptr},
      {{"--value=a=b", "--flag"}, {"--value=a=b", "--flag"}, {}, nullptr, nullptr},
      {{"--seed", "7", "--seed", "--flag", "--seed"},
       {"--seed=7", "--seed", "--flag", "--seed"},
       {},
       nullptr,
       nullptr},
      {{"--value"}, {"--value"}, {}, nullptr, nullptr}, // the row says what a missing value means
      {{"-", "-1", "--flag"}, {"--flag"}, {"-", "-1"}, nullptr, nullptr},
      {{"--flag", "--nope", "--value", "a"}, {"--flag"}, {}, "--nope", nullptr},
      {{"--flag=1"}, {}, {}, "--flag=1", nullptr},
      {{"--value", "bad", "--flag"}, {}, {}, nullptr, "--value refuses bad"},
  };
  for (const Case& c : cases) {
    Seen seen;
    const Scan scan = ScanArguments<Seen>(c.words, kRows, seen, {.negativeNumbersAreWords = true});
    const std::string shown = c.words.empty() ? "" : std::string(c.words.front());
    EXPECT_EQ(seen.taken, c.taken) << shown;
    EXPECT_EQ(scan.words, c.left) << shown;
    EXPECT_EQ(scan.unknown, c.unknown ? std::optional<std::string>(c.unknown) : std::nullopt);
    EXPECT_EQ(scan.problem, c.problem ? std::optional<std::string>(c.problem) : std::nullopt);
  }
  Seen seen;
  const std::vector<std::string_view> negative{"-1"};
  EXPECT_EQ(ScanArguments<Seen>(negative, kRows, seen).unknown, "-1")
      << "a negative number is an option word unless the program says otherwise";
}

} // namespace
} // namespace quillon::grammar
