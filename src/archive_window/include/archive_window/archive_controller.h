#pragma once
// The Archive window's work without widgets: the loggers in the archive, the range to show and
// its presets, the records of the range with their statistics and gaps, and the exports (CSV in
// either form, the PDF report). Every failure comes back as a message for the operator.

#include "archive/archive.h"
#include "core/statistics.h"
#include "report/range_plot.h"
#include "report/report_signing.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// What the user chose to see: the series charted and the limits typed for a product.
struct SeriesChoice {
  // Temperature and humidity until the user chooses: lux would swamp them on one plot.
  std::vector<SeriesId> charted = {SeriesId::TemperatureC, SeriesId::Humidity};
  // Checked on the records of whichever logger is shown.
  std::vector<Limit> entered;
};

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

  // Limits that come with the archive's loggers (the linked logger's output rules), checked in
  // the statistics and drawn as bands beside the entered ones. A logger's own output rules
  // (ownerMac) are its limits only: another logger shown gets none.
  void SetLimits(std::vector<Limit> limits, std::optional<std::string> ownerMac = std::nullopt);
  const std::vector<Limit>& Limits() const { return limits_; }
  // The logger whose output rules the limits are; nothing when they hold for every logger.
  const std::optional<std::string>& LimitsOwner() const { return limitsOwner_; }
  // Of those limits, the ones that hold for the records shown.
  std::vector<Limit> LimitsOfShown() const;

  // The series charted and the entered limits; the statistics of a loaded range follow at once.
  void SetChoice(SeriesChoice choice);
  const SeriesChoice& Choice() const { return choice_; }

  // Reads the records of mac in range and computes their statistics; nothing when done.
  std::optional<std::string> Load(const std::string& mac, const archive::TimeRange& range);
  bool Loaded() const { return shown_.has_value(); }
  // The logger and range of the loaded records, exactly as asked; nothing before a Load.
  std::optional<std::string> ShownMac() const;
  std::optional<archive::TimeRange> ShownRange() const;
  const RecordSeries& Records() const { return records_; }
  const Statistics& RangeStatistics() const { return statistics_; }
  // The statistics of the loaded records between two times (the chart's visible range).
  Statistics StatisticsBetween(LoggerSeconds from, LoggerSeconds to) const;
  // The loaded records as the chart draws them: the charted series, limit bands, gaps.
  RangePlot Plot() const;

  // The loaded range as CSV (the utility's layout, or with one ISO 8601 column) and as a PDF
  // report (its chart and entered limits as in choice), each written whole; nothing when done,
  // else why not.
  std::optional<std::string> ExportCsv(const std::string& path, bool iso);
  // The report is recorded in the audit trail, so that it can be signed.
  std::optional<std::string> ExportReport(const std::string& path, const std::string& program,
                                          const std::string& madeAt, const SeriesChoice& choice);
  // Signs a report recorded in this archive into a new version beside it (FILE-signed-N.pdf).
  archive::Result<SignedReport> SignReport(const std::string& path, const ReportSigner& signer,
                                           const std::string& program);

  // The audit events of the shown logger in the shown range (its times read as UTC), newest
  // first; none before a Load.
  archive::Result<std::vector<archive::AuditEvent>> AuditOfShown();
  // The chain and every stored block checked on a connection of its own, which only reads, so
  // that it can run beside the window's work on another thread.
  static archive::Result<archive::AuditCheck> VerifyAuditAt(const std::string& location);

private:
  std::optional<std::string> Open();
  StatisticsOptions Options(const SeriesChoice& choice) const;

  std::string location_;
  std::unique_ptr<archive::Archive> archive_;
  std::vector<archive::LoggerSummary> loggers_;
  std::vector<Limit> limits_;
  std::optional<std::string> limitsOwner_;
  SeriesChoice choice_;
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
