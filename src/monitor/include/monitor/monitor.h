#pragma once
// The site monitor: one process, one event loop, a link for every listed logger. It polls each
// logger's live readings every poll period, syncs the logs into the archive every sync period
// with a bounded number of loggers at once (each with its lock, its archive writes and its
// audit event, as `log sync` does), reads each logger's clock against the PC's at its sync, and
// tells a MonitorListener what it saw. A logger that vanishes, answers garbage or comes back
// holds up no other: each has its own link and its own state, up or down.

#include "cli/logger_list.h"
#include "core/statistics.h"
#include "link/session.h"
#include "monitor/metrics_text.h"
#include "monitor/monitor_config.h"
#include "monitor/monitor_listener.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {
struct SyncResult;
namespace archive {
class Archive;
}
} // namespace quillon

namespace quillon::monitor {

// Tests shorten these; the defaults are the service's.
struct MonitorTiming {
  std::chrono::milliseconds poll{std::chrono::seconds(10)};
  std::chrono::milliseconds syncEvery{std::chrono::minutes(15)};
  std::size_t syncsAtOnce = 16;
  // How often a sync waiting for a logger's poll to end looks again.
  std::chrono::milliseconds busyRecheck{50};
  // Each link's waits (the reply wait, connect time-out), and the log flows' pauses for the
  // logger (nothing: the flows' own).
  Timing link{};
  std::optional<std::chrono::milliseconds> logReadPause;
  std::optional<std::chrono::milliseconds> logStopPause;
};

struct MonitorSettings {
  std::vector<cli::ListedLogger> loggers;
  bool loopback = false;  // the loopback interface counts as the logger network
  std::string lockFolder; // where the per-logger sync locks are taken
  MonitorTiming timing;
};

// Keeps a sync in the audit trail; a message when that failed.
using SyncRecorder =
    std::function<std::optional<std::string>(const std::string& mac, const SyncResult& result)>;

class Monitor {
public:
  // log receives one line per change worth telling (a logger down or up again, a sync's end).
  Monitor(MonitorSettings settings, archive::Archive& archive, MonitorListener& listener,
          SyncRecorder recordSync, std::function<void(const std::string&)> log);
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // The service: a sync round at once and then every sync period, a poll round every poll
  // period, until Stop; then it waits for the work under way to end.
  QCoro::Task<> Run();
  // No new work starts; a running sync ends after the block it reads (stored whole or not at
  // all), starting again a logger it stopped. Run then ends.
  void Stop();

  // One poll of every logger not busy, awaited to its end (Run does not wait for a slow one).
  QCoro::Task<> PollRound();
  // One sync of every logger, at most syncsAtOnce at once.
  QCoro::Task<> SyncRound();

  SiteMetrics Metrics() const;
  const MonitorSettings& Settings() const { return settings_; }
  // The most syncs that ran at once so far.
  std::size_t MostSyncsAtOnce() const { return mostSyncsAtOnce_; }

private:
  struct Watched;

  // Starts a poll of every logger whose link is free, letting go of polls that ended.
  QCoro::Task<> StartPolls();
  QCoro::Task<> PollOne(Watched& logger);
  QCoro::Task<> SyncWorker(std::size_t& next);
  QCoro::Task<> SyncOne(Watched& logger);
  // Reads the logger's clock with a live reading and compares it with the PC's.
  QCoro::Task<std::optional<double>> ReadClockOffset(Watched& logger);
  QCoro::Task<> Pause(std::chrono::milliseconds duration);
  // Keeps who the logger said it is, telling the listener of a change, and tells the logger's
  // output rules as its Get-device reply gave them.
  void Identify(Watched& logger, const std::string& mac, const std::string& location);
  void SetAnswering(Watched& logger, bool answering, std::int64_t now, const std::string& why);
  std::string NameOf(const Watched& logger) const;

  MonitorSettings settings_;
  archive::Archive& archive_;
  MonitorListener& listener_;
  SyncRecorder recordSync_;
  std::function<void(const std::string&)> log_;
  std::vector<std::unique_ptr<Watched>> loggers_;
  bool stopping_ = false;
  bool syncing_ = false;
  std::size_t syncsNow_ = 0;
  std::size_t mostSyncsAtOnce_ = 0;
  std::optional<std::int64_t> lastCycle_;
  QTimer wake_; // Run's pause between rounds; Stop ends it early
};

} // namespace quillon::monitor
