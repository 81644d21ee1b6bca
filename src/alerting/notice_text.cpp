/*
 * Turns an AlarmNotice into text for people and for machines: a multi-line description, a flat
 * JSON object of every field, and the Alertmanager alerts array whose labels and annotations leave
 * out empty values. Times go through Rfc3339Utc and numbers through NumberText, so infinities and
 * NaN become JSON null. Free text is flattened by OneLine before it enters the description.
 * AlertmanagerAlertsJson reuses NoticeDescription as each alert's description annotation.
 */
#include "alerting/notice_text.h"

#include "core/json_string.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace quillon::alerting {

namespace {

// Writes the shortest text of the double that reads back as the same value. Non-finite values have
// no JSON number form, so they become null, and so does a failed conversion.
std::string NumberText(double value) {
  if (!std::isfinite(value))
    return "null";
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} ? std::string(text.data(), end) : std::string("null");
}

std::string StateOf(const AlarmNotice& notice) {
  // A notice with an end time is resolved and one without is still firing; the description and the
  // JSON both use this word.
  return notice.ended ? "resolved" : "firing";
}

// {"a":"x","b":"y"} of the pairs whose value is not empty.
std::string NonEmptyObject(std::initializer_list<std::pair<const char*, const std::string*>> pairs) {
  std::string out = "{";
  for (const auto& [key, value] : pairs) {
    if (value->empty())
      continue;
    // A size above 1 means a pair already follows the opening brace, so a comma goes before every
    // pair but the first; when every value is empty the result is "{}".
    if (out.size() > 1)
      out += ',';
    out += JsonQuoted(key) + ":" + JsonQuoted(*value);
  }
  return out + "}";
}

} // namespace

// Floors the instant to its day, so negative seconds fall on the day before, and keeps the rest as
// the time of day. For example 86399 gives 1970-01-01T23:59:59Z and -1 gives 1969-12-31T23:59:59Z.
std::string Rfc3339Utc(std::int64_t unixSeconds) {
  using namespace std::chrono;
  const sys_seconds at{seconds{unixSeconds}};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{at - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

// Each control byte (below 0x20, and DEL) becomes a space, so a newline inside a field cannot
// start a line of its own in the description. Bytes above 0x7F are kept, which leaves UTF-8
// sequences whole.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = ' ';
  return out;
}

// The first line reads "name (severity), state" and each later line reads "Key: value". Location,
// series, end, extreme and alarm id appear only when present, and an alarm id of 0 counts as
// absent.
std::string NoticeDescription(const AlarmNotice& notice) {
  std::string text = OneLine(notice.alertname) + " (" + OneLine(notice.severity) + "), " +
                     StateOf(notice) + "\n";
  text += "Logger: " + OneLine(notice.logger) + "\n";
  if (!notice.location.empty())
    text += "Location: " + OneLine(notice.location) + "\n";
  if (!notice.series.empty())
    text += "Series: " + OneLine(notice.series) + "\n";
  text += "Started: " + Rfc3339Utc(notice.started) + "\n";
  if (notice.ended)
    text += "Ended: " + Rfc3339Utc(*notice.ended) + "\n";
  if (notice.extreme)
    text += "Extreme: " + NumberText(*notice.extreme) + "\n";
  if (notice.retrospective)
    text += "Found in records read back after an outage (retrospective)\n";
  if (notice.alarm_id != 0)
    text += "Alarm id: " + std::to_string(notice.alarm_id) + "\n";
  return text;
}

// Every key is always written, in a fixed order, and an absent end or extreme becomes null rather
// than being left out. Start and end each appear twice, as Unix seconds and as RFC 3339 text.
std::string NoticeJson(const AlarmNotice& notice) {
  const auto text = [](const char* key, const std::string& value) {
    return JsonQuoted(key) + ":" + JsonQuoted(value) + ",";
  };
  std::string out = "{\"alarm_id\":" + std::to_string(notice.alarm_id) + ",";
  out += text("state", StateOf(notice));
  out += text("alertname", notice.alertname);
  out += text("logger", notice.logger);
  out += text("location", notice.location);
  out += text("series", notice.series);
  out += text("severity", notice.severity);
  out += text("summary", notice.summary);
  out += "\"started\":" + std::to_string(notice.started) + ",";
  out += text("started_at", Rfc3339Utc(notice.started));
  out += "\"ended\":" + (notice.ended ? std::to_string(*notice.ended) : "null") + ",";
  out += "\"ended_at\":" + (notice.ended ? JsonQuoted(Rfc3339Utc(*notice.ended)) : "null") + ",";
  out += std::string("\"retrospective\":") + (notice.retrospective ? "true" : "false") + ",";
  out += "\"extreme\":" + (notice.extreme ? NumberText(*notice.extreme) : "null") + "}";
  return out;
}

std::string AlertmanagerAlertsJson(std::span<const AlarmNotice> notices) {
  std::string out = "[";
  for (const AlarmNotice& n : notices) {
    if (out.size() > 1)
      out += ',';
    // The description is kept in a named string because NonEmptyObject takes pointers to its
    // values and these must outlive the call.
    const std::string description = NoticeDescription(n);
    out += "{\"labels\":" +
           NonEmptyObject({{"alertname", &n.alertname},
                           {"logger", &n.logger},
                           {"location", &n.location},
                           {"series", &n.series},
                           {"severity", &n.severity}}) +
           ",\"annotations\":" +
           NonEmptyObject({{"summary", &n.summary}, {"description", &description}}) +
           ",\"startsAt\":" + JsonQuoted(Rfc3339Utc(n.started));
    if (n.ended) // never before the start, which Alertmanager refuses
      out += ",\"endsAt\":" + JsonQuoted(Rfc3339Utc(std::max(*n.ended, n.started)));
    out += "}";
  }
  return out + "]";
}

} // namespace quillon::alerting
