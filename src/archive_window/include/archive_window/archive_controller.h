#pragma once
// The Archive window's work without widgets: the loggers in the archive, the range to show and
// its presets, the records of the range with their statistics and gaps, and the exports (CSV in
// either form, the PDF report). Every failure comes back as a message for the operator.

#include "archive/archive.h"
#include "core/statistics.h"
#include "report/range_plot.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class ArchiveController {
public:
  enum class Preset { Last24Hours, Last7Days, Last30Days, All };

  // location: a SQLite file or a postgresql:// URI; opened on first use.
  explicit ArchiveController(std::string location);
  ~ArchiveController();

  const std::string& Location() const { return location_; }

  // Reads the list of loggers afresh; nothing when done, else why not.
  std::optional<std::string> RefreshLoggers();
  const std::vector<archive::LoggerSummary>& Loggers() const { return loggers_; }

  // The range of a preset for a logger, ending at its newest record (so the last days of the
  // record show even when it was synced a while ago); All is the whole record.
  static archive::TimeRange PresetRange(const archive::LoggerSummary& logger, Preset preset);

  // Limits to check in the statistics and draw as bands, applied from the next Load. A logger's
  // own output rules (ownerMac) are its limits only: another logger shown gets none.
  void SetLimits(std::vector<Limit> limits, std::optional<std::string> ownerMac = std::nullopt) {
    limits_ = std::move(limits);
    limitsOwner_ = std::move(ownerMac);
  }
  const std::vector<Limit>& Limits() const { return limits_; }

  // Reads the records of mac in range and computes their statistics; nothing when done.
  std::optional<std::string> Load(const std::string& mac, const archive::TimeRange& range);
  bool Loaded() const { return shown_.has_value(); }
  const RecordSeries& Records() const { return records_; }
  const Statistics& RangeStatistics() const { return statistics_; }
  // The statistics of the loaded records between two times (the chart's visible range).
  Statistics StatisticsBetween(LoggerSeconds from, LoggerSeconds to) const;
  // The loaded records as the chart draws them: series, limit bands, gaps.
  RangePlot Plot() const;

  // The loaded range as CSV (the utility's layout, or with one ISO 8601 column) and as a PDF
  // report, each written whole; nothing when done, else why not.
  std::optional<std::string> ExportCsv(const std::string& path, bool iso);
  std::optional<std::string> ExportReport(const std::string& path, const std::string& program,
                                          const std::string& madeAt);

private:
  std::optional<std::string> Open();
  StatisticsOptions Options() const;

  std::string location_;
  std::unique_ptr<archive::Archive> archive_;
  std::vector<archive::LoggerSummary> loggers_;
  std::vector<Limit> limits_;
  std::optional<std::string> limitsOwner_;
  struct Shown {
    std::string mac;
    archive::TimeRange range;
    std::optional<std::int64_t> intervalSeconds;
  };
  std::optional<Shown> shown_;
  RecordSeries records_;
  Statistics statistics_;
};

} // namespace quillon
