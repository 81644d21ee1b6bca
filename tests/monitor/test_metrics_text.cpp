// /metrics in the Prometheus text format: byte for byte, with label values escaped, and checked
// by promtool when it is there.

#include "monitor/metrics_text.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillon::monitor {
namespace {

SiteMetrics TwoLoggers() {
  SiteMetrics site;
  LoggerMetrics cold;
  cold.mac = "02:51:4E:22:00:01";
  cold.location = "Cold \"A\"\\2\nnorth";
  cold.up = true;
  cold.temperatureCelsius = 4.5;
  cold.humidityRatio = 0.52;
  cold.dewPointCelsius = -4.25;
  cold.illuminanceLux = 320.5;
  cold.lastReading = 1797000000;
  cold.lastSync = 1796999100;
  cold.clockOffsetSeconds = -3;
  cold.logMemoryUsedRatio = 0.0625;
  LoggerMetrics silent;
  silent.mac = "02:51:4E:22:00:02";
  silent.location = "room-002";
  site.loggers = {cold, silent};
  site.lastCycle = 1797000005;
  return site;
}

constexpr const char* kExpected =
    R"(# HELP quillon_logger_up Whether the logger answered its last poll (1) or not (0).
# TYPE quillon_logger_up gauge
quillon_logger_up{logger="02:51:4E:22:00:01",location="Cold \"A\"\\2\nnorth"} 1
quillon_logger_up{logger="02:51:4E:22:00:02",location="room-002"} 0
# HELP quillon_temperature_celsius Latest live temperature reading.
# TYPE quillon_temperature_celsius gauge
quillon_temperature_celsius{logger="02:51:4E:22:00:01",location="Cold \"A\"\\2\nnorth"} 4.5
# HELP quillon_relative_humidity_ratio Latest live relative humidity reading (0 to 1).
# TYPE quillon_relative_humidity_ratio gauge
quillon_relative_humidity_ratio{logger="02:51:4E:22:00:01",location="Cold \"A\"\\2\nnorth"} 0.52
# HELP quillon_dew_point_celsius Dew point of the latest live reading.
# TYPE quillon_dew_point_celsius gauge
quillon_dew_point_celsius{logger="02:51:4E:22:00:01",location="Cold \"A\"\\2\nnorth"} -4.25
# HELP quillon_illuminance_lux Latest live illuminance reading.
# TYPE quillon_illuminance_lux gauge
quillon_illuminance_lux{logger="02:51:4E:22:00:01",location="Cold \"A\"\\2\nnorth"} 320.5
# HELP quillon_last_reading_timestamp_seconds When the latest live reading arrived.
# TYPE quillon_last_reading_timestamp_seconds gauge
quillon_last_reading_timestamp_seconds{logger="02:51:4E:22:00:01",location="Cold \"A\"\\2\nnorth"} 1797000000
# HELP quillon_last_sync_timestamp_seconds When the log was last synced into the archive.
# TYPE quillon_last_sync_timestamp_seconds gauge
quillon_last_sync_timestamp_seconds{logger="02:51:4E:22:00:01",location="Cold \"A\"\\2\nnorth"} 1796999100
# HELP quillon_clock_offset_seconds The logger's clock minus the PC's at the last sync (positive: the logger is ahead).
# TYPE quillon_clock_offset_seconds gauge
quillon_clock_offset_seconds{logger="02:51:4E:22:00:01",location="Cold \"A\"\\2\nnorth"} -3
# HELP quillon_log_memory_used_ratio Share of the log memory's blocks in use (0 to 1).
# TYPE quillon_log_memory_used_ratio gauge
quillon_log_memory_used_ratio{logger="02:51:4E:22:00:01",location="Cold \"A\"\\2\nnorth"} 0.0625
# HELP quillon_alarms_active Alarms active now, by severity.
# TYPE quillon_alarms_active gauge
quillon_alarms_active{severity="warning"} 0
quillon_alarms_active{severity="critical"} 0
# HELP quillon_monitor_last_cycle_timestamp_seconds When the monitor last ended a poll round.
# TYPE quillon_monitor_last_cycle_timestamp_seconds gauge
quillon_monitor_last_cycle_timestamp_seconds 1797000005
)";

TEST(MetricsText, SiteIsWrittenByteForByte) {
  EXPECT_EQ(MetricsText(TwoLoggers()), kExpected);
}

TEST(MetricsText, PromtoolAcceptsIt) {
  QProcess promtool;
  promtool.start("promtool", {"check", "metrics"});
  if (!promtool.waitForStarted(5000)) {
    if (std::getenv("QUILLON_REQUIRE_PROMETHEUS") != nullptr)
      FAIL() << "promtool is not installed (Debian package prometheus)";
    GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
  }
  promtool.write(QByteArray::fromStdString(MetricsText(TwoLoggers())));
  promtool.closeWriteChannel();
  ASSERT_TRUE(promtool.waitForFinished(20000));
  EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAllStandardOutput().toStdString()
                                    << promtool.readAllStandardError().toStdString();
}

} // namespace
} // namespace quillon::monitor
