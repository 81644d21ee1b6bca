/*
 * Watches identified loggers for alarms, keeps each alarm in the archive and tells it through the
 * notice sink. OnIdentified must come first, since the other entry points ignore an unknown MAC.
 * OnReading feeds live readings to one AlarmEvaluator per rule. OnSynced re-runs the rules over
 * stored records and reconciles the findings with kept alarms, so one excursion is not stored
 * twice. System alarms come from OnAnswering, OnCycle and OnSynced. active_ maps open alarm ids to
 * levels, and told_ holds when each unsettled alarm was last told, for repeats.
 */
#include "monitor/alarm_watch.h"

#include "archive/alarms.h"
#include "archive/archive.h"
#include "core/gaps.h"
#include "core/log_memory.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quillon::monitor {

namespace {

// How far before the records already looked at a pass starts, so that a delay or a window
// counts the samples just before the new ones as it would have live.
constexpr std::int64_t kContextSeconds = 24 * 3600;

// Adds the longest delay given in seconds, or the longest window, to the day of context. For
// example, a 600 second delay and a 3600 second window give 86400 + 3600 = 90000. Delays in other
// units are not counted.
std::int64_t ContextSeconds(std::span<const AlarmRule> rules) {
  std::int64_t longest = 0;
  for (const AlarmRule& rule : rules) {
    if (rule.delay.unit == AlarmDelay::Unit::Seconds)
      longest = std::max(longest, rule.delay.amount);
    longest = std::max(longest, rule.windowSeconds);
  }
  return kContextSeconds + longest;
}

// A reading of one series as the rule's series: the Fahrenheit rules watch the Celsius reading.
std::optional<double> ValueForRule(SeriesId rule, SeriesId read, double value) {
  // For example, a Celsius reading of 25 becomes 77 for a Fahrenheit rule. Any other mismatch
  // returns nothing, and the rule skips the reading.
  if (rule == read)
    return value;
  if (rule == SeriesId::TemperatureF && read == SeriesId::TemperatureC)
    return value * 9.0 / 5.0 + 32.0;
  return std::nullopt;
}

// std::to_chars without a format writes the shortest text that reads back as the same double.
std::string NumberText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, result.ptr};
}

// A system alarm shows its kind's name. A value alarm shows its series key, or "value" when it has
// no series. The rule text follows in parentheses, after the where text.
std::string SummaryOf(const archive::StoredAlarm& alarm, const std::string& where) {
  std::string what;
  if (alarm.system)
    what = std::string(SystemAlarmName(*alarm.system)) + " (" + alarm.rule + ")";
  else
    what = std::string(alarm.series ? SeriesKey(*alarm.series) : "value") + " out of limits (" +
           alarm.rule + ")";
  return where + ": " + what;
}

// An excursion of a rule as the archive keeps it.
archive::StoredAlarm ValueAlarm(const std::string& mac, const AlarmRule& rule,
                                const AlarmOccurrence& occurrence, bool retrospective) {
  // The id is left unset. It comes back from RaiseAlarm.
  archive::StoredAlarm alarm;
  alarm.loggerMac = mac;
  alarm.rule = AlarmRuleText(rule);
  alarm.series = rule.series;
  alarm.level = rule.level;
  alarm.startedUtc = occurrence.started;
  alarm.endedUtc = occurrence.ended;
  alarm.extreme = occurrence.extreme;
  alarm.extremeUtc = occurrence.extremeAt;
  alarm.retrospective = retrospective;
  return alarm;
}

} // namespace

AlarmWatch::AlarmWatch(AlarmWatchSettings settings, archive::Archive& archive,
                       alerting::NoticeSink& send, std::function<void(const std::string&)> log)
    : settings_(std::move(settings)), archive_(archive), send_(send), log_(std::move(log)) {}

// The text depends on the current settings and is matched against stored alarms in OnIdentified. A
// system alarm stored under other settings is therefore not taken up as the logger's system alarm.
// For example, a ratio of 0.8 reads "80 %".
std::string AlarmWatch::SystemRuleText(SystemAlarmKind kind) const {
  switch (kind) {
  case SystemAlarmKind::NotAnswering:
    return "not answering for " + std::to_string(settings_.system.notAnsweringSeconds) + " s";
  case SystemAlarmKind::ClockOff:
    return "clock off by more than " + std::to_string(settings_.system.clockOffSeconds) + " s";
  case SystemAlarmKind::RecordGap:
    return "gap longer than three logging intervals";
  case SystemAlarmKind::NoNewRecords:
    return "no new record for " + std::to_string(settings_.system.noNewRecordsIntervals) +
           " logging intervals while recording";
  case SystemAlarmKind::MemoryAboutToOverwrite:
    return "records not archived fill " +
           std::to_string(std::lround(settings_.system.memoryUnarchivedRatio * 100)) +
           " % of the log memory";
  }
  return std::string(SystemAlarmKindName(kind));
}

void AlarmWatch::OnIdentified(const std::string& name, const std::string& mac,
                              const std::string& location) {
  // A known logger whose name has not changed gets only its location refreshed. A new logger or a
  // new name rebuilds the rules and reloads the archive state below.
  const bool known = loggers_.count(mac) != 0;
  Watched& logger = loggers_[mac];
  logger.mac = mac;
  logger.location = location;
  if (known && logger.name == name)
    return;
  logger.name = name;
  SetRules(logger, RulesOfLogger(name, settings_.rules, settings_.limits, logger.outputRules));
  // Records stored before this watch began were looked at by whoever stored them: the first pass
  // starts after them. An alarm of the logger itself still open from an earlier run is ended
  // here when its cause is gone.
  if (auto summary = archive_.Logger(mac); summary)
    logger.checkedTo = summary->lastRecord;
  if (auto open = archive_.Alarms({.activeOnly = true, .loggerMac = mac}); open) {
    for (const archive::StoredAlarm& alarm : *open) {
      // Only system alarms whose rule text matches are tied to the logger, so that EndSystem can
      // close them. Every open alarm is counted in active_.
      if (alarm.system && SystemRuleText(*alarm.system) == alarm.rule)
        logger.systemAlarms[*alarm.system] = alarm.id;
      active_[alarm.id] = alarm.level;
    }
  } else {
    log_(name + " (" + mac + "): its open alarms could not be read: " + open.error());
  }
}

void AlarmWatch::SetRules(Watched& logger, std::vector<AlarmRule> rules) {
  // Unchanged rules with intact evaluators are kept. Otherwise every evaluator restarts, dropping
  // any counting in progress and its link to a raised alarm.
  if (rules == logger.rules && logger.live.size() == rules.size())
    return;
  logger.rules = std::move(rules);
  logger.live.clear();
  // Readings that stop for longer than a logger may be silent restart the counting: nothing is
  // known of the time in between.
  const AlarmEvaluatorSettings live{.gapSeconds = settings_.system.notAnsweringSeconds};
  for (const AlarmRule& rule : logger.rules)
    logger.live.push_back({AlarmEvaluator(rule, live), std::nullopt});
  // The rules go into the audit trail only when an actor is set. A failure there is logged and
  // does not stop the watch.
  if (!settings_.actor)
    return;
  std::string text;
  for (const AlarmRule& rule : logger.rules)
    text += AlarmRuleText(rule) + "\n";
  if (auto noted = archive_.NoteAlarmRules(*settings_.actor, logger.mac, text); !noted)
    log_(logger.name + " (" + logger.mac +
         "): its alarm rules are not in the audit trail: " + noted.error());
}

void AlarmWatch::OnOutputRules(const std::string& mac, const OutputRules& rules,
                               bool hasIlluminance) {
  // Output rules for a logger not yet identified are dropped.
  const auto found = loggers_.find(mac);
  if (found == loggers_.end())
    return;
  Watched& logger = found->second;
  logger.outputRules = AlarmRulesOfOutputRules(logger.name, rules, hasIlluminance);
  SetRules(logger,
           RulesOfLogger(logger.name, settings_.rules, settings_.limits, logger.outputRules));
}

void AlarmWatch::OnReading(const std::string& mac, std::string_view series,
                           std::int64_t unixSeconds, double value) {
  const auto found = loggers_.find(mac);
  const std::optional<SeriesId> read = SeriesOfKey(series);
  if (found == loggers_.end() || !read)
    return;
  Watched& logger = found->second;
  // now_ only moves forward and is the time told_ records for repeats.
  now_ = std::max(now_, unixSeconds);
  // A Celsius reading feeds both the Celsius and the Fahrenheit rules, converted for the latter.
  for (LiveRule& rule : logger.live) {
    const std::optional<double> ruleValue =
        ValueForRule(rule.evaluator.rule().series, *read, value);
    if (!ruleValue)
      continue;
    if (const std::optional<AlarmChange> change = rule.evaluator.Feed({unixSeconds, *ruleValue}))
      OnLiveChange(logger, rule, *change);
  }
}

void AlarmWatch::OnLiveChange(Watched& logger, LiveRule& rule, const AlarmChange& change) {
  const AlarmOccurrence& now = change.occurrence;
  const AlarmRule& ruleSet = rule.evaluator.rule();
  switch (change.kind) {
  case AlarmChangeKind::Raised: {
    // An alarm already kept for this excursion (found in the stored records, or raised before the
    // monitor was restarted) is taken up rather than doubled.
    const std::string text = AlarmRuleText(ruleSet);
    std::optional<archive::StoredAlarm> open;
    // This searches for kept alarms with the same rule text from this start onward, with no end
    // limit. The first one still open is taken up.
    if (auto kept = archive_.OverlappingAlarms(logger.mac, text, now.started, std::nullopt); kept) {
      for (const archive::StoredAlarm& alarm : *kept)
        if (!alarm.endedUtc) {
          open = alarm;
          break;
        }
    } else {
      log_(logger.name + " (" + logger.mac + "): kept alarms could not be read: " + kept.error());
    }
    if (open) {
      rule.alarmId = open->id;
      archive::AlarmProgress progress;
      // An earlier start moves the kept alarm back. It is told again only when that update
      // succeeds.
      if (now.started < open->startedUtc)
        progress.startedUtc = now.started;
      if (progress.startedUtc && Update(logger, open->id, progress))
        Tell(open->id);
      active_[open->id] = open->level;
      return;
    }
    rule.alarmId = Raise(logger, ValueAlarm(logger.mac, ruleSet, now, false));
    return;
  }
  // A new extreme is stored but not told.
  case AlarmChangeKind::ExtremeUpdated:
    if (rule.alarmId)
      Update(logger, *rule.alarmId, {.extreme = now.extreme, .extremeUtc = now.extremeAt});
    return;
  case AlarmChangeKind::Cleared:
    // The link is dropped even if the end could not be stored.
    if (rule.alarmId && now.ended && Update(logger, *rule.alarmId, {.endedUtc = now.ended})) {
      log_(logger.name + " (" + logger.mac + "): alarm " + std::to_string(*rule.alarmId) +
           " ended");
      Tell(*rule.alarmId);
    }
    rule.alarmId.reset();
    return;
  }
}

// When the archive fails, the notice still goes out without an id, and the caller gets nothing to
// link to.
std::optional<std::int64_t> AlarmWatch::Raise(const Watched& logger,
                                              const archive::StoredAlarm& alarm) {
  const archive::Result<std::int64_t> id = archive_.RaiseAlarm(alarm);
  if (!id) {
    log_(logger.name + " (" + logger.mac + "): an alarm (" + alarm.rule +
         ") could not be kept in the archive: " + id.error());
    // Told all the same: an alarm nobody hears of because the archive failed is worse.
    send_.Send(NoticeOf(alarm));
    return std::nullopt;
  }
  log_(logger.name + " (" + logger.mac + "): alarm " + std::to_string(*id) + " raised" +
       (alarm.retrospective ? " from the stored records" : "") + ": " + alarm.rule);
  // Only an open alarm counts in active_. A retrospective alarm that has already ended is told
  // once and is not counted.
  if (!alarm.endedUtc)
    active_[*id] = alarm.level;
  Tell(*id);
  return *id;
}

bool AlarmWatch::Update(const Watched& logger, std::int64_t id,
                        const archive::AlarmProgress& progress) {
  if (const archive::Result<archive::Done> done = archive_.UpdateAlarm(id, progress); !done) {
    log_(logger.name + " (" + logger.mac + "): alarm " + std::to_string(id) +
         " could not be updated in the archive: " + done.error());
    return false;
  }
  // An update that sets an end removes the alarm from active_.
  if (progress.endedUtc)
    active_.erase(id);
  return true;
}

// Where is the location if there is one, otherwise the logger's name, and the MAC for a logger not
// watched. A value alarm without a series is named as a Celsius one.
alerting::AlarmNotice AlarmWatch::NoticeOf(const archive::StoredAlarm& alarm) const {
  const auto logger = loggers_.find(alarm.loggerMac);
  std::string location;
  std::string where = alarm.loggerMac;
  if (logger != loggers_.end()) {
    location = logger->second.location;
    where = location.empty() ? logger->second.name : location;
  }
  alerting::AlarmNotice notice;
  notice.alarm_id = alarm.id;
  notice.alertname = alarm.system ? SystemAlarmName(*alarm.system)
                                  : ValueAlarmName(alarm.series.value_or(SeriesId::TemperatureC));
  notice.logger = alarm.loggerMac;
  notice.location = location;
  notice.series = alarm.series ? std::string(AlarmSeriesLabel(*alarm.series)) : "";
  notice.severity = AlarmSeverity(alarm.level);
  notice.summary = SummaryOf(alarm, where);
  if (alarm.extreme)
    notice.summary += ", extreme " + NumberText(*alarm.extreme);
  notice.started = alarm.startedUtc;
  notice.ended = alarm.endedUtc;
  notice.retrospective = alarm.retrospective;
  notice.extreme = alarm.extreme;
  return notice;
}

void AlarmWatch::Tell(std::int64_t id, bool repeat) {
  // Reading the alarm back means the notice carries the archive's state, including an
  // acknowledgement made elsewhere.
  const archive::Result<archive::StoredAlarm> kept = archive_.Alarm(id);
  if (!kept) {
    log_("alarm " + std::to_string(id) + " could not be read back to be told: " + kept.error());
    return;
  }
  const bool settled = kept->endedUtc || kept->acknowledgedBy;
  // A settled alarm is told on its first call but never on a repeat. Leaving told_ ends its
  // repeats.
  if (!(repeat && settled))
    send_.Send(NoticeOf(*kept));
  if (settled)
    told_.erase(id);
  else
    told_[id] = now_;
}

void AlarmWatch::OnAnswering(const std::string& mac, bool answering, std::int64_t since) {
  const auto found = loggers_.find(mac);
  if (found == loggers_.end())
    return;
  Watched& logger = found->second;
  // The first silent report sets the start. Later ones keep it, so the silence is timed from its
  // beginning.
  if (!answering) {
    if (!logger.silentSince)
      logger.silentSince = since;
    return;
  }
  logger.silentSince.reset();
  EndSystem(logger, SystemAlarmKind::NotAnswering, since);
}

void AlarmWatch::RaiseSystem(Watched& logger, SystemAlarmKind kind, std::int64_t started,
                             std::optional<double> value) {
  // Each kind is raised at most once per logger. If Raise fails, nothing is recorded here, and a
  // later call tries again.
  if (logger.systemAlarms.count(kind) != 0)
    return;
  archive::StoredAlarm alarm;
  alarm.loggerMac = logger.mac;
  alarm.rule = SystemRuleText(kind);
  alarm.system = kind;
  alarm.level = SystemAlarmLevel(kind);
  alarm.startedUtc = started;
  if (value) {
    alarm.extreme = value;
    alarm.extremeUtc = started;
  }
  if (const std::optional<std::int64_t> id = Raise(logger, alarm))
    logger.systemAlarms[kind] = *id;
}

void AlarmWatch::EndSystem(Watched& logger, SystemAlarmKind kind, std::int64_t ended) {
  const auto raised = logger.systemAlarms.find(kind);
  if (raised == logger.systemAlarms.end())
    return;
  const std::int64_t id = raised->second;
  // The entry is removed before the update, so a second call does nothing.
  logger.systemAlarms.erase(raised);
  if (Update(logger, id, {.endedUtc = ended})) {
    log_(logger.name + " (" + logger.mac + "): alarm " + std::to_string(id) + " ended");
    Tell(id);
  }
}

void AlarmWatch::OnCycle(std::int64_t unixSeconds, std::size_t, std::size_t) {
  now_ = std::max(now_, unixSeconds);
  for (auto& [mac, logger] : loggers_) {
    if (logger.silentSince && IsNotAnswering(*logger.silentSince, unixSeconds, settings_.system))
      RaiseSystem(logger, SystemAlarmKind::NotAnswering, *logger.silentSince, std::nullopt);
    // Everything recorded since the last sync that stored is on the logger only: once it fills
    // most of the memory, the logger is about to write over records nobody has.
    if (logger.recording && logger.intervalSeconds > 0 && logger.lastSynced) {
      // Elapsed time over the interval estimates the records made since the last sync. For
      // example, 36000 s at a 60 s interval gives 600 records, taken as a fraction of
      // kRecordsPerMemory.
      const double unarchived = static_cast<double>(unixSeconds - *logger.lastSynced) /
                                logger.intervalSeconds / static_cast<double>(kRecordsPerMemory);
      if (IsAboutToOverwrite(unarchived, settings_.system))
        RaiseSystem(logger, SystemAlarmKind::MemoryAboutToOverwrite, unixSeconds, unarchived);
    }
  }

  send_.Tick();
  // A repeat period of zero or less turns repeats off.
  if (settings_.repeatEvery.count() <= 0)
    return;
  // Due ids are collected first, because Tell erases from told_ while it runs.
  std::vector<std::int64_t> due;
  for (const auto& [id, at] : told_)
    if (unixSeconds - at >= settings_.repeatEvery.count())
      due.push_back(id);
  for (const std::int64_t id : due)
    Tell(id, true);
}

void AlarmWatch::OnSynced(const std::string& mac, std::int64_t syncStarted, std::size_t newRecords,
                          std::optional<double> clockOffsetSeconds) {
  const auto found = loggers_.find(mac);
  if (found == loggers_.end())
    return;
  Watched& logger = found->second;
  now_ = std::max(now_, syncStarted);
  // A sync counts as archiving what the logger held, so the memory clock restarts and any memory
  // alarm ends.
  logger.lastSynced = syncStarted;
  EndSystem(logger, SystemAlarmKind::MemoryAboutToOverwrite, syncStarted);
  if (clockOffsetSeconds) {
    // The offset is rounded to whole seconds before the test. When no offset is given, the clock
    // alarm keeps its state.
    if (IsClockOff(std::llround(*clockOffsetSeconds), settings_.system))
      RaiseSystem(logger, SystemAlarmKind::ClockOff, syncStarted, clockOffsetSeconds);
    else
      EndSystem(logger, SystemAlarmKind::ClockOff, syncStarted);
  }
  CheckNewRecords(logger, syncStarted, newRecords);
  // The stored records are read again only when this sync stored new ones.
  if (newRecords > 0)
    CheckStoredRecords(logger);
}

void AlarmWatch::OnLogging(const std::string& mac, bool recording, std::uint32_t intervalSeconds) {
  const auto found = loggers_.find(mac);
  if (found == loggers_.end())
    return;
  found->second.recording = recording;
  found->second.intervalSeconds = intervalSeconds;
}

void AlarmWatch::CheckNewRecords(Watched& logger, std::int64_t syncStarted,
                                 std::size_t newRecords) {
  // A logger stopped on purpose stores nothing new either: that is no fault.
  if (newRecords > 0 || !logger.recording) {
    if (newRecords > 0)
      logger.lastNewRecords = syncStarted;
    EndSystem(logger, SystemAlarmKind::NoNewRecords, syncStarted);
    return;
  }
  // The start of the last sync that stored records stands for the last record's time: at most
  // one sync period late, never early.
  if (!logger.lastNewRecords)
    logger.lastNewRecords = syncStarted;
  else if (HasNoNewRecords(true, *logger.lastNewRecords, logger.intervalSeconds, syncStarted,
                           settings_.system))
    RaiseSystem(logger, SystemAlarmKind::NoNewRecords, *logger.lastNewRecords, std::nullopt);
}

void AlarmWatch::CheckStoredRecords(Watched& logger) {
  archive::TimeRange range;
  // Before the first pass the whole history is read. After that, the read starts one context span
  // before checkedTo.
  if (logger.checkedTo)
    range.from = *logger.checkedTo - ContextSeconds(logger.rules);
  const archive::Result<RecordSeries> records = archive_.Records(logger.mac, range);
  if (!records) {
    log_(logger.name + " (" + logger.mac +
         "): the stored records could not be read for the alarm rules: " + records.error());
    return;
  }
  if (records->size() == 0)
    return;
  // Excursions that ended before the new records are the earlier passes' (or the context's).
  std::int64_t newFromUtc = std::numeric_limits<std::int64_t>::min();
  // newFromUtc becomes the latest UTC time of the records already checked. When the UTC column
  // does not match the records, it stays at the minimum and every occurrence is considered.
  if (logger.checkedTo && records->utc.size() == records->size())
    for (std::size_t i = 0; i < records->size(); ++i)
      if (records->time[i] <= *logger.checkedTo)
        newFromUtc = std::max(newFromUtc, records->utc[i]);
  for (const AlarmRule& rule : logger.rules) {
    const std::vector<AlarmSample> samples = AlarmSamplesOf(*records, rule.series, {});
    for (const AlarmOccurrence& found : RunAlarmRule(rule, samples))
      if (!found.ended || *found.ended > newFromUtc)
        Reconcile(logger, rule, found);
  }
  // Gaps of a history this watch never saw grow (the logger was away, moved, stopped) are not
  // news: only those that reach into records stored after a pass are told.
  if (logger.checkedTo)
    CheckGaps(logger, *records, range, newFromUtc);
  // checkedTo is in logger time, the same clock as records->time, not UTC.
  logger.checkedTo = *std::max_element(records->time.begin(), records->time.end());
}

void AlarmWatch::CheckGaps(const Watched& logger, const RecordSeries& records,
                           const archive::TimeRange& range, std::int64_t newFromUtc) {
  const archive::Result<std::vector<Gap>> gaps = archive_.Gaps(logger.mac, range);
  if (!gaps) {
    log_(logger.name + " (" + logger.mac + "): gaps could not be looked for: " + gaps.error());
    return;
  }
  // Gap ends are given in logger time and are mapped to UTC by a linear search of the records. A
  // time not found gives no UTC, and that gap is skipped.
  const auto utcOf = [&records](LoggerSeconds time) -> std::optional<std::int64_t> {
    for (std::size_t i = 0; i < records.size() && i < records.utc.size(); ++i)
      if (records.time[i] == time)
        return records.utc[i];
    return std::nullopt;
  };
  const std::string text = SystemRuleText(SystemAlarmKind::RecordGap);
  for (const Gap& gap : *gaps) {
    const std::optional<std::int64_t> started = utcOf(gap.start);
    const std::optional<std::int64_t> ended = utcOf(gap.end);
    if (gap.rangeEdge || !started || !ended || *ended <= newFromUtc)
      continue;
    const auto kept = archive_.OverlappingAlarms(logger.mac, text, *started, *ended);
    if (!kept) {
      log_(logger.name + " (" + logger.mac + "): kept alarms could not be read: " + kept.error());
      return;
    }
    // A kept gap alarm with the same start counts as the same gap.
    if (std::any_of(kept->begin(), kept->end(), [&](const archive::StoredAlarm& alarm) {
          return alarm.startedUtc == *started;
        }))
      continue; // found by an earlier pass
    archive::StoredAlarm alarm;
    alarm.loggerMac = logger.mac;
    alarm.rule = text;
    alarm.system = SystemAlarmKind::RecordGap;
    alarm.level = SystemAlarmLevel(SystemAlarmKind::RecordGap);
    alarm.startedUtc = *started;
    alarm.endedUtc = *ended;
    alarm.retrospective = true;
    // Each gap is stored already ended and retrospective, so it is told once and never enters
    // active_.
    Raise(logger, alarm);
  }
}

void AlarmWatch::Reconcile(Watched& logger, const AlarmRule& rule, const AlarmOccurrence& found) {
  const std::string text = AlarmRuleText(rule);
  const auto kept = archive_.OverlappingAlarms(logger.mac, text, found.started, found.ended);
  if (!kept) {
    log_(logger.name + " (" + logger.mac + "): kept alarms could not be read: " + kept.error());
    return;
  }
  if (kept->empty()) {
    Raise(logger, ValueAlarm(logger.mac, rule, found, true));
    return;
  }
  // The first overlapping kept alarm is merged with the found excursion. A missing extreme on the
  // kept alarm takes the found one.
  const archive::StoredAlarm& alarm = kept->front();
  const AlarmOccurrence keptOccurrence{alarm.startedUtc, alarm.endedUtc,
                                       alarm.extreme.value_or(found.extreme),
                                       alarm.extremeUtc.value_or(found.extremeAt)};
  AlarmOccurrence merged = MergedAlarm(rule, keptOccurrence, found);
  // An open alarm that no live reading holds (raised before a restart, or found open in the
  // records of an earlier pass) ends where the records show it ended.
  const bool heldLive = std::any_of(logger.live.begin(), logger.live.end(),
                                    [&](const LiveRule& live) { return live.alarmId == alarm.id; });
  if (!alarm.endedUtc && found.ended && !heldLive)
    merged.ended = found.ended;
  archive::AlarmProgress progress;
  if (merged.started < alarm.startedUtc)
    progress.startedUtc = merged.started;
  if (!alarm.extreme || merged.extreme != *alarm.extreme || merged.extremeAt != alarm.extremeUtc) {
    progress.extreme = merged.extreme;
    progress.extremeUtc = merged.extremeAt;
  }
  if (!alarm.endedUtc && merged.ended)
    progress.endedUtc = merged.ended;
  // With nothing changed the archive is not touched.
  if (!progress.startedUtc && !progress.extreme && !progress.endedUtc)
    return;
  // Only a moved start or a new end is told. A new extreme alone is stored silently.
  if (Update(logger, alarm.id, progress) && (progress.startedUtc || progress.endedUtc))
    Tell(alarm.id);
}

// Counts open alarms of one level from active_, which is filled by Raise and OnIdentified and
// emptied by ended updates.
std::size_t AlarmWatch::ActiveAlarms(AlarmLevel level) const {
  return static_cast<std::size_t>(
      std::count_if(active_.begin(), active_.end(),
                    [level](const auto& entry) { return entry.second == level; }));
}

} // namespace quillon::monitor
