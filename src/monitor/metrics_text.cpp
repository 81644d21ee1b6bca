/*
 * Renders a site's logger state in the Prometheus text format: one gauge family per quantity, one
 * sample per logger labelled by MAC and location, then the alarm counts and the monitor's last
 * poll round. A table of families maps each metric name to a getter that returns an optional
 * value. A logger without a value is skipped, and a family with no samples is left out along with
 * its HELP and TYPE lines. Numbers go through SampleValue and label values through
 * EscapeLabelValue.
 */
#include "monitor/metrics_text.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace quillon::monitor {

namespace {

// NaN and the infinities get the spellings the text format expects.
std::string SampleValue(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value > 0 ? "+Inf" : "-Inf";
  char text[40];
  // Whole numbers (times, counts) in full, never as 1.797e+09.
  if (std::abs(value) < 1e15 && value == std::trunc(value))
    return std::to_string(static_cast<long long>(value));
  // Other values take to_chars' shortest form that reads back as the same double, such as 21.5 or
  // 0.455; the 1e15 bound above keeps the cast to long long exact, and larger whole numbers land
  // here.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Each sample carries both labels, e.g. {logger="02:51:4E:22:00:01",location="cold room"}; a
// logger not identified yet has an empty logger label.
std::string LoggerLabels(const LoggerMetrics& logger) {
  return "{logger=\"" + EscapeLabelValue(logger.mac) + "\",location=\"" +
         EscapeLabelValue(logger.location) + "\"}";
}

// One metric: its name, its help text, and how to read it from a logger, with nothing meaning that
// logger gets no sample.
struct Family {
  const char* name;
  const char* help;
  std::function<std::optional<double>(const LoggerMetrics&)> value;
};

// Timestamps are kept as whole Unix seconds; this turns them into the families' double form and
// keeps nothing as nothing.
std::optional<double> AsDouble(const std::optional<std::int64_t>& seconds) {
  if (!seconds)
    return std::nullopt;
  return static_cast<double>(*seconds);
}

} // namespace

// Escapes the three characters the format treats specially inside quoted label values, so say "hi"
// becomes say \"hi\" and a backslash is doubled.
std::string EscapeLabelValue(const std::string& value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '"')
      escaped += "\\\"";
    else if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return escaped;
}

std::string MetricsText(const SiteMetrics& site) {
  // Families print in this order; up is the only one with a value for every logger, false before
  // that logger's first poll ended.
  const Family families[] = {
      {"quillon_logger_up", "Whether the logger answered its last poll (1) or not (0).",
       [](const LoggerMetrics& l) { return std::optional<double>(l.up ? 1.0 : 0.0); }},
      {"quillon_temperature_celsius", "Latest live temperature reading.",
       [](const LoggerMetrics& l) { return l.temperatureCelsius; }},
      {"quillon_relative_humidity_ratio", "Latest live relative humidity reading (0 to 1).",
       [](const LoggerMetrics& l) { return l.humidityRatio; }},
      {"quillon_dew_point_celsius", "Dew point of the latest live reading.",
       [](const LoggerMetrics& l) { return l.dewPointCelsius; }},
      {"quillon_illuminance_lux", "Latest live illuminance reading.",
       [](const LoggerMetrics& l) { return l.illuminanceLux; }},
      {"quillon_last_reading_timestamp_seconds", "When the latest live reading arrived.",
       [](const LoggerMetrics& l) { return AsDouble(l.lastReading); }},
      {"quillon_last_sync_timestamp_seconds", "When the log was last synced into the archive.",
       [](const LoggerMetrics& l) { return AsDouble(l.lastSync); }},
      {"quillon_clock_offset_seconds",
       "The logger's clock minus the PC's at the last sync (positive: the logger is ahead).",
       [](const LoggerMetrics& l) { return l.clockOffsetSeconds; }},
      {"quillon_log_memory_used_ratio", "Share of the log memory's blocks in use (0 to 1).",
       [](const LoggerMetrics& l) { return l.logMemoryUsedRatio; }},
  };
  std::string text;
  for (const Family& family : families) {
    // Samples are gathered first so that HELP and TYPE are written only when at least one logger
    // has a value.
    std::string samples;
    for (const LoggerMetrics& logger : site.loggers)
      if (const std::optional<double> value = family.value(logger))
        samples +=
            std::string(family.name) + LoggerLabels(logger) + ' ' + SampleValue(*value) + '\n';
    if (samples.empty())
      continue;
    text += std::string("# HELP ") + family.name + ' ' + family.help + '\n';
    text += std::string("# TYPE ") + family.name + " gauge\n";
    text += samples;
  }
  // Both severity samples are always written, zero included, so both series exist even when no
  // alarm is active.
  text += "# HELP quillon_alarms_active Alarms active now, by severity.\n"
          "# TYPE quillon_alarms_active gauge\n"
          "quillon_alarms_active{severity=\"warning\"} " +
          std::to_string(site.alarmsWarning) +
          "\n"
          "quillon_alarms_active{severity=\"critical\"} " +
          std::to_string(site.alarmsAlarm) + '\n';
  // Left out until the first poll round has ended.
  if (site.lastCycle)
    text += "# HELP quillon_monitor_last_cycle_timestamp_seconds When the monitor last ended a "
            "poll round.\n"
            "# TYPE quillon_monitor_last_cycle_timestamp_seconds gauge\n"
            "quillon_monitor_last_cycle_timestamp_seconds " +
            std::to_string(*site.lastCycle) + '\n';
  return text;
}

} // namespace quillon::monitor
