#pragma once
// The alarm commands' part of the command line.

#include "cli/cli_arguments.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

// "alarm list" (with --active, --logger, --json) or "alarm ack ID --comment TEXT", with the
// options already taken; the problem when it is not a whole alarm command.
std::optional<std::string> ParseAlarmCommand(const std::vector<std::string>& words, Arguments& a);

} // namespace quillon::cli
