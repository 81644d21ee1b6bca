// quillon-cli: the log and live readings of a Quillon logger from a terminal or a script.
#include "cli/cli_arguments.h"
#include "cli/cli_commands.h"

#include <QCoreApplication>

#include <csignal>
#include <iostream>
#include <unistd.h>

int main(int argc, char* argv[]) {
  // A reader that has gone (a closed pipe) makes a write fail like a full disk does, and the
  // command says so and exits 1, instead of dying silently of the signal.
  std::signal(SIGPIPE, SIG_IGN);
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
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("quillon-cli");
  return quillon::cli::RunCommand(*parsed.arguments, std::cout, std::cerr,
                                  isatty(STDERR_FILENO) != 0);
}
