#pragma once
// quillon-cli alarm list|ack: the alarms kept in the archive, from a terminal, without a logger.

#include "cli/cli_arguments.h"

#include <iosfwd>

namespace quillon::cli {

inline bool IsAlarmCommand(Command command) {
  return command == Command::AlarmList || command == Command::AlarmAck;
}

// Runs an alarm command; the exit status.
int RunAlarmCommand(const Arguments& arguments, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
