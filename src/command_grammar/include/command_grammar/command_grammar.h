#pragma once
// The way quillon, quillon-cli and quillon-sim read their words: a table of options, each with
// what it takes and how it stores its value, walked in the order the words were given. Every
// program keeps its own texts; what is an option, what is a value and what is left over is
// decided here only.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::grammar {

enum class Takes {
  Nothing,       // a flag
  Value,         // the next word, whatever it is
  OptionalValue, // the next word unless it begins with '-'
};

template <typename Target> struct Option {
  std::string_view name;  // "--count"
  std::string_view alias; // "-h", or empty
  Takes takes = Takes::Nothing;
  // Stores the option `name` in target (value is nothing for a flag or a missing value); the
  // usage problem when the value does not do.
  std::optional<std::string> (*take)(Target& target, std::string_view name,
                                     std::optional<std::string_view> value);
};

struct Scan {
  std::vector<std::string> words;      // what is no option, in order
  std::vector<std::string_view> given; // the options' names in the order given
  std::optional<std::string> problem;  // an option's own problem with its value
  std::optional<std::string> unknown;  // the first word that looks like an option and is none
  bool ok() const { return !problem && !unknown; }
};

struct ScanRules {
  // "-1" is a word (a value out of range, said as such later), not an unknown option.
  bool negativeNumbersAreWords = false;
};

// Whether word is written as an option: "-x" or "--name"; "-" alone names standard output.
bool LooksLikeOption(std::string_view word, ScanRules rules);

// Walks arguments (without the program name), storing each option through its row; stops at
// the first problem or unknown option.
template <typename Target>
Scan ScanArguments(std::span<const std::string_view> arguments,
                   std::span<const Option<Target>> options, Target& target, ScanRules rules = {}) {
  Scan scan;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view word = arguments[i];
    // "--name=value" is "--name value" for an option that takes a value.
    std::optional<std::string_view> joined;
    if (const std::size_t equals = word.find('='); word.starts_with("--") && equals != word.npos) {
      joined = word.substr(equals + 1);
      word = word.substr(0, equals);
    }
    const Option<Target>* row = nullptr;
    for (const Option<Target>& option : options)
      if (word == option.name || (!option.alias.empty() && word == option.alias))
        row = &option;
    if (joined && (!row || row->takes == Takes::Nothing)) {
      scan.unknown = std::string(arguments[i]);
      return scan;
    }
    if (!row) {
      if (LooksLikeOption(word, rules)) {
        scan.unknown = std::string(word);
        return scan;
      }
      scan.words.emplace_back(word);
      continue;
    }
    std::optional<std::string_view> value = joined;
    const bool next = !joined && i + 1 < arguments.size();
    if (row->takes == Takes::Value && next)
      value = arguments[++i];
    else if (row->takes == Takes::OptionalValue && next && !arguments[i + 1].starts_with('-'))
      value = arguments[++i];
    scan.given.push_back(row->name);
    if (auto problem = row->take(target, row->name, value)) {
      scan.problem = std::move(problem);
      return scan;
    }
  }
  return scan;
}

// The words of a std::string list, for ScanArguments.
std::vector<std::string_view> WordViews(std::span<const std::string> words);

} // namespace quillon::grammar
