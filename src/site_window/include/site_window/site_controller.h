#pragma once
// Keeps the site's picture fresh: every period it reads the archive on a worker thread (with a
// connection of its own, one read at a time, so the window's thread never waits on the database),
// keeps the latest snapshot, and tells which open alarms are new since the previous read.
// Acknowledgements are written on the caller's thread: one short transaction.

#include "site_window/site_model.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class SiteController : public QObject {
  Q_OBJECT
public:
  using Clock = std::function<std::int64_t()>; // Unix seconds

  static constexpr std::chrono::seconds kDefaultPeriod{10};

  // location: a SQLite file or a postgresql:// URI; opened by the first read.
  explicit SiteController(std::string location, archive::AuditActor actor,
                          std::chrono::milliseconds period = kDefaultPeriod, Clock clock = {});
  ~SiteController() override;

  const std::string& Location() const { return location_; }

  // Reads now and then every period; Stop ends the timer (a read under way still lands).
  void Start();
  void Stop();
  // One read; asked while one is under way, another follows it (the one under way may have
  // begun before what is to be seen was written).
  void Refresh();
  // A read was started and has not landed yet.
  bool Reading() const { return reading_; }

  // The latest read that succeeded; empty before the first.
  const SiteSnapshot& Site() const { return site_; }
  // Why the latest read failed; empty after one that succeeded.
  const std::string& Problem() const { return problem_; }
  // The alarms the latest read found newly raised.
  const std::vector<archive::StoredAlarm>& Raised() const { return raised_; }

  // Acknowledges an alarm as this program's user; nothing when done, else what to tell. A read
  // follows, so the window shows the acknowledgement.
  std::optional<std::string> Acknowledge(std::int64_t alarmId, std::string_view comment);

signals:
  // A read ended: Site() and Problem() hold what it found.
  void refreshed();
  // A read found open alarms not seen before (Raised()); never on the first read.
  void alarmsRaised();

private:
  struct Read {
    std::optional<SiteSnapshot> site;
    std::string problem;
  };
  struct Connection; // the worker's archive, kept between reads

  void Landed();

  std::string location_;
  archive::AuditActor actor_;
  Clock clock_;
  QTimer timer_;
  std::shared_ptr<Connection> connection_;
  QFutureWatcher<Read> watcher_;
  SiteSnapshot site_;
  std::string problem_;
  bool reading_ = false;
  bool again_ = false;
  NewAlarmWatch watch_;
  std::vector<archive::StoredAlarm> raised_;
};

} // namespace quillon
