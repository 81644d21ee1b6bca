/*
 * Watches a list of loggers: Run polls each for live readings every poll interval and, on its own
 * schedule, syncs their log memory into the archive, reporting to a MonitorListener and the log
 * callback. A logger's link serves one task at a time, and its busy flag keeps a poll and a sync
 * apart. Polls are started without being awaited, and a sync round runs beside them with a bounded
 * number of workers. Stop sets the flag every loop checks, cancels running syncs and cuts a pause
 * short; Run then waits for the work under way. Metrics snapshots each logger's state.
 */
#include "monitor/monitor.h"

#include "archive/archive.h"
#include "core/text.h"
#include "link/running_link.h"
#include "logs/log_chart_controller.h"
#include "logs/log_sync.h"
#include "logs/logger_lock.h"
#include "logs/sync_plan.h"
#include "platform/event_wait.h"
#include "platform/no_dialogs.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace quillon::monitor {

namespace {

// Wall-clock seconds for every timestamp the monitor reports; the schedule itself uses the steady
// clock.
std::int64_t NowUnix() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// The logger's clock (BCD, local time without a zone) as seconds of that local time, counted
// as if it were UTC; nothing for digits that are no date.
std::optional<std::int64_t> DeviceClockSeconds(const DeviceClockBcd& bcd) {
  // Six BCD bytes read as year after 2000, month, day, hour, minute and second; each nibble must
  // be a decimal digit, so 0x59 gives 59 and 0x5A gives nothing.
  int v[6];
  for (std::size_t i = 0; i < 6; ++i) {
    const int high = bcd[i] >> 4;
    const int low = bcd[i] & 0x0F;
    if (high > 9 || low > 9)
      return std::nullopt;
    v[i] = high * 10 + low;
  }
  using namespace std::chrono;
  const year_month_day date{year{2000 + v[0]}, month{static_cast<unsigned>(v[1])},
                            day{static_cast<unsigned>(v[2])}};
  // date.ok() rejects month 0 or 13 and days a month lacks, such as day 31 in month 4.
  if (!date.ok() || v[3] > 23 || v[4] > 59 || v[5] > 59)
    return std::nullopt;
  // Days since the epoch in seconds plus the time of day; no zone is applied, so the result only
  // compares with another local time.
  return sys_days{date}.time_since_epoch() / seconds(1) + v[3] * 3600 + v[4] * 60 + v[5];
}

// Divisor for the log memory share: 32 blocks in the record table give 0.25.
constexpr double kLogBlocks = 128.0;

} // namespace

// One listed logger's link and all the monitor knows of it; each is held through a unique_ptr, so
// its address stays put while coroutines hold references to it.
struct Monitor::Watched {
  Watched(cli::ListedLogger listedLogger, bool loopback, const MonitorTiming& timing)
      : listed(std::move(listedLogger)), running(loopback) {
    running.Direct(listed.port, listed.address); // the list holds only valid addresses
    running.timing = timing.link;
  }

  cli::ListedLogger listed;
  RunningLink running;
  NoDialogs dialogs;
  std::optional<QCoro::Task<>> poll; // the latest poll, let go once it ended
  bool busy = false;                 // a poll or a sync uses the link
  LogSync* sync = nullptr;           // the sync running, for Stop
  std::string mac;                   // as its Get-device told
  std::string location;
  std::optional<bool> up; // nothing before the first poll ended
  std::optional<LiveReadings> readings;
  std::optional<std::int64_t> lastReading;
  std::optional<std::int64_t> lastSync;
  std::optional<double> clockOffset;
  std::optional<double> memoryUsed;
};

Monitor::Monitor(MonitorSettings settings, archive::Archive& archive, MonitorListener& listener,
                 SyncRecorder recordSync, std::function<void(const std::string&)> log)
    : settings_(std::move(settings)), archive_(archive), listener_(listener),
      recordSync_(std::move(recordSync)), log_(std::move(log)) {
  // One Watched per listed logger, in list order, which is also the order polls and syncs take.
  for (const cli::ListedLogger& listed : settings_.loggers)
    loggers_.push_back(std::make_unique<Watched>(listed, settings_.loopback, settings_.timing));
  // Single-shot: each Pause arms it once, and Stop can rearm it to fire at once.
  wake_.setSingleShot(true);
}

Monitor::~Monitor() = default;

std::string Monitor::NameOf(const Watched& logger) const {
  return logger.listed.name + " " + logger.listed.address + ":" +
         std::to_string(logger.listed.port);
}

void Monitor::Stop() {
  stopping_ = true;
  // Only syncs running now are cancelled; a sync that begins later is cancelled by SyncOne itself
  // when it sees stopping_.
  for (const auto& logger : loggers_)
    if (logger->sync != nullptr)
      logger->sync->Cancel();
  // Restarting at zero ends the current Pause on a coming event-loop turn; an idle timer is left
  // alone, and any later Pause returns at once.
  if (wake_.isActive())
    wake_.start(0);
}

QCoro::Task<> Monitor::Pause(std::chrono::milliseconds duration) {
  // After Stop no wait is started, so the loop in Run ends without delay.
  if (stopping_)
    co_return;
  // A round that took longer than the poll interval gives a negative duration, clamped to zero.
  wake_.start(std::max(duration, std::chrono::milliseconds::zero()));
  co_await wake_;
}

QCoro::Task<> Monitor::Run() {
  // Set to now, so the first sync round starts with the first poll round.
  auto nextSync = std::chrono::steady_clock::now();
  std::optional<QCoro::Task<>> syncRound;
  while (!stopping_) {
    const auto roundStart = std::chrono::steady_clock::now();
    // A new round begins only when the previous one has ended and the interval has passed; a round
    // longer than the interval pushes the next one to the first poll round after it ends.
    if (!syncing_ && roundStart >= nextSync) {
      if (syncRound)
        co_await *syncRound; // ended already: let it go
      // Started without being awaited, so polls go on while it runs; nextSync counts from this
      // start, not from its end.
      syncRound.emplace(SyncRound());
      nextSync = roundStart + settings_.timing.syncEvery;
    }
    co_await StartPolls();
    const auto spent = std::chrono::steady_clock::now() - roundStart;
    // The wait tops the round up to the poll interval: with a 10 s interval, a round that spent 3
    // s pauses 7 s.
    co_await Pause(settings_.timing.poll -
                   std::chrono::duration_cast<std::chrono::milliseconds>(spent));
  }
  // Work under way ends by itself (a sync at its next block): wait for it.
  if (syncRound)
    co_await *syncRound;
  // Each logger's latest poll is awaited, so none is left running when Run returns.
  for (const auto& logger : loggers_)
    if (logger->poll)
      co_await *logger->poll;
}

QCoro::Task<> Monitor::StartPolls() {
  // Counted as each logger stands when the loop reaches it, before its new poll is started.
  std::size_t up = 0;
  for (const auto& logger : loggers_) {
    if (logger->up.value_or(false))
      ++up;
    // A logger still in a poll or a sync is skipped this round rather than queued.
    if (logger->busy || stopping_)
      continue;
    if (logger->poll)
      co_await *logger->poll; // ended: its logger is no longer busy
    logger->poll.emplace(PollOne(*logger));
  }
  // Recorded even when every logger was skipped, so the heartbeat shows that the loop goes on.
  lastCycle_ = NowUnix();
  listener_.OnCycle(*lastCycle_, up, loggers_.size());
}

// Starts one round of polls and waits for all of them, unlike Run, which leaves them running.
QCoro::Task<> Monitor::PollRound() {
  co_await StartPolls();
  for (const auto& logger : loggers_)
    if (logger->poll)
      co_await *logger->poll;
}

void Monitor::SetAnswering(Watched& logger, bool answering, std::int64_t now,
                           const std::string& why) {
  // Only changes are reported; the first result, from nothing to a value, always counts as one.
  if (logger.up == answering)
    return;
  const bool first = !logger.up.has_value();
  logger.up = answering;
  // When it stops, the time given is that of its last reading, or now if it never gave one.
  const std::int64_t since = answering ? now : logger.lastReading.value_or(now);
  // A logger not identified yet has no MAC, so the listener hears nothing of it and only the log
  // line is written.
  if (!logger.mac.empty())
    listener_.OnAnswering(logger.mac, answering, since);
  // A stop without a reason is logged only when it is the logger's first state.
  if (answering)
    log_(NameOf(logger) + ": answering" + (logger.mac.empty() ? "" : " (" + logger.mac + ")"));
  else if (first || !why.empty())
    log_(NameOf(logger) + ": NOT answering: " + why);
}

void Monitor::Identify(Watched& logger, const std::string& mac, const std::string& location) {
  // OnIdentified fires only when MAC or location changed, so a steady logger is announced once.
  if (logger.mac != mac || logger.location != location) {
    logger.mac = mac;
    logger.location = location;
    listener_.OnIdentified(logger.listed.name, mac, location);
  }
  Link& link = logger.running.link;
  // Output rules are passed on at every identification, as the Get-device reply just read them.
  listener_.OnOutputRules(mac, link.Records().rules,
                          link.Session().deviceType == kDeviceTypeWithLight);
}

QCoro::Task<> Monitor::PollOne(Watched& logger) {
  logger.busy = true;
  Link& link = logger.running.link;
  Outcome outcome;
  bool asked = true;
  // Get-device is asked for only while the link is not established or the MAC is unknown; an
  // identified, linked logger goes straight to live data.
  if (!link.Session().linked || logger.mac.empty()) {
    // A failed check means the PC is not on the logger's network; nothing is sent, and the poll
    // counts as not answering.
    if (!link.CheckHostLink()) {
      asked = false;
    } else {
      outcome = co_await link.RequestDevice();
      const archive::LoggerIdentity identity = LinkedLoggerIdentity(link);
      if (outcome.ok() && !identity.mac.empty())
        Identify(logger, identity.mac, identity.location.value_or(""));
    }
  }
  // Live data follows a Get-device that succeeded, or goes out directly for a known logger;
  // nothing is sent off the network.
  if (asked && (outcome.ok() || !logger.mac.empty()) && link.Session().linked) {
    outcome = co_await link.RequestLiveData();
  }
  const std::int64_t now = NowUnix();
  // A reply counts only when it was accepted and the MAC is known, so a logger whose Get-device
  // reply carried no MAC stays not answering.
  if (asked && outcome.kind == OutcomeKind::Accepted && !logger.mac.empty()) {
    const LiveReadings& r = link.Records().readings;
    logger.readings = r;
    logger.lastReading = now;
    SetAnswering(logger, true, now, {});
    listener_.OnReading(logger.mac, "temperature_c", now, r.temperatureC);
    listener_.OnReading(logger.mac, "humidity", now, r.humidity);
    listener_.OnReading(logger.mac, "dew_point", now, r.dewPoint);
    // Illuminance is reported only for the light-sensing device type.
    if (link.Session().deviceType == kDeviceTypeWithLight)
      listener_.OnReading(logger.mac, "lux", now, r.illuminance);
  } else {
    SetAnswering(logger, false, now,
                 asked ? outcome.Describe() : "the PC is not on the logger's network");
  }
  // Cleared at the end so that a sync waiting in SyncOne can take the link.
  logger.busy = false;
}

QCoro::Task<> Monitor::SyncRound() {
  // Keeps Run from starting another round while this one runs.
  syncing_ = true;
  std::size_t next = 0;
  std::vector<QCoro::Task<>> workers;
  // A setting of zero still gives one worker; with 16 at once and 40 loggers, 16 workers share the
  // 40.
  const std::size_t count = std::max<std::size_t>(settings_.timing.syncsAtOnce, 1);
  for (std::size_t i = 0; i < std::min(count, loggers_.size()); ++i)
    workers.push_back(SyncWorker(next));
  for (auto& worker : workers)
    co_await worker;
  syncing_ = false;
}

// Takes loggers off the shared index until the list ends or Stop is called.
QCoro::Task<> Monitor::SyncWorker(std::size_t& next) {
  while (!stopping_ && next < loggers_.size()) {
    Watched& logger = *loggers_[next++];
    co_await SyncOne(logger);
  }
}

QCoro::Task<std::optional<double>> Monitor::ReadClockOffset(Watched& logger) {
  Link& link = logger.running.link;
  // Cleared first, so a reply without a clock cannot leave an earlier clock in place.
  link.Records().readings.clock.reset();
  co_await NextEventLoopTurn();
  const Outcome live = co_await link.RequestLiveData();
  // Taken right after the reply arrives, for comparison with the logger's clock in that reply.
  const std::int64_t pcNow = NowUnix();
  const std::optional<DeviceClockBcd> clock = link.Records().readings.clock;
  if (!live.ok() || !clock)
    co_return std::nullopt;
  const std::optional<std::int64_t> deviceLocal = DeviceClockSeconds(*clock);
  if (!deviceLocal)
    co_return std::nullopt;
  // The logger keeps the local time of its site: compared with the PC's local time.
  const std::int64_t pcLocal = pcNow + archive::LocalUtcOffsetSeconds(pcNow);
  // Example: the logger shows 10:00:05 while the PC's local time is 10:00:00, giving +5, the
  // logger ahead.
  co_return static_cast<double>(*deviceLocal - pcLocal);
}

QCoro::Task<> Monitor::SyncOne(Watched& logger) {
  // The link is one logger's: a poll under way ends first.
  while (logger.busy && !stopping_)
    co_await logger.running.wait.Sleep(settings_.timing.busyRecheck);
  // Stop during the wait leaves without touching the logger or the counters.
  if (stopping_)
    co_return;
  logger.busy = true;
  // syncsNow_ counts the syncs holding a link; mostSyncsAtOnce_ keeps the highest count seen.
  ++syncsNow_;
  mostSyncsAtOnce_ = std::max(mostSyncsAtOnce_, syncsNow_);
  // Taken before the logger is asked, for OnSynced's syncStarted.
  const std::int64_t started = NowUnix();
  Link& link = logger.running.link;
  const bool onNetwork = link.CheckHostLink();
  Outcome device;
  co_await NextEventLoopTurn();
  if (onNetwork)
    device = co_await link.RequestDevice();
  const archive::LoggerIdentity identity = LinkedLoggerIdentity(link);
  // An empty MAC means the Get-device reply did not identify the logger; nothing is synced then.
  if (!onNetwork || !device.ok() || identity.mac.empty()) {
    log_(NameOf(logger) + ": not synced: " +
         (onNetwork ? device.Describe() : "the PC is not on the logger's network"));
  } else {
    Identify(logger, identity.mac, identity.location.value_or(""));
    // running == 1 is read as recording, any other value as not.
    listener_.OnLogging(logger.mac, link.Records().log.running == 1,
                        link.Records().log.intervalSeconds);
    const std::optional<double> offset = co_await ReadClockOffset(logger);
    // A clock that cannot be read keeps the previous offset for the metrics, while OnSynced below
    // gets nothing.
    if (offset)
      logger.clockOffset = offset;
    LoggerLock lock;
    // The returned text says why the lock could not be taken; empty means this sync holds it.
    if (std::string taken = lock.Take(settings_.lockFolder, logger.mac, &archive_);
        !taken.empty()) {
      log_(NameOf(logger) + ": not synced: " + taken);
    } else {
      // The log flows hold a whole log memory's image: made for the sync only, so that a site
      // of hundreds of loggers keeps no more of them than the syncs running at once.
      LogChartController controller(link, logger.running.logConfigSender, logger.dialogs);
      // The pause overrides replace the controller's waits only when set.
      if (settings_.timing.logReadPause)
        controller.waits.readSpi = *settings_.timing.logReadPause;
      if (settings_.timing.logStopPause)
        controller.waits.stopLogging = *settings_.timing.logStopPause;
      LogSync sync(link, controller, archive_);
      // Published for Stop while the sync runs, and reset before sync goes out of scope, so Stop
      // never reaches a destroyed sync.
      logger.sync = &sync;
      // Stop may have come after the last check but before the pointer was set; cancelling here
      // covers that gap.
      if (stopping_)
        sync.Cancel();
      // Refuse asks neither to stop nor to resume logging, StopResume asks both, and any other
      // mode stops logging without resuming it.
      const SyncResult result = co_await sync.RunAsync(
          {.stopLogging = logger.listed.logging != cli::LoggingWhileSyncing::Refuse,
           .resumeLogging = logger.listed.logging == cli::LoggingWhileSyncing::StopResume});
      logger.sync = nullptr;
      // Without a recorder nothing is recorded and nothing counts against the sync; a returned
      // text marks the sync failed.
      const std::optional<std::string> unrecorded =
          recordSync_ ? recordSync_(logger.mac, result) : std::nullopt;
      // Computed after every sync run, failed ones included.
      logger.memoryUsed =
          static_cast<double>(TableBlocks(controller.RecordTable()).size()) / kLogBlocks;
      std::string line = NameOf(logger) + ": synced: " + SummaryText(result.summary);
      // A failure, a cancellation or an unrecorded result replaces the summary line with one
      // listing each reason, ending with the summary in brackets.
      if (!result.ok() || result.cancelled || unrecorded) {
        line = NameOf(logger) + ": sync FAILED: ";
        for (const std::string& failure : result.failures)
          line += failure + "; ";
        if (result.logging == LoggingAfterSync::NotResumed)
          line += "the logger is NOT logging: " + result.loggingMessage + "; ";
        if (unrecorded)
          line += *unrecorded + "; ";
        line += "(" + SummaryText(result.summary) + ")";
      } else {
        // Only a full success moves lastSync and tells the listener.
        logger.lastSync = NowUnix();
        listener_.OnSynced(logger.mac, started, result.summary.recordsInserted, offset);
      }
      log_(line);
    }
  }
  // Reached on every path after busy was set, so the count and the flag are always restored.
  --syncsNow_;
  logger.busy = false;
}

// Copied from each logger's last known state; readings keep their last values while a logger is
// down, with its up gauge at 0.
SiteMetrics Monitor::Metrics() const {
  SiteMetrics site;
  site.lastCycle = lastCycle_;
  for (const auto& logger : loggers_) {
    LoggerMetrics m;
    // A logger that never answered has no MAC yet: it is shown down under its name in the list,
    // so that a dead logger is seen from the start.
    m.mac = logger->mac;
    m.location = logger->mac.empty() ? logger->listed.name : logger->location;
    m.up = logger->up.value_or(false);
    if (logger->readings) {
      m.temperatureCelsius = logger->readings->temperatureC;
      // Humidity arrives in %RH, so 45 becomes 0.45.
      m.humidityRatio = logger->readings->humidity / 100.0;
      m.dewPointCelsius = logger->readings->dewPoint;
      if (logger->running.link.Session().deviceType == kDeviceTypeWithLight)
        m.illuminanceLux = logger->readings->illuminance;
    }
    m.lastReading = logger->lastReading;
    m.lastSync = logger->lastSync;
    m.clockOffsetSeconds = logger->clockOffset;
    m.logMemoryUsedRatio = logger->memoryUsed;
    site.loggers.push_back(std::move(m));
  }
  return site;
}

} // namespace quillon::monitor
