// quillon-sim: a stand-in Quillon logger for people, on a real TCP port.

#include "sim/command_line.h"
#include "sim/device_state.h"
#include "sim/stand_in_logger.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <random>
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

  Options options = commandLine.options;
  if (options.hostile && !commandLine.hostileSeedGiven) {
    options.hostile->seed = std::random_device{}(); // printed below, so a run can be repeated
  }
  StandInLogger logger(options);
  if (commandLine.logFull) {
    logger.FillLog();
  }
  logger.SetFaults(commandLine.faults, commandLine.target);
  if (!logger.Start()) {
    std::fprintf(stderr, "quillon-sim: %s\n", logger.Error().c_str());
    return 1;
  }
  std::printf("quillon-sim: %s\n", ListeningLine(options, logger.Port()).c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  logger.Stop();
  if (options.hostile) {
    std::printf("quillon-sim: %s\n", logger.Hostility().Summary().c_str());
  }
  std::printf("quillon-sim: stopped\n");
  std::fflush(stdout);
  return 0;
}
