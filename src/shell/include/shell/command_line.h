#pragma once
// The utility's command line.

#include "logger_options/logger_options.h"

#include <QStringList>

#include <optional>
#include <string>

namespace quillon {

struct CommandLine : LoggerOptions {
  std::optional<std::string> screenshot; // save the linked main window as a PNG and quit
  std::optional<std::string> archive;    // where downloaded blocks are stored as well
  bool requireReason = false;            // every write to a logger asks for a reason first
};

struct CommandLineResult {
  std::optional<CommandLine> options; // nothing: exit with `exitCode` after printing `message`
  int exitCode = 0;
  std::string message;
};

CommandLineResult ParseCommandLine(const QStringList& arguments);

} // namespace quillon
