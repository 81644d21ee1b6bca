#pragma once
// The alarms of a watched site. The rules run over every live reading the monitor hears and,
// after each sync, over the records that sync stored, so that an excursion that happened while
// nobody was reading (the PC or the network down, the monitor stopped) is raised with its true
// start and end, marked retrospective; the same excursion seen both ways is one alarm. A logger
// silent for longer than the set time, or whose clock is off the PC's, raises an alarm of its
// own. Every alarm is kept in the archive, every change is handed to the delivery, and an alarm
// nobody acknowledged is handed over again at the repeat interval.

#include "alerting/alarm_notice.h"
#include "alerting/notice_dispatch.h"
#include "archive/audit_trail.h"
#include "core/alarm_evaluator.h"
#include "core/alarm_rules.h"
#include "core/record_series.h"
#include "core/system_alarms.h"
#include "monitor/monitor_listener.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillon::archive {
class Archive;
struct AlarmProgress;
struct TimeRange;
struct StoredAlarm;
} // namespace quillon::archive

namespace quillon::monitor {

struct AlarmWatchSettings {
  std::vector<AlarmRule> rules;  // the config's rules (a logger's name, or * for all)
  std::vector<AlarmRule> limits; // --limit, for loggers that no rule names
  SystemAlarmSettings system;
  std::chrono::seconds repeatEvery{std::chrono::hours(1)}; // 0: tell each change once
  // Who changes of the rules are recorded as in the audit trail; nothing: not recorded.
  std::optional<archive::AuditActor> actor;
};

class AlarmWatch final : public MonitorListener {
public:
  // log receives one line for each alarm raised or ended and each failure to keep one.
  // Every change goes to `send`, which is also ticked at every round of the monitor.
  AlarmWatch(AlarmWatchSettings settings, archive::Archive& archive, alerting::NoticeSink& send,
             std::function<void(const std::string&)> log);

  void OnIdentified(const std::string& name, const std::string& mac,
                    const std::string& location) override;
  void OnReading(const std::string& mac, std::string_view series, std::int64_t unixSeconds,
                 double value) override;
  void OnOutputRules(const std::string& mac, const OutputRules& rules,
                     bool hasIlluminance) override;
  void OnLogging(const std::string& mac, bool recording, std::uint32_t intervalSeconds) override;
  void OnAnswering(const std::string& mac, bool answering, std::int64_t since) override;
  void OnSynced(const std::string& mac, std::int64_t syncStarted, std::size_t newRecords,
                std::optional<double> clockOffsetSeconds) override;
  void OnCycle(std::int64_t unixSeconds, std::size_t loggersUp, std::size_t loggers) override;

  // Alarms raised by this watch and not ended, of one level.
  std::size_t ActiveAlarms(AlarmLevel level) const;

private:
  struct LiveRule {
    AlarmEvaluator evaluator;
    std::optional<std::int64_t> alarmId; // the kept alarm its raised excursion is
  };
  struct Watched {
    std::string mac;
    std::string name;
    std::string location;
    std::vector<AlarmRule> rules;
    std::vector<AlarmRule> outputRules; // the logger's own, offered when nothing else watches it
    std::vector<LiveRule> live;
    std::optional<std::int64_t> silentSince;
    std::map<SystemAlarmKind, std::int64_t> systemAlarms; // raised and not ended: their ids
    bool recording = false;
    std::uint32_t intervalSeconds = 0;
    std::optional<std::int64_t> lastNewRecords; // the start of the last sync that stored some
    std::optional<std::int64_t> lastSynced;     // the start of the last sync that ended well
    // The stored records up to this logger time were looked at; nothing: none yet.
    std::optional<LoggerSeconds> checkedTo;
  };

  // The rules that now watch the logger; its live counting starts again when they changed, and
  // the change is recorded in the audit trail.
  void SetRules(Watched& logger, std::vector<AlarmRule> rules);
  void OnLiveChange(Watched& logger, LiveRule& rule, const AlarmChange& change);
  void CheckStoredRecords(Watched& logger);
  void CheckNewRecords(Watched& logger, std::int64_t syncStarted, std::size_t newRecords);
  // Each gap of the stored records that reaches into the new ones: a warning, found once.
  void CheckGaps(const Watched& logger, const RecordSeries& records,
                 const archive::TimeRange& range, std::int64_t newFromUtc);
  void Reconcile(Watched& logger, const AlarmRule& rule, const AlarmOccurrence& found);
  std::optional<std::int64_t> Raise(const Watched& logger, const archive::StoredAlarm& alarm);
  // Changes a kept alarm; false (and a line in the log) when that failed.
  bool Update(const Watched& logger, std::int64_t id, const archive::AlarmProgress& progress);
  void RaiseSystem(Watched& logger, SystemAlarmKind kind, std::int64_t started,
                   std::optional<double> value);
  void EndSystem(Watched& logger, SystemAlarmKind kind, std::int64_t ended);
  // Hands the alarm as kept to the delivery, and keeps it for the repeats while it is open and
  // not acknowledged. A repeat of an alarm acknowledged or ended since is dropped.
  void Tell(std::int64_t id, bool repeat = false);
  alerting::AlarmNotice NoticeOf(const archive::StoredAlarm& alarm) const;
  std::string SystemRuleText(SystemAlarmKind kind) const;

  AlarmWatchSettings settings_;
  archive::Archive& archive_;
  alerting::NoticeSink& send_;
  std::function<void(const std::string&)> log_;
  std::map<std::string, Watched> loggers_;    // by MAC
  std::map<std::int64_t, std::int64_t> told_; // open alarms: when they were last told
  std::map<std::int64_t, AlarmLevel> active_; // alarms not ended, for the metrics
  std::int64_t now_ = 0; // the latest time heard of (a reading, a sync, a cycle)
};

} // namespace quillon::monitor
