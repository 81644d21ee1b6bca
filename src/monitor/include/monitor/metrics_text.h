#pragma once
// The monitor's state in the Prometheus text exposition format (version 0.0.4), for /metrics.
// Values are in base units; each logger is labelled with its MAC and its location only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::monitor {

struct LoggerMetrics {
  std::string mac;      // "02:51:4E:22:00:01"; empty for a logger that never answered
  std::string location; // as the logger reports it (UTF-8), else its name in the list
  bool up = false;
  std::optional<double> temperatureCelsius;
  std::optional<double> humidityRatio; // 0..1
  std::optional<double> dewPointCelsius;
  std::optional<double> illuminanceLux;
  std::optional<std::int64_t> lastReading; // Unix seconds
  std::optional<std::int64_t> lastSync;
  std::optional<double> clockOffsetSeconds; // positive: the logger is ahead of the PC
  std::optional<double> logMemoryUsedRatio; // 0..1
};

struct SiteMetrics {
  std::vector<LoggerMetrics> loggers;
  std::optional<std::int64_t> lastCycle; // the monitor's last poll round, Unix seconds
  std::size_t alarmsWarning = 0;
  std::size_t alarmsAlarm = 0;
};

std::string MetricsText(const SiteMetrics& site);

// A label value with '\', '"' and line feeds escaped.
std::string EscapeLabelValue(const std::string& value);

} // namespace quillon::monitor
