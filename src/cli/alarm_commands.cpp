/*
 * Carries out alarm list and alarm ack on the archive. RunAlarmCommand sends ack to Acknowledge
 * and any other command to List. List opens the archive to read, fetches the alarms filtered by
 * the active-only and logger options, and prints a padded table or, with the JSON option, a JSON
 * array; Acknowledge opens it to store and prints one confirming line. Times print as UTC whole
 * seconds, stored texts are escaped before printing, and each failure goes to err with the failure
 * exit status.
 */
#include "alarm_commands.h"

#include "archive_commands.h"
#include "cli_commands.h"
#include "json_text.h"

#include "archive/archive.h"

#include <charconv>
#include <ostream>

namespace quillon::cli {

namespace {

using namespace quillon::archive;

// "2027-01-15T08:00:00Z"
std::string UtcSecondsText(std::int64_t unixSeconds) {
  // Whole seconds make the milliseconds ".000"; erasing four characters from five before the end
  // leaves the closing "Z", e.g. "08:00:00.000Z" becomes "08:00:00Z".
  std::string text = FormatUtcMilliseconds(unixSeconds * 1000);
  text.erase(text.size() - 5, 4); // ".000"
  return text;
}

std::string AlarmValueText(double value) {
  char buffer[32];
  // to_chars with no format gives the shortest text that reads back as the same double, e.g. 8.5
  // as "8.5".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, result.ptr};
}

std::string SeriesText(const StoredAlarm& alarm) {
  return alarm.series ? std::string(SeriesKey(*alarm.series)) : std::string("-");
}

// A space always follows, so a text at or over the width still stays apart from the next column; a
// longer text pushes later columns right.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width)
    text.append(width - text.size(), ' ');
  return text + ' ';
}

// One row of columns, then the rule and any comment on indented lines: stored texts are
// escaped, since the comment is what someone typed.
std::string AlarmLines(const StoredAlarm& a) {
  std::string ack = "no";
  if (a.acknowledgedBy)
    ack = EscapedText(*a.acknowledgedBy) + " " + UtcSecondsText(a.acknowledgedUtc.value_or(0));
  std::string extreme = "-";
  if (a.extreme)
    extreme =
        AlarmValueText(*a.extreme) + (a.extremeUtc ? " at " + UtcSecondsText(*a.extremeUtc) : "");
  // The column widths match the heading in List, and the kind is cut to its first 16 characters to
  // fit its column.
  std::string text = Padded(std::to_string(a.id), 5) + Padded(a.loggerMac, 17) +
                     Padded(std::string(AlarmLevelName(a.level)), 7) +
                     Padded(std::string(AlarmKindName(a), 0, 16), 16) + Padded(SeriesText(a), 13) +
                     Padded(UtcSecondsText(a.startedUtc), 20) +
                     Padded(a.endedUtc ? UtcSecondsText(*a.endedUtc) : "active", 20) +
                     Padded(a.retrospective ? "records" : "live", 7) + Padded(extreme, 29) + ack +
                     '\n';
  text += "      rule: " + EscapedText(a.rule) + '\n';
  if (a.comment)
    text += "      comment: " + EscapedText(*a.comment) + '\n';
  return text;
}

std::string OptionalTime(const std::optional<std::int64_t>& time) {
  // The time as a quoted JSON string, or a bare null when absent.
  return time ? JsonString(UtcSecondsText(*time)) : "null";
}

// Each alarm is a single JSON object; texts go through Text or OptionalText, while numbers, null
// and already-quoted values go through Raw unchanged.
std::string AlarmJson(const StoredAlarm& a) {
  return JsonFields()
      .Number("id", a.id)
      .Text("logger", a.loggerMac)
      .Text("kind", AlarmKindName(a))
      .Text("rule", a.rule)
      .Raw("series", a.series ? JsonString(SeriesKey(*a.series)) : "null")
      .Text("level", AlarmLevelName(a.level))
      .Text("severity", AlarmSeverity(a.level))
      .Text("started", UtcSecondsText(a.startedUtc))
      .Raw("ended", OptionalTime(a.endedUtc))
      .Raw("extreme", a.extreme ? AlarmValueText(*a.extreme) : "null")
      .Raw("extreme_time", OptionalTime(a.extreme ? a.extremeUtc : std::nullopt))
      .Bool("retrospective", a.retrospective)
      .OptionalText("acknowledged_by", a.acknowledgedBy)
      .Raw("acknowledged", OptionalTime(a.acknowledgedUtc))
      .OptionalText("comment", a.comment)
      .Close();
}

int Write(std::ostream& out, std::ostream& err, const std::string& text) {
  // The flush sits inside the check, so a failed write shows in the stream state here.
  if (!(out << text << std::flush))
    return TellFailure(err, "could not write to standard output");
  return kExitOk;
}

int List(const Arguments& a, std::ostream& out, std::ostream& err) {
  Result<Archive> archive = OpenArchiveOption(a.archive, Access::Read);
  if (!archive)
    return TellFailure(err, archive.error());
  Result<std::vector<StoredAlarm>> alarms = archive->Alarms({a.activeOnly, a.logger});
  if (!alarms)
    return TellFailure(err, alarms.error());
  std::string text;
  if (a.stats.json) {
    text = "[";
    for (const StoredAlarm& alarm : *alarms)
      text += (text.size() > 1 ? ",\n " : "") + AlarmJson(alarm);
    return Write(out, err, text + "]\n");
  }
  if (alarms->empty())
    return Write(out, err,
                 a.activeOnly || a.logger ? "No alarms match.\n"
                                          : "The archive holds no alarms.\n");
  text = Padded("ID", 5) + Padded("LOGGER", 17) + Padded("LEVEL", 7) + Padded("KIND", 16) +
         Padded("SERIES", 13) + Padded("STARTED (UTC)", 20) + Padded("ENDED (UTC)", 20) +
         Padded("SEEN", 7) + Padded("EXTREME", 29) + "ACKNOWLEDGED\n";
  for (const StoredAlarm& alarm : *alarms)
    text += AlarmLines(alarm);
  return Write(out, err, text);
}

int Acknowledge(const Arguments& a, std::ostream& out, std::ostream& err) {
  // Storing: an acknowledgement writes the alarm and the audit trail.
  Result<Archive> archive = OpenArchiveOption(a.archive, Access::Store);
  if (!archive)
    return TellFailure(err, archive.error());
  // The parser has already required a comment, so value_or("") does not replace a given one; the
  // actor is this program and its version.
  Result<StoredAlarm> alarm = archive->AcknowledgeAlarm(
      a.alarmId, ThisProcessActor("quillon-cli", QUILLON_VERSION), a.comment.value_or(""));
  if (!alarm)
    return TellFailure(err, alarm.error());
  return Write(out, err,
               "Alarm " + std::to_string(alarm->id) + " of " + alarm->loggerMac +
                   " acknowledged by " + EscapedText(alarm->acknowledgedBy.value_or("")) + " at " +
                   UtcSecondsText(alarm->acknowledgedUtc.value_or(0)) + ".\n");
}

} // namespace

int RunAlarmCommand(const Arguments& a, std::ostream& out, std::ostream& err) {
  return a.command == Command::AlarmAck ? Acknowledge(a, out, err) : List(a, out, err);
}

} // namespace quillon::cli
