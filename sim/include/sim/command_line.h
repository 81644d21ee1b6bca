#pragma once
// The command line of quillon-sim.

#include "sim/site.h"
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
  bool logFull = false;          // start with a full log memory (StandInLogger::FillLog)
  bool hostileSeedGiven = false; // --hostile without SEED: the caller picks one
  std::string error;             // set when the arguments cannot be used
  // A stand-in site (--site N): N loggers from options.port on; 0 for one logger.
  std::size_t site = 0;
  std::vector<SiteEvent> events; // --event, in the order given
  std::string eventsFile;        // --events: read by the program, its events added
};

// Arguments without the program name. Printing lines is on: the tool is for people.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

std::string UsageText();

// "QN-22S-THL listening on 127.0.0.1 port 13577", with the hostile mode and its seed when on.
std::string ListeningLine(const Options& options, std::uint16_t port);

} // namespace quillon::sim
