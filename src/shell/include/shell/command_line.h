#pragma once
// The utility's command line.

#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

struct CommandLine {
  std::optional<std::string> device;     // logger address, as "Connect IP" would take it
  std::optional<std::uint16_t> port;     // logger command port
  bool loopback = false;                 // loopback counts as the logger network
  bool demo = false;                     // run the stand-in logger inside the process
  bool trace = false;                    // copy the diagnostic trace to standard error
  std::optional<std::string> screenshot; // save the linked main window as a PNG and quit
  std::optional<std::string> archive;    // where downloaded blocks are stored as well
};

struct CommandLineResult {
  std::optional<CommandLine> options; // nothing: exit with `exitCode` after printing `message`
  int exitCode = 0;
  std::string message;
};

CommandLineResult ParseCommandLine(const QStringList& arguments);

} // namespace quillon
