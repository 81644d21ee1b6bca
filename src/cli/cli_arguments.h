#pragma once
// The command line of quillon-cli, parsed without touching anything: a pure function, so every
// form and every mistake can be tested.

#include "cli/report_arguments.h"
#include "cli/stats_arguments.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

enum class Command { Info, Live, LogList, LogGet, LogGetAll, LogConvert, LogStats, Report };

struct Arguments {
  // Where the logger is (the same options as quillon).
  std::optional<std::string> device;
  std::optional<std::uint16_t> port;
  bool loopback = false;
  bool demo = false;
  bool trace = false;

  Command command = Command::Info;
  // live
  int count = 0; // 0: until interrupted
  double everySeconds = 5.0;
  // log get
  int segment = 0;
  int block = 0;
  std::optional<std::string> rawFile;
  std::optional<std::string> csvFile;
  std::optional<std::string> rawDir;
  bool stopLogging = false;
  // log convert
  std::string inputFile;
  // log stats
  StatsArguments stats;
  // report
  ReportArguments report;
};

struct ParseResult {
  std::optional<Arguments> arguments; // nothing: print message and exit with exitCode
  int exitCode = 0;
  std::string message;
};

// arguments without the program name.
ParseResult ParseArguments(const std::vector<std::string>& arguments);

std::string HelpText();

} // namespace quillon::cli
