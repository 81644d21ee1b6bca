#pragma once
// The options of the commands that summarise records (log stats): which records (raw files or
// an archive range), the limits to check, the MKT's activation energy and the output form.

#include "core/statistics.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

struct StatsArguments {
  std::vector<std::string> files;     // FILE.qnb...
  std::optional<std::string> logger;  // --logger MAC: an archive range instead of files
  std::optional<std::string> from;    // --from T, as typed (the archive reads it)
  std::optional<std::string> to;      // --to T
  std::optional<std::string> archive; // --archive URL
  std::vector<Limit> limits;          // --limit SERIES:LOW..HIGH, in the order given
  double mktActivationKjPerMol = kDefaultMktActivationKjPerMol; // --mkt-dh
  bool json = false;                                            // --json

  // Whether any of these options was given (they belong to the summarising commands only).
  bool AnyOption() const;
};

// Takes the option at arguments[i] when it is one of the above, moving i past its value.
struct OptionTaken {
  bool taken = false;
  std::string error; // the usage message when the option or its value is wrong
};
OptionTaken TakeStatsOption(const std::vector<std::string>& arguments, std::size_t& i,
                            StatsArguments& out);

// The words after the command (the files): checks that the records come from files or from an
// archive range, not both and not neither. Empty when fine, else the usage message.
std::string TakeStatsFiles(const std::vector<std::string>& words, std::size_t first,
                           StatsArguments& out);

} // namespace quillon::cli
