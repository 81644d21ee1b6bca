#pragma once
// The composition root: one of each record, adapter and window, alive for the whole run.

#include "shell/command_line.h"

#include <memory>

namespace quillon {

// Runs the utility with the parsed options; returns the process exit code.
int StartApplication(const CommandLine& options);

} // namespace quillon
