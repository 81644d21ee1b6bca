// quillon-sim: a stand-in Quillon logger for people, on a real TCP port.

#include "sim/command_line.h"
#include "sim/device_state.h"
#include "sim/stand_in_logger.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  using namespace quillon::sim;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const CommandLine commandLine = ParseCommandLine(arguments);
  if (commandLine.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (!commandLine.error.empty()) {
    std::fprintf(stderr, "quillon-sim: %s\n%s", commandLine.error.c_str(), UsageText().c_str());
    return 2;
  }

  // Signals are taken by sigwait below; the logger's threads inherit the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  StandInLogger logger(commandLine.options);
  logger.SetFaults(commandLine.faults, commandLine.target);
  if (!logger.Start()) {
    std::fprintf(stderr, "quillon-sim: %s\n", logger.Error().c_str());
    return 1;
  }
  std::printf("quillon-sim: %s listening on %s port %u\n",
              ModelName(static_cast<std::uint8_t>(commandLine.options.model)),
              commandLine.options.listenAddress.c_str(), static_cast<unsigned>(logger.Port()));
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  logger.Stop();
  std::printf("quillon-sim: stopped\n");
  std::fflush(stdout);
  return 0;
}
