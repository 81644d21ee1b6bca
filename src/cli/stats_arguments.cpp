/*
 * Reads the stats command's own options and its file words into StatsArguments, one word at a time
 * from the caller's loop, then checks the files against the archive choice once all options are
 * in. TakeStatsOption moves the shared index past a value it consumes, so the caller goes on at
 * the next unread word. TakeStatsFiles must run last, since its checks read the logger, range and
 * archive fields that the options set.
 */
#include "cli/stats_arguments.h"

#include "archive/archive.h"

#include <charconv>
#include <cmath>

namespace quillon::cli {

// True when any stats setting differs from its default; the activation energy counts only when it
// is not kDefaultMktActivationKjPerMol.
bool StatsArguments::AnyOption() const {
  return logger || from || to || archive || !limits.empty() ||
         mktActivationKjPerMol != kDefaultMktActivationKjPerMol || json;
}

OptionTaken TakeStatsOption(const std::vector<std::string>& arguments, std::size_t& i,
                            StatsArguments& out) {
  const std::string& option = arguments[i];
  // --logger, --from, --to and --archive are the archive's options, read with the others.
  const bool withValue = option == "--limit" || option == "--mkt-dh";
  if (option == "--json") {
    out.json = true;
    return {true, {}};
  }
  if (!withValue) {
    return {false, {}};
  }
  // A missing next word and an empty one are both usage problems, reported as taken so that the
  // caller stops on them.
  if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
    return {true, option + " needs a value"};
  }
  const std::string& value = arguments[++i];
  if (option == "--limit") {
    const LimitReading reading = ReadLimitText(value);
    if (!reading.limit) {
      return {true, reading.error};
    }
    out.limits.push_back(*reading.limit);
  } else if (option == "--mkt-dh") {
    double kjPerMol = 0.0;
    const char* end = value.data() + value.size();
    // from_chars takes no leading '+' or space, and ptr must reach the end, so "83.144" passes
    // while "83kJ" or "+83" fail; the range then keeps 0 < value <= 1000.
    const auto [ptr, ec] = std::from_chars(value.data(), end, kjPerMol);
    if (ec != std::errc() || ptr != end || !std::isfinite(kjPerMol) || kjPerMol <= 0.0 ||
        kjPerMol > 1000.0) {
      return {true, "--mkt-dh needs an activation energy in kJ/mol above 0 and up to 1000, "
                    "such as 83.144"};
    }
    out.mktActivationKjPerMol = kjPerMol;
  } else if (option == "--logger" && !archive::NormalizeMac(value)) {
    return {true, "--logger needs a MAC address such as AA:BB:CC:DD:EE:FF, not '" + value + "'"};
  } else if ((option == "--from" || option == "--to") &&
             !archive::ParseRangeTime(value, option == "--from" ? archive::RangeEdge::From
                                                                : archive::RangeEdge::To)) {
    return {true, option +
                      " needs a date (2026-11-15) or a date and time (2026-11-15T17:07:00), "
                      "not '" +
                      value + "'"};
  } else {
    (option == "--logger" ? out.logger
     : option == "--from" ? out.from
     : option == "--to"   ? out.to
                          : out.archive) = value;
  }
  return {true, {}};
}

std::string TakeStatsFiles(const std::vector<std::string>& words, std::size_t first,
                           StatsArguments& out) {
  // min clamps a first index beyond the words, giving no files instead of an iterator past the
  // end.
  out.files.assign(words.begin() + static_cast<std::ptrdiff_t>(std::min(first, words.size())),
                   words.end());
  // Raw files and a logger exclude each other, one of them is required, and the range and archive
  // options are accepted only with a logger.
  if (out.logger && !out.files.empty()) {
    return "give raw files or --logger MAC, not both";
  }
  if (!out.logger && out.files.empty()) {
    return "give one or more FILE.qnb, or --logger MAC for an archive range";
  }
  if (!out.logger && (out.from || out.to || out.archive)) {
    return "--from, --to and --archive choose an archive range: they need --logger MAC";
  }
  return {};
}

} // namespace quillon::cli
