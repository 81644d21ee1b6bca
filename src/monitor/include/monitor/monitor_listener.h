#pragma once
// What the monitor tells as it watches a site, for whoever acts on it (alarm rules, delivery,
// a dashboard). Every call comes from the monitor's event loop; the default does nothing, so a
// listener overrides only what it needs. Times are UTC instants in Unix seconds; a logger is
// named by its MAC ("02:51:4E:22:00:01").

#include "core/records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::monitor {

class MonitorListener {
public:
  virtual ~MonitorListener() = default;

  // The logger listed as `name` told who it is: first, and again when that changed.
  virtual void OnIdentified(const std::string& name, const std::string& mac,
                            const std::string& location) {
    (void)name, (void)mac, (void)location;
  }

  // A live reading in base units; series: "temperature_c" (degC), "humidity" (%RH),
  // "dew_point" (degC), "lux".
  virtual void OnReading(const std::string& mac, std::string_view series, std::int64_t unixSeconds,
                         double value) {
    (void)mac, (void)series, (void)unixSeconds, (void)value;
  }

  // The logger's own output rules, as its Get-device reply told them (after OnIdentified).
  virtual void OnOutputRules(const std::string& mac, const OutputRules& rules,
                             bool hasIlluminance) {
    (void)mac, (void)rules, (void)hasIlluminance;
  }

  // At each sync: whether the logger was recording when the sync began, and at what interval.
  virtual void OnLogging(const std::string& mac, bool recording, std::uint32_t intervalSeconds) {
    (void)mac, (void)recording, (void)intervalSeconds;
  }

  // The logger began or stopped answering, at `since` (its last answer, when it stopped).
  virtual void OnAnswering(const std::string& mac, bool answering, std::int64_t since) {
    (void)mac, (void)answering, (void)since;
  }

  // A sync of the logger ended with its records in the archive: how many were new, and the
  // logger's clock against the PC's (positive: the logger is ahead), when it could be read.
  // The new records are the archive's from before `syncStarted` on; a rule engine reads them
  // there.
  virtual void OnSynced(const std::string& mac, std::int64_t syncStarted, std::size_t newRecords,
                        std::optional<double> clockOffsetSeconds) {
    (void)mac, (void)syncStarted, (void)newRecords, (void)clockOffsetSeconds;
  }

  // A poll round ended: the monitor's own heartbeat.
  virtual void OnCycle(std::int64_t unixSeconds, std::size_t loggersUp, std::size_t loggers) {
    (void)unixSeconds, (void)loggersUp, (void)loggers;
  }
};

} // namespace quillon::monitor
