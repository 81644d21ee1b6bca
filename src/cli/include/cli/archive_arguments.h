#pragma once
// The archive commands' part of the command line: their options and their words.

#include "cli/cli_arguments.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

struct ArchiveOptionsSeen {
  const char* given = nullptr; // the first archive option seen, for refusing it elsewhere
};

// Takes the archive option at arguments[i] (and its value, advancing i) into a; the problem
// when it is malformed.
std::optional<std::string> TakeArchiveOption(const std::vector<std::string>& arguments,
                                             std::size_t& i, ArchiveOptionsSeen& seen,
                                             Arguments& a);

// "archive list|export|import ..." with the options already taken; the problem when it is not a
// whole archive command.
std::optional<std::string> ParseArchiveCommand(const std::vector<std::string>& words, Arguments& a);

} // namespace quillon::cli
