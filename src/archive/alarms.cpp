// The alarms table: raising, updating, matching, listing and acknowledging alarms, the
// acknowledgement and changes of alarm rules recorded in the audit trail in the same transaction.
#include "archive/alarms.h"

#include "archive/archive.h"
#include "archive/json_fields.h"

#include "audit_rows.h"
#include "backend.h"
#include "transaction_guard.h"

#include <charconv>
#include <chrono>

namespace quillon::archive {

namespace {

// Extreme values go through SQL as text cast to the column's type, so both engines store a
// number without a binding of their own for one.
constexpr const char* kAlarmColumns =
    "id, logger_mac, kind, rule, series, level, started_utc, ended_utc, "
    "CAST(extreme_value AS TEXT), extreme_utc, retrospective, acknowledged_by, acknowledged_utc, "
    "ack_comment";

// Writes the shortest text that reads back as the same double, for the statements to CAST to
// DOUBLE PRECISION.
std::string AlarmNumberText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, result.ptr};
}

// Accepts only text that parses as a number in full: "21.5" gives 21.5, but "21.5 " gives nullopt,
// which ReadAlarm keeps as no extreme.
std::optional<double> AlarmNumberOfText(const std::string& text) {
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<std::int64_t> OptionalInt(const SqlRow& row, int column) {
  if (row.IsNull(column))
    return std::nullopt;
  return row.Int(column);
}

// Column indexes follow kAlarmColumns, where column 8 is the extreme cast to text. An unknown
// level name reads as AlarmLevel::Alarm instead of failing the read.
StoredAlarm ReadAlarm(const SqlRow& row) {
  StoredAlarm alarm;
  alarm.id = row.Int(0);
  alarm.loggerMac = row.Text(1);
  alarm.system = SystemAlarmKindOfName(row.Text(2));
  alarm.rule = row.Text(3);
  alarm.series = SeriesOfKey(row.Text(4));
  alarm.level = AlarmLevelOfName(row.Text(5)).value_or(AlarmLevel::Alarm);
  alarm.startedUtc = row.Int(6);
  alarm.endedUtc = OptionalInt(row, 7);
  if (!row.IsNull(8))
    alarm.extreme = AlarmNumberOfText(row.Text(8));
  alarm.extremeUtc = OptionalInt(row, 9);
  alarm.retrospective = row.Int(10) != 0;
  alarm.acknowledgedBy = ReadOptionalText(row, 11);
  alarm.acknowledgedUtc = OptionalInt(row, 12);
  alarm.comment = ReadOptionalText(row, 13);
  return alarm;
}

// An absent value binds as SQL NULL (monostate).
SqlValue OptionalNumber(const std::optional<std::int64_t>& value) {
  if (!value)
    return std::monostate{};
  return *value;
}

Failure AlarmNotAMac(std::string_view mac) {
  return Failure{"\"" + std::string(mac) + "\" is not a MAC address"};
}

// Gives the alarm's state for the audit trail's before value. The end is written only when set,
// and acknowledgement fields are left out.
std::string AlarmJson(const StoredAlarm& alarm) {
  JsonFields fields;
  fields.Number("id", alarm.id)
      .Text("kind", AlarmKindName(alarm))
      .Text("rule", alarm.rule)
      .Text("level", AlarmLevelName(alarm.level))
      .Number("started", alarm.startedUtc);
  if (alarm.endedUtc)
    fields.Number("ended", *alarm.endedUtc);
  return fields.Bool("retrospective", alarm.retrospective).Close();
}

// True for empty text and for text of only spaces, tabs and line breaks; AcknowledgeAlarm uses it
// to refuse an acknowledgement without a real comment.
bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The statements, with the engine's placeholders.
struct AlarmStatements {
  explicit AlarmStatements(Engine engine) : audit(engine) {}
  // Indexes are 1-based, as every caller here passes them, and the placeholder text comes from the
  // engine's AuditStatements.
  std::string P(std::size_t index) const { return audit.Placeholder(index); }
  // The where text must be empty or begin with a space. Ordering by start and then by id keeps
  // alarms that began in the same second in a stable order.
  std::string Select(const std::string& where) const {
    return std::string("SELECT ") + kAlarmColumns + " FROM alarms" + where +
           " ORDER BY started_utc, id";
  }
  AuditStatements audit;
};

// The alarms of a WHERE clause (empty: all), by start.
Result<std::vector<StoredAlarm>> SelectAlarms(Backend& backend, const std::string& where,
                                              std::span<const SqlValue> values) {
  // Each row is decoded as it arrives; if the run fails, the partly filled list is dropped and
  // only the error comes back.
  const AlarmStatements sql(backend.engine());
  std::vector<StoredAlarm> alarms;
  Result<Done> done = backend.Run(sql.Select(where), values,
                                  [&](const SqlRow& row) { alarms.push_back(ReadAlarm(row)); });
  if (!done)
    return Failure{done.error()};
  return alarms;
}

// Begins a write transaction holding the audit trail's lock first, so that two changes at once
// (two acknowledgements of one alarm) run one after the other and the second sees the first.
Result<Done> BeginAuditedChange(Backend& backend) {
  // If taking the trail lock fails, the transaction just begun is rolled back so the caller is not
  // left holding one. An engine whose lock statement is empty returns as soon as the transaction
  // has begun.
  if (Result<Done> begun = backend.Begin(); !begun)
    return begun;
  const AuditStatements sql(backend.engine());
  if (sql.lockTrail.empty())
    return Done{};
  Result<Done> locked = backend.Run(sql.lockTrail, {}, [](const SqlRow&) {});
  if (!locked)
    backend.Rollback();
  return locked;
}

} // namespace

// An alarm with a system kind is named by that kind; every other alarm is a "value" alarm.
std::string_view AlarmKindName(const StoredAlarm& alarm) {
  return alarm.system ? SystemAlarmKindName(*alarm.system) : "value";
}

// Inserts one row and returns its id from RETURNING id; the acknowledgement columns are left
// unset.
Result<std::int64_t> Archive::RaiseAlarm(const StoredAlarm& alarm) {
  const std::optional<std::string> mac = NormalizeMac(alarm.loggerMac);
  if (!mac)
    return AlarmNotAMac(alarm.loggerMac);
  const AlarmStatements sql(backend_->engine());
  std::string insert = "INSERT INTO alarms (logger_mac, kind, rule, series, level, started_utc, "
                       "ended_utc, extreme_value, extreme_utc, retrospective) VALUES (";
  // Builds placeholders P(1) to P(10) in column order. Only the eighth, the extreme's text, is
  // wrapped in a CAST to DOUBLE PRECISION, matching extreme_value.
  for (std::size_t i = 1; i <= 10; ++i)
    insert +=
        (i > 1 ? ", " : "") + (i == 8 ? "CAST(" + sql.P(i) + " AS DOUBLE PRECISION)" : sql.P(i));
  insert += ") RETURNING id";
  // The extreme's text lives in a named string so the string_view bound eighth stays valid until
  // the statement has run.
  const std::string extreme = alarm.extreme ? AlarmNumberText(*alarm.extreme) : std::string();
  // A view of nothing would bind as NULL on SQLite; a system alarm has the empty series.
  const std::string_view series = alarm.series ? SeriesKey(*alarm.series) : std::string_view("");
  // extreme_utc is bound only when there is an extreme, so an alarm without one has both extreme
  // columns NULL.
  const std::vector<SqlValue> values = {
      std::string_view(*mac),
      AlarmKindName(alarm),
      std::string_view(alarm.rule),
      series,
      AlarmLevelName(alarm.level),
      alarm.startedUtc,
      OptionalNumber(alarm.endedUtc),
      alarm.extreme ? SqlValue(std::string_view(extreme)) : SqlValue(std::monostate{}),
      OptionalNumber(alarm.extreme ? alarm.extremeUtc : std::nullopt),
      std::int64_t{alarm.retrospective ? 1 : 0}};
  std::int64_t id = 0;
  Result<Done> done = backend_->Run(insert, values, [&](const SqlRow& row) { id = row.Int(0); });
  if (!done)
    return Failure{done.error()};
  return id;
}

// An id that matches no row gives a failure naming the id, which is separate from a failure of the
// query itself.
Result<StoredAlarm> Archive::Alarm(std::int64_t id) {
  const AlarmStatements sql(backend_->engine());
  std::optional<StoredAlarm> found;
  const std::vector<SqlValue> values = {id};
  Result<Done> done = backend_->Run(sql.Select(" WHERE id = " + sql.P(1)), values,
                                    [&](const SqlRow& row) { found = ReadAlarm(row); });
  if (!done)
    return Failure{done.error()};
  if (!found)
    return Failure{"there is no alarm " + std::to_string(id) + " in the archive"};
  return *found;
}

// The SET list holds only the fields present in progress; with none of them, nothing is read or
// written and the call succeeds.
Result<Done> Archive::UpdateAlarm(std::int64_t id, const AlarmProgress& progress) {
  const AlarmStatements sql(backend_->engine());
  std::vector<SqlValue> values;
  std::string sets;
  // '#' in an assignment stands for its value's placeholder, as often as it is named.
  const auto set = [&](std::string assignment, SqlValue value) {
    values.push_back(value);
    for (std::size_t at = assignment.find('#'); at != std::string::npos;
         at = assignment.find('#', at))
      assignment.replace(at, 1, sql.P(values.size()));
    sets += (sets.empty() ? "" : ", ") + assignment;
  };
  // As in RaiseAlarm, the extreme's text is kept in a named string that outlives the view bound to
  // it.
  const std::string extreme = progress.extreme ? AlarmNumberText(*progress.extreme) : std::string();
  // The start only ever moves earlier: with 1000 stored, a new 900 gives 900, while a new 1100
  // keeps 1000.
  if (progress.startedUtc)
    set("started_utc = CASE WHEN # < started_utc THEN # ELSE started_utc END",
        *progress.startedUtc);
  if (progress.extreme) {
    set("extreme_value = CAST(# AS DOUBLE PRECISION)", std::string_view(extreme));
    set("extreme_utc = #", OptionalNumber(progress.extremeUtc));
  }
  if (progress.endedUtc)
    set("ended_utc = #", *progress.endedUtc);
  if (sets.empty())
    return Done{};
  // Reading the alarm first turns an unknown id into the "no alarm" failure, which an UPDATE
  // matching no row would not report.
  if (Result<StoredAlarm> kept = Alarm(id); !kept)
    return Failure{kept.error()};
  // The id goes last, so its placeholder index is one past the SET values.
  values.push_back(id);
  return backend_->Run("UPDATE alarms SET " + sets + " WHERE id = " + sql.P(values.size()), values,
                       [](const SqlRow&) {});
}

// Returns the alarms of one logger and rule whose span meets startedUtc to endedUtc, bounds
// included. Such an alarm has not ended before the start and, when an end is given, has not begun
// after it; an alarm still open meets every range that follows its start.
Result<std::vector<StoredAlarm>> Archive::OverlappingAlarms(std::string_view mac,
                                                            std::string_view rule,
                                                            std::int64_t startedUtc,
                                                            std::optional<std::int64_t> endedUtc) {
  const std::optional<std::string> normal = NormalizeMac(mac);
  if (!normal)
    return AlarmNotAMac(mac);
  const AlarmStatements sql(backend_->engine());
  std::vector<SqlValue> values = {std::string_view(*normal), rule, startedUtc};
  std::string where = " WHERE logger_mac = " + sql.P(1) + " AND rule = " + sql.P(2) +
                      " AND (ended_utc IS NULL OR ended_utc >= " + sql.P(3) + ")";
  if (endedUtc) {
    values.push_back(*endedUtc);
    where += " AND started_utc <= " + sql.P(4);
  }
  return SelectAlarms(*backend_, where, values);
}

// With no logger and activeOnly off, the WHERE text stays empty and every alarm is returned.
Result<std::vector<StoredAlarm>> Archive::Alarms(const AlarmFilter& filter) {
  const AlarmStatements sql(backend_->engine());
  std::optional<std::string> mac;
  if (filter.loggerMac) {
    mac = NormalizeMac(*filter.loggerMac);
    if (!mac)
      return AlarmNotAMac(*filter.loggerMac);
  }
  std::vector<SqlValue> values;
  std::string where;
  if (mac) {
    values.push_back(std::string_view(*mac));
    where = " WHERE logger_mac = " + sql.P(1);
  }
  if (filter.activeOnly)
    where += std::string(where.empty() ? " WHERE" : " AND") + " ended_utc IS NULL";
  return SelectAlarms(*backend_, where, values);
}

// Reading, checking, updating and auditing all happen inside one audited transaction, which is
// committed only after the audit event has been appended.
Result<StoredAlarm> Archive::AcknowledgeAlarm(std::int64_t id, const AuditActor& actor,
                                              std::string_view comment) {
  if (IsBlank(comment))
    return Failure{"an acknowledgement needs a comment: say what was found and done"};
  if (Result<Done> begun = BeginAuditedChange(*backend_); !begun)
    return Failure{begun.error()};
  // The guard is created only once the begin has succeeded; every failure below returns before
  // guard.Commit().
  TransactionGuard guard(*backend_);
  const AlarmStatements sql(backend_->engine());
  Result<StoredAlarm> alarm = Alarm(id);
  if (!alarm)
    return alarm;
  // A second acknowledgement is refused, and the message names who gave the first and when. The
  // stored seconds are turned into milliseconds for the formatter, and a missing time formats as
  // 0.
  if (alarm->acknowledgedBy)
    return Failure{"alarm " + std::to_string(id) + " was already acknowledged by " +
                   *alarm->acknowledgedBy + " at " +
                   FormatUtcMilliseconds(alarm->acknowledgedUtc.value_or(0) * 1000) +
                   "; an acknowledgement stays as it was given"};
  // The current time in whole seconds since the Unix epoch, from the system clock.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const std::string text(comment);
  const std::vector<SqlValue> values = {std::string_view(actor.user), now, std::string_view(text),
                                        id};
  Result<Done> updated = backend_->Run(
      "UPDATE alarms SET acknowledged_by = " + sql.P(1) + ", acknowledged_utc = " + sql.P(2) +
          ", ack_comment = " + sql.P(3) + " WHERE id = " + sql.P(4),
      values, [](const SqlRow&) {});
  if (!updated)
    return Failure{updated.error()};
  AuditEvent event;
  event.actor = actor;
  event.entry.loggerMac = alarm->loggerMac;
  event.entry.action = kAlarmAcknowledgeAction;
  event.entry.before = AlarmJson(*alarm);
  // The before value is the alarm as it was read, the after value holds only who acknowledged and
  // when, and the comment goes in as the reason.
  event.entry.after =
      JsonFields().Text("acknowledged_by", actor.user).Number("acknowledged", now).Close();
  event.entry.reason = text;
  if (Result<AuditEvent> appended = AppendAuditEvent(*backend_, std::move(event)); !appended)
    return Failure{appended.error()};
  if (Result<Done> committed = guard.Commit(); !committed)
    return Failure{committed.error()};
  // The returned alarm is updated in memory to the committed values instead of being read again.
  alarm->acknowledgedBy = actor.user;
  alarm->acknowledgedUtc = now;
  alarm->comment = text;
  return alarm;
}

// Appends a rules text to the audit trail only when it differs from the last text recorded for the
// same logger, or for rows with no logger when mac is absent. Returns true when an event was
// appended and false when the text was unchanged.
Result<bool> Archive::NoteAlarmRules(const AuditActor& actor, std::optional<std::string_view> mac,
                                     const std::string& rulesText) {
  std::optional<std::string> normal;
  if (mac) {
    normal = NormalizeMac(*mac);
    if (!normal)
      return AlarmNotAMac(*mac);
  }
  if (Result<Done> begun = BeginAuditedChange(*backend_); !begun)
    return Failure{begun.error()};
  TransactionGuard guard(*backend_);
  const AlarmStatements sql(backend_->engine());
  std::vector<SqlValue> values = {std::string_view(kAlarmRulesAction)};
  // A missing mac matches rows where logger_mac IS NULL, since "= NULL" matches nothing in SQL.
  std::string where = " WHERE action = " + sql.P(1) + " AND logger_mac ";
  if (normal) {
    values.push_back(std::string_view(*normal));
    where += "= " + sql.P(2);
  } else {
    where += "IS NULL";
  }
  std::optional<std::string> last;
  // Ordering by sequence DESC with LIMIT 1 picks the latest such event. With none, last stays
  // nullopt and cannot equal rulesText, so the first text is always recorded.
  Result<Done> read = backend_->Run(
      "SELECT after_value FROM audit_events" + where + " ORDER BY sequence DESC LIMIT 1", values,
      [&](const SqlRow& row) { last = ReadOptionalText(row, 0); });
  if (!read)
    return Failure{read.error()};
  if (last == rulesText)
    return false;
  AuditEvent event;
  event.actor = actor;
  // Uses the same field order as AcknowledgeAlarm's entry: logger, action, previous text as
  // before, new text as after, and no reason.
  event.entry = {normal, kAlarmRulesAction, last, rulesText, std::nullopt};
  if (Result<AuditEvent> appended = AppendAuditEvent(*backend_, std::move(event)); !appended)
    return Failure{appended.error()};
  if (Result<Done> committed = guard.Commit(); !committed)
    return Failure{committed.error()};
  return true;
}

} // namespace quillon::archive
