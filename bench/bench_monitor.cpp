// The site monitor against a stand-in site of many loggers in another process (quillon-sim
// --site): the CPU share of one core and the resident memory of a monitor polling every logger
// every 10 s, then a sync of every logger with nothing new, 16 at once against one at a time.
// Prints figures and ratios; asserts nothing about time.
//
// Usage: bench_monitor [LOGGERS (200)] [POLL_RUN_SECONDS (30)] [SERIAL_SAMPLE (20)]
// The serial sync is measured on the first SERIAL_SAMPLE loggers and scaled to all of them.

#include "archive/archive.h"
#include "monitor/alarm_watch.h"
#include "monitor/monitor.h"
#include "platform/event_wait.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The site's ports, from its "logger K ... port P" lines.
std::vector<std::uint16_t> SitePorts(QProcess& site, std::size_t count) {
  std::vector<std::uint16_t> ports;
  while (ports.size() < count && site.waitForReadyRead(30000)) {
    while (site.canReadLine()) {
      const QString line = QString::fromUtf8(site.readLine()).trimmed();
      const int at = line.lastIndexOf(" port ");
      if (line.contains("listening on") && at > 0)
        ports.push_back(static_cast<std::uint16_t>(line.mid(at + 6).toUInt()));
    }
  }
  return ports;
}

monitor::MonitorSettings SettingsFor(const std::vector<std::uint16_t>& ports, std::size_t count,
                                     const std::string& lockFolder) {
  monitor::MonitorSettings settings;
  for (std::size_t i = 0; i < count; ++i)
    settings.loggers.push_back({"logger-" + std::to_string(i + 1), "127.0.0.1", ports[i],
                                cli::LoggingWhileSyncing::StopResume});
  settings.loopback = true;
  settings.lockFolder = lockFolder;
  return settings;
}

// When each alert name first went out firing.
struct FirstNotices : alerting::NoticeSink {
  void Send(const alerting::AlarmNotice& notice) override {
    if (!notice.ended && !seen.contains(notice.alertname))
      seen[notice.alertname] = Clock::now();
  }
  std::map<std::string, Clock::time_point> seen;
};

// A site of two where, 5 s after it started, the first room warms by 60 degC and the second
// logger goes silent: how long until each alarm is handed to the delivery, polling every 10 s.
void AlarmLatency(const std::function<void(const std::string&)>& log) {
  constexpr auto kEventAt = std::chrono::seconds(5);
  constexpr std::int64_t kNotAnswering = 30;
  QProcess site;
  site.start(QUILLON_SIM_EXE,
             {"--site", "2", "--port", "0", "--event", "1 5 warm 60", "--event", "2 5 silent"});
  const std::vector<std::uint16_t> ports = SitePorts(site, 2);
  const auto siteStart = Clock::now();
  QTemporaryDir folder;
  auto opened = archive::Archive::Open(folder.filePath("archive.sqlite").toStdString());
  if (ports.size() != 2 || !opened) {
    std::fprintf(stderr, "alarm latency: the site or the archive did not start\n");
    return;
  }
  monitor::AlarmWatchSettings alarms;
  alarms.rules.push_back(*ParseAlarmRuleLine("rule * temperature high 50").rule);
  alarms.system.notAnsweringSeconds = kNotAnswering;
  FirstNotices notices;
  monitor::AlarmWatch watch(alarms, *opened, notices, log);
  monitor::Monitor watching(SettingsFor(ports, 2, folder.path().toStdString()), *opened, watch, {},
                            log);
  EventWait wait;
  while (notices.seen.size() < 2 && SecondsSince(siteStart) < 120) {
    const auto roundStart = Clock::now();
    Await(watching.PollRound());
    const auto left = std::chrono::seconds(10) - (Clock::now() - roundStart);
    Await(wait.Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(left)));
  }
  const auto after = [&](const char* name) {
    const auto found = notices.seen.find(name);
    return found == notices.seen.end()
               ? -1.0
               : std::chrono::duration<double>(found->second - siteStart - kEventAt).count();
  };
  std::printf("alarm: an excursion handed to the delivery %.1f s after the room warmed (target "
              "<= one poll period + the rule's delay 0 + 2 s = 12 s; -1: never)\n",
              after("TemperatureOutOfLimits"));
  std::printf("alarm: a silent logger's \"not answering\" %.1f s after it went silent (target "
              "<= its set time %lld s + one poll period = %lld s; -1: never)\n",
              after("LoggerNotAnswering"), static_cast<long long>(kNotAnswering),
              static_cast<long long>(kNotAnswering + 10));
  site.terminate();
  site.waitForFinished(30000);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 200;
  const double pollRun = argc > 2 ? std::stod(argv[2]) : 30.0;
  const std::size_t serialSample =
      std::min<std::size_t>(argc > 3 ? std::stoul(argv[3]) : 20, count);

  QProcess site;
  site.start(QUILLON_SIM_EXE, {"--site", QString::number(count), "--port", "0"});
  const std::vector<std::uint16_t> ports = SitePorts(site, count);
  if (ports.size() != count) {
    std::fprintf(stderr, "the stand-in site did not start: %s\n",
                 site.readAllStandardError().constData());
    return 1;
  }
  QTemporaryDir folder;
  auto opened = archive::Archive::Open(folder.filePath("archive.sqlite").toStdString());
  if (!opened) {
    std::fprintf(stderr, "archive: %s\n", opened.error().c_str());
    return 1;
  }
  const std::string locks = folder.path().toStdString();
  monitor::MonitorListener quiet;
  const auto log = [](const std::string& line) {
    if (line.find("FAILED") != std::string::npos || line.find("NOT") != std::string::npos)
      std::fprintf(stderr, "%s\n", line.c_str());
  };

  // Polling: every logger every 10 s, as the service does.
  {
    monitor::Monitor watching(SettingsFor(ports, count, locks), *opened, quiet, {}, log);
    EventWait wait;
    Await(watching.PollRound()); // links up: not counted
    const double rssBefore = ResidentMegabytes();
    const double cpuStart = ProcessCpuSeconds();
    const auto start = Clock::now();
    int rounds = 0;
    while (SecondsSince(start) < pollRun) {
      const auto roundStart = Clock::now();
      Await(watching.PollRound());
      ++rounds;
      const auto left = std::chrono::seconds(10) - (Clock::now() - roundStart);
      Await(wait.Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(left)));
    }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double wall = SecondsSince(start);
    std::size_t up = 0;
    for (const auto& m : watching.Metrics().loggers)
      up += m.up ? 1 : 0;
    std::printf("poll: %zu loggers every 10 s for %.0f s (%d rounds, %zu up): CPU %.2f %% of one "
                "core (target <= 3 %%), RSS %.1f MB (%.1f MB before the rounds; target <= 200 "
                "MB)\n",
                count, wall, rounds, up, 100.0 * cpu / wall, ResidentMegabytes(), rssBefore);
  }

  // Sync: filled first without the logger's pauses (not measured), then with nothing new.
  {
    monitor::MonitorSettings fill = SettingsFor(ports, count, locks);
    fill.timing.logReadPause = std::chrono::milliseconds(0);
    fill.timing.logStopPause = std::chrono::milliseconds(0);
    monitor::Monitor filling(fill, *opened, quiet, {}, log);
    const auto fillStart = Clock::now();
    Await(filling.SyncRound());
    std::printf("sync: first fill of %zu loggers (not measured): %.1f s\n", count,
                SecondsSince(fillStart));
    // The block each logger was writing during the fill may have filled up since: read once
    // more, so that the rounds measured below both find only the block being written.
    Await(filling.SyncRound());
  }
  double atOnce = 0;
  {
    monitor::Monitor syncing(SettingsFor(ports, count, locks), *opened, quiet, {}, log);
    const double cpuStart = ProcessCpuSeconds();
    const auto start = Clock::now();
    Await(syncing.SyncRound());
    atOnce = SecondsSince(start);
    std::printf("sync: %zu loggers with nothing new, 16 at once: %.1f s (target <= 20 s), at "
                "most %zu at once, %.1f s of CPU in the monitor\n",
                count, atOnce, syncing.MostSyncsAtOnce(), ProcessCpuSeconds() - cpuStart);
  }
  {
    monitor::MonitorSettings serial = SettingsFor(ports, serialSample, locks);
    serial.timing.syncsAtOnce = 1;
    monitor::Monitor syncing(serial, *opened, quiet, {}, log);
    const auto start = Clock::now();
    Await(syncing.SyncRound());
    const double sample = SecondsSince(start);
    const double scaled = sample * static_cast<double>(count) / static_cast<double>(serialSample);
    std::printf("sync: one at a time: %.1f s for %zu loggers, %.1f s scaled to %zu; ratio serial "
                "/ 16 at once = %.1f\n",
                sample, serialSample, scaled, count, scaled / atOnce);
  }
  site.terminate();
  site.waitForFinished(30000);
  AlarmLatency(log);
  return 0;
}
