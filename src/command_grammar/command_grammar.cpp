/*
 * Decides whether a word is written as an option, and gives string_view copies of a string list
 * that stay valid only while those strings live.
 */
#include "command_grammar/command_grammar.h"

#include <charconv>

namespace quillon::grammar {

bool LooksLikeOption(std::string_view word, ScanRules rules) {
  if (word.size() < 2 || word.front() != '-')
    return false;
  // Under this rule "-12" is a word, while "-1.5" or "-x" still look like options.
  if (rules.negativeNumbersAreWords) {
    long long number = 0;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, number);
    if (ec == std::errc() && ptr == end)
      return false;
  }
  return true;
}

std::vector<std::string_view> WordViews(std::span<const std::string> words) {
  return {words.begin(), words.end()};
}

} // namespace quillon::grammar
