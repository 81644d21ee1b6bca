// quillon-sim: a stand-in Quillon logger for people, on a real TCP port.

#include "sim/command_line.h"
#include "sim/device_state.h"
#include "sim/stand_in_logger.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <pthread.h>
#include <random>
#include <string_view>
#include <vector>

namespace {

// Serves the site until SIGINT or SIGTERM, carrying out its events when they are due.
int ServeSite(const quillon::sim::CommandLine& commandLine, const sigset_t& stopSignals) {
  using namespace quillon::sim;
  // Command-line events come first and file events are appended; StandInSite sorts them stably, so
  // events in the same second keep this order.
  std::vector<SiteEvent> events = commandLine.events;
  if (!commandLine.eventsFile.empty()) {
    std::ifstream file(commandLine.eventsFile, std::ios::binary);
    std::ostringstream text;
    // An empty file also fails here, because inserting a streambuf that yields no characters sets
    // failbit.
    if (!file || !(text << file.rdbuf())) {
      std::fprintf(stderr, "quillon-sim: cannot read %s\n", commandLine.eventsFile.c_str());
      return 2;
    }
    SiteEventsResult read = ParseSiteEvents(text.str());
    if (!read.error.empty()) {
      std::fprintf(stderr, "quillon-sim: %s: %s\n", commandLine.eventsFile.c_str(),
                   read.error.c_str());
      return 2;
    }
    events.insert(events.end(), read.events.begin(), read.events.end());
  }
  Options options = commandLine.options;
  // Hostile behaviour is switched off for every logger of a site.
  options.hostile.reset();
  options.printLines = false; // hundreds of loggers: the events are the lines worth reading
  StandInSite site(commandLine.site, options, std::move(events));
  // Logs are filled before Start, while no connection can read them.
  if (commandLine.logFull)
    for (std::size_t i = 0; i < site.Count(); ++i)
      site.Logger(i).FillLog();
  if (!site.Start()) {
    std::fprintf(stderr, "quillon-sim: %s\n", site.Error().c_str());
    return 1;
  }
  for (std::size_t i = 0; i < site.Count(); ++i)
    std::printf("quillon-sim: logger %zu %s\n", i + 1,
                ListeningLine(options, site.Logger(i).Port()).c_str());
  std::fflush(stdout);
  // Event times count from this steady-clock point, so a change to the wall clock does not move
  // them.
  const auto started = std::chrono::steady_clock::now();
  while (true) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - started);
    for (const std::string& line : site.RunDue(elapsed))
      std::printf("quillon-sim: %lld s: %s\n", static_cast<long long>(elapsed.count()),
                  line.c_str());
    std::fflush(stdout);
    const std::optional<std::chrono::seconds> next = site.NextDue();
    // Sleeps until the next event or silence end, but at least one second so that a time already
    // passed cannot spin the loop; with nothing scheduled it wakes hourly. Next at 30 s with 12 s
    // elapsed waits 18 s.
    const auto wait = next ? std::max(*next - elapsed, std::chrono::seconds(1))
                           : std::chrono::seconds(3600);
    const timespec timeout{static_cast<std::time_t>(wait.count()), 0};
    // A positive result is SIGINT or SIGTERM arriving; a timeout gives -1 and the loop runs the
    // due events again.
    if (sigtimedwait(&stopSignals, nullptr, &timeout) > 0)
      break;
  }
  site.Stop();
  std::printf("quillon-sim: stopped\n");
  std::fflush(stdout);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  using namespace quillon::sim;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  CommandLine commandLine = ParseCommandLine(arguments);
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
  // The mask must be blocked before any logger starts its threads; a thread created earlier could
  // take the signal and end the process by its default action.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A write to a closed peer then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (commandLine.site > 0)
    return ServeSite(commandLine, stopSignals);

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
  // The signal number is not used; either signal stops the logger.
  sigwait(&stopSignals, &signal);
  logger.Stop();
  // Stop joins the connection threads first, so the summary's counts are complete.
  if (options.hostile) {
    std::printf("quillon-sim: %s\n", logger.Hostility().Summary().c_str());
  }
  std::printf("quillon-sim: stopped\n");
  std::fflush(stdout);
  return 0;
}
