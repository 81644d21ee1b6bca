#include "site_window/site_controller.h"

#include <QtConcurrent/QtConcurrentRun>

#include <ctime>
#include <utility>

namespace quillon {

struct SiteController::Connection {
  std::optional<archive::Archive> archive;
};

namespace {

std::int64_t SystemUnixSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace

SiteController::SiteController(std::string location, archive::AuditActor actor,
                               std::chrono::milliseconds period, Clock clock)
    : location_(std::move(location)), actor_(std::move(actor)),
      clock_(clock ? std::move(clock) : Clock(SystemUnixSeconds)),
      connection_(std::make_shared<Connection>()) {
  timer_.setInterval(period);
  connect(&timer_, &QTimer::timeout, this, [this] { Refresh(); });
  connect(&watcher_, &QFutureWatcher<Read>::finished, this, [this] { Landed(); });
}

SiteController::~SiteController() {
  // The read under way owns what it uses; it ends on its own and nothing here waits for it.
  watcher_.disconnect(this);
}

void SiteController::Start() {
  timer_.start();
  Refresh();
}

void SiteController::Stop() {
  timer_.stop();
}

void SiteController::Refresh() {
  // Until it has landed, even when its thread is done: a new future would drop its result.
  if (reading_) {
    again_ = true;
    return;
  }
  reading_ = true;
  again_ = false;
  watcher_.setFuture(QtConcurrent::run(
      [connection = connection_, location = location_, now = clock_()]() -> Read {
        if (!connection->archive) {
          archive::Result<archive::Archive> opened =
              archive::Archive::Open(location, archive::Access::Read);
          if (!opened)
            return {std::nullopt, opened.error()};
          connection->archive.emplace(std::move(*opened));
        }
        archive::Result<SiteSnapshot> site = ReadSite(*connection->archive, now);
        if (!site) {
          connection->archive.reset(); // opened afresh next time (a server restarted)
          return {std::nullopt, site.error()};
        }
        return {std::move(*site), {}};
      }));
}

void SiteController::Landed() {
  Read read = watcher_.result();
  reading_ = false;
  if (again_) // the next read, once this watcher has told everyone of this one
    QTimer::singleShot(0, this, [this] { Refresh(); });
  if (!read.site) {
    problem_ = read.problem.empty() ? std::string("the archive could not be read") : read.problem;
    emit refreshed();
    return;
  }
  problem_.clear();
  site_ = std::move(*read.site);
  raised_ = watch_.NewlyRaised(site_.active);
  emit refreshed();
  if (!raised_.empty())
    emit alarmsRaised();
}

std::optional<std::string> SiteController::Acknowledge(std::int64_t alarmId,
                                                       std::string_view comment) {
  std::optional<std::string> problem = AcknowledgeAlarmAt(location_, alarmId, actor_, comment);
  if (!problem)
    Refresh();
  return problem;
}

} // namespace quillon

#include "site_window/moc_site_controller.cpp"
