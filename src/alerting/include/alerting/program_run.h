#pragma once
// Runs a configured program for a notice: the program and its arguments as a list, no shell in
// between (nothing in an alarm's text can become a command), the input on its standard input,
// and a time-out after which it is killed.

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillon::alerting {

struct ProgramCall {
  std::string program; // a path; not looked up through a shell
  std::vector<std::string> arguments;
  std::chrono::milliseconds timeout{10'000};
};

// Nothing when the program ran and exited with status 0; else what went wrong, naming the
// program but not its arguments (they may hold a secret).
QCoro::Task<std::optional<std::string>> RunWithInput(ProgramCall call, std::string input);

} // namespace quillon::alerting
