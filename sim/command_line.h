#pragma once
// The command line of quillon-sim.

#include "sim/stand_in_logger.h"

#include <span>
#include <string>
#include <string_view>

namespace quillon::sim {

struct CommandLine {
  Options options;
  Faults faults;
  FaultTarget target; // what the faults are aimed at
  bool help = false;
  std::string error; // set when the arguments cannot be used
};

// Arguments without the program name. Printing lines is on: the tool is for people.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

std::string UsageText();

} // namespace quillon::sim
