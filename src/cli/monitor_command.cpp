/*
 * Starts the site monitor from a configuration file and command-line options, and runs it until it
 * is stopped. RunMonitor reads and checks the file, then opens the sync archive. It then builds,
 * in order, the notice delivery, the AlarmWatch that sends alarms to the archive and to delivery,
 * the Monitor that polls and syncs the loggers and records each sync, and an optional metrics
 * server that reads both. Problems in the file or options return the usage status, while read,
 * archive and listener problems return failure. Once started, it blocks until the service stops
 * and then waits for delivery to finish.
 */
#include "monitor_command.h"

#include "audit_recording.h"
#include "cli_commands.h"
#include "sync_commands.h"
#include "termination_signals.h"

#include "alerting/notice_dispatch.h"
#include "archive/archive.h"
#include "archive/audit_trail.h"
#include "logs/log_sync.h"
#include "logs/logger_lock.h"
#include "monitor/alarm_watch.h"
#include "monitor/metrics_server.h"
#include "monitor/monitor.h"
#include "monitor/monitor_config.h"
#include "platform/blocking_wait.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>

namespace quillon::cli {

int RunMonitor(const Arguments& a, std::ostream& out, std::ostream& err) {
  // Any failure to open or read the file gives the same message; the text is only parsed once it
  // has been read whole.
  std::ifstream file(a.configFile, std::ios::binary);
  std::ostringstream text;
  if (!file || !(text << file.rdbuf())) {
    err << "quillon-cli: cannot read " << a.configFile << '\n';
    return kExitFailure;
  }
  const monitor::MonitorConfig config = monitor::ParseMonitorConfig(text.str());
  if (!config.error.empty()) {
    err << "quillon-cli: " << a.configFile << ": " << config.error << '\n';
    return kExitUsage;
  }
  // A file that parses but names no logger is a usage error rather than a monitor with nothing to
  // watch.
  if (config.loggers.empty()) {
    err << "quillon-cli: " << a.configFile << " lists no logger\n";
    return kExitUsage;
  }
  std::optional<monitor::MetricsAddress> metricsAt;
  if (a.monitor.metricsAddress) {
    std::string problem;
    metricsAt = monitor::ParseMetricsAddress(*a.monitor.metricsAddress, problem);
    if (!metricsAt) {
      err << "quillon-cli: " << problem << "\nTry 'quillon-cli --help'.\n";
      return kExitUsage;
    }
  }

  std::optional<SyncArchive> opened = OpenSyncArchive(a, err, "the monitor did not start");
  if (!opened)
    return kExitFailure;

  monitor::MonitorSettings settings;
  settings.loggers = config.loggers;
  settings.loopback = a.loopback;
  settings.lockFolder = LoggerLock::FolderFor(opened->location);
  // The poll interval in seconds becomes whole milliseconds by rounding: 2.5 gives 2500 ms, and
  // 0.0004 gives 0 ms.
  settings.timing.poll = std::chrono::milliseconds(std::lround(a.monitor.pollSeconds * 1000));
  if (config.syncMinutes)
    settings.timing.syncEvery = std::chrono::minutes(*config.syncMinutes);
  if (config.syncsAtOnce)
    settings.timing.syncsAtOnce = static_cast<std::size_t>(*config.syncsAtOnce);

  const auto logLine = [&err](std::string_view line) {
    err << "quillon-cli: " << line << '\n' << std::flush;
  };
  // Every alarm goes to each way of delivering configured; the archive keeps it either way.
  alerting::NoticeDispatch delivery(logLine);
  if (a.monitor.alertmanagerUrl) {
    auto address = alerting::ParseAlertmanagerUrl(*a.monitor.alertmanagerUrl);
    if (auto* problem = std::get_if<std::string>(&address)) {
      err << "quillon-cli: " << *problem << "\nTry 'quillon-cli --help'.\n";
      return kExitUsage;
    }
    delivery.UseAlertmanager(std::get<alerting::AlertmanagerAddress>(std::move(address)));
  }
  // The first word of the alarm command is the program to run, and the remaining words are its
  // arguments.
  if (!config.alarmCommand.empty())
    delivery.UseCommand({config.alarmCommand.front(),
                         {config.alarmCommand.begin() + 1, config.alarmCommand.end()}});
  if (!config.alarmMail.empty()) {
    alerting::MailSettings mail;
    mail.to = config.alarmMail;
    delivery.UseMail(std::move(mail));
  }

  monitor::AlarmWatchSettings alarms;
  alarms.rules = config.alarmRules;
  // Limits given on the command line become alarm rules beside the file's rules, which is why the
  // start message counts both.
  for (const Limit& limit : a.stats.limits)
    alarms.limits.push_back(AlarmRuleOfLimit(limit));
  if (config.notAnsweringSeconds)
    alarms.system.notAnsweringSeconds = *config.notAnsweringSeconds;
  if (config.clockOffSeconds)
    alarms.system.clockOffSeconds = *config.clockOffSeconds;
  if (config.repeatMinutes)
    alarms.repeatEvery = std::chrono::minutes(*config.repeatMinutes);
  alarms.actor = archive::ThisProcessActor("quillon-cli", QUILLON_VERSION);
  archive::Archive& archive = opened->archive;
  monitor::AlarmWatch watch(alarms, archive, delivery,
                            [&logLine](const std::string& line) { logLine(line); });
  monitor::Monitor service(
      settings, archive, watch,
      [&archive](const std::string& mac, const SyncResult& result) {
        return RecordSync(archive, mac, result);
      },
      [&logLine](const std::string& line) { logLine(line); });

  // Declared after service and watch, which its callback reads by reference, so it is destroyed
  // before them.
  std::unique_ptr<monitor::MetricsServer> metrics;
  if (metricsAt) {
    metrics = std::make_unique<monitor::MetricsServer>([&service, &watch] {
      monitor::SiteMetrics site = service.Metrics();
      site.alarmsWarning = watch.ActiveAlarms(AlarmLevel::Warning);
      site.alarmsAlarm = watch.ActiveAlarms(AlarmLevel::Alarm);
      return monitor::MetricsText(site);
    });
    std::string problem;
    const std::optional<std::uint16_t> port = metrics->Listen(*metricsAt, problem);
    if (!port) {
      err << "quillon-cli: " << problem << "; the monitor did not start\n";
      return kExitFailure;
    }
    err << "quillon-cli: metrics on http://" << metricsAt->address << ':' << *port << "/metrics\n";
  }

  // The handler only asks the service to stop, and Run then returns to the shutdown below. Like
  // metrics, this object is destroyed before the service it refers to.
  const TerminationSignals terminations([&service, &err](const std::string& signal) {
    err << "quillon-cli: " << signal << ": stopping (a running sync ends after its block)\n"
        << std::flush;
    service.Stop();
  });
  if (!terminations.Problem().empty())
    err << "quillon-cli: SIGTERM and SIGINT will end the monitor at once: "
        << terminations.Problem() << '\n';
  err << "quillon-cli: monitoring " << config.loggers.size() << " logger(s) from " << a.configFile
      << "; live readings every " << a.monitor.pollSeconds << " s, syncs every "
      << std::chrono::duration_cast<std::chrono::minutes>(settings.timing.syncEvery).count()
      << " min, " << settings.timing.syncsAtOnce << " at once; "
      << config.alarmRules.size() + a.stats.limits.size() << " alarm rule(s)\n"
      << std::flush;
  // Delivery is waited for only after the service has stopped, so it is not finished while the
  // service can still hand it notices.
  WaitBlocking(service.Run());
  WaitBlocking(delivery.Finish());
  // Flushing standard output reveals an earlier failed write, such as one to a closed pipe, and
  // turns it into a failure status.
  if (!(out << std::flush)) {
    err << "quillon-cli: could not write to standard output\n";
    return kExitFailure;
  }
  err << "quillon-cli: monitor stopped\n";
  return kExitOk;
}

} // namespace quillon::cli
