// quillon-cli: the log and live readings of a Quillon logger from a terminal or a script.
#include "cli/cli_arguments.h"
#include "cli_commands.h"
#include "report_command.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace {

// A standard stream that was closed keeps its number taken, by /dev/null opened for reading
// only, so writes to it still fail; otherwise the next file or socket the program opens would
// take the number and receive the output.
void HoldClosedStream(int number) {
  if (fcntl(number, F_GETFD) != -1 || errno != EBADF)
    return;
  const int placeholder = open("/dev/null", O_RDONLY);
  if (placeholder >= 0 && placeholder != number) {
    dup2(placeholder, number);
    close(placeholder);
  }
}

} // namespace

int main(int argc, char* argv[]) {
  // A reader that has gone (a closed pipe) makes a write fail like a full disk does, and the
  // command says so and exits 1, instead of dying silently of the signal.
  std::signal(SIGPIPE, SIG_IGN);
  HoldClosedStream(STDOUT_FILENO);
  HoldClosedStream(STDERR_FILENO);
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const quillon::cli::ParseResult parsed = quillon::cli::ParseArguments(arguments);
  if (!parsed.arguments) {
    if (parsed.exitCode != 0) {
      std::cerr << parsed.message;
      return parsed.exitCode;
    }
    if (!(std::cout << parsed.message << std::flush)) {
      std::cerr << "quillon-cli: could not write to standard output\n";
      return quillon::cli::kExitFailure;
    }
    return 0;
  }
  if (parsed.arguments->command == quillon::cli::Command::Report)
    return quillon::cli::RunReportCommand(*parsed.arguments, std::cout, std::cerr);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("quillon-cli");
  return quillon::cli::RunCommand(*parsed.arguments, std::cout, std::cerr,
                                  isatty(STDERR_FILENO) != 0);
}
