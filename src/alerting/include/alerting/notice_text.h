#pragma once
// The texts a notice is delivered as, without Qt and without the process locale: the JSON of the
// command hook, the alerts Alertmanager's API takes, and the pieces of an e-mail.

#include "alerting/alarm_notice.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillon::alerting {

// "2026-10-25T01:30:00Z"
std::string Rfc3339Utc(std::int64_t unixSeconds);

// The notice as one JSON object: every field, times as Unix seconds and as RFC 3339, its state
// ("firing" or "resolved"); absent values as null.
std::string NoticeJson(const AlarmNotice& notice);

// A JSON array of alerts for POST /api/v2/alerts: labels that identify (empty ones left out),
// annotations that explain, startsAt, and endsAt once resolved.
std::string AlertmanagerAlertsJson(std::span<const AlarmNotice> notices);

// Several lines about the notice for people: what, where, since when, its extreme.
std::string NoticeDescription(const AlarmNotice& notice);

// text on one line: control characters (CR and LF among them) become spaces.
std::string OneLine(std::string_view text);

} // namespace quillon::alerting
