// quillon-cli: the log and live readings of a Quillon logger from a terminal or a script.
#include "cli/cli_arguments.h"
#include "cli/cli_commands.h"

#include <QCoreApplication>

#include <iostream>
#include <unistd.h>

int main(int argc, char* argv[]) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const quillon::cli::ParseResult parsed = quillon::cli::ParseArguments(arguments);
  if (!parsed.arguments) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message;
    return parsed.exitCode;
  }
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("quillon-cli");
  return quillon::cli::RunCommand(*parsed.arguments, std::cout, std::cerr,
                                  isatty(STDERR_FILENO) != 0);
}
