#pragma once
// The report of a range of records: who recorded them, the period, the summary per series, the
// limits with every excursion, the gaps, the chart with the limit bands, and the SHA-256 of each
// raw block the records came from, so a reader can check the report against the archive.

#include "archive/audit_trail.h"
#include "core/record_series.h"
#include "core/sha256.h"
#include "core/statistics.h"
#include "report/report_document.h"
#include "report/report_times.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillon {

struct ReportLogger {
  std::string model;
  std::string mac;
  std::string firmware;
  std::string location;
};

// A raw block the records came from: where it was read (segment and block, or a file name) and
// its stamp, with the digest of its bytes.
struct ReportSource {
  std::string origin;
  std::string stamp;
  Sha256Digest sha256{};
  std::optional<std::string> zone = std::nullopt; // the PC's zone at its download, where stored
  std::optional<std::int64_t> clockOffsetSeconds = std::nullopt; // logger minus PC then
  std::int64_t downloadedAtUtc = 0;
  std::int32_t downloadOffsetSeconds = 0; // the PC's UTC offset then
};

// What the audit trail says of the period: the logger's events in it (at most a page or two of
// them, with the count of those left out) and where the chain ended when the report was made.
struct ReportAudit {
  std::vector<archive::AuditEvent> events;
  std::size_t eventsLeftOut = 0;
  std::optional<archive::AuditHead> head;
  std::string listCommand; // the audit list command that shows the period's events whole
};

struct ReportRequest {
  ReportLogger logger;
  // The period asked for; an open end is the records' own first or last time.
  std::optional<LoggerSeconds> from;
  std::optional<LoggerSeconds> to;
  StatisticsOptions options; // limits, the MKT's ΔH, the logging interval when known
  // The series the chart draws, of those the records carry; empty for every one of them.
  std::vector<SeriesId> chartedSeries;
  std::vector<ReportSource> sources;
  std::string program; // "quillon-cli 1.0.0"
  std::string madeAt;  // the PC's local time of making, ISO 8601 with its offset
  std::optional<ReportAudit> audit; // a report of the archive; nothing for raw files
  bool signable = false;            // recorded in the audit trail, so it can be signed later
};

// The report laid out, for records in time order and their statistics under request.options.
ReportDocument MakeReportDocument(const ReportRequest& request, const RecordSeries& records,
                                  const Statistics& statistics);
// The same with the times of times: records, statistics and the request's period on its timeline.
ReportDocument MakeReportDocument(const ReportRequest& request, const RecordSeries& records,
                                  const Statistics& statistics, const ReportTimes& times);

// The records drawn as the report and the Archive window show them: the charted series the
// records carry (every one they carry when charted is empty; lux on its own scale), the limits
// of statistics on those series as bands named with their source, its gaps shaded. The plot
// refers to the records' columns.
RangePlot PlotOfRecords(const RecordSeries& records, const Statistics& statistics,
                        std::span<const SeriesId> charted = {});

// Computes the statistics, lays the report out and draws it: the PDF's bytes, empty when it could
// not be drawn.
std::string RenderReport(const ReportRequest& request, const RecordSeries& records);
// The same written to path as one whole: nothing when done, else why not.
std::optional<std::string> WriteReport(const ReportRequest& request, const RecordSeries& records,
                                       const std::string& path);

// Texts the report and its callers share.
std::string SeriesTitle(SeriesId series);            // "Temperature", "Dew point"
std::string SeriesUnit(SeriesId series);             // "°C", "%RH", "lux"
// "Temperature °C 2.00 .. 8.00 (entered)", "Humidity %RH at most 60.00 (output rule)".
std::string LimitName(const Limit& limit);
std::string ClockDurationText(std::int64_t seconds); // "45 s", "02:05:00", "3 d 04:00:00"
// "95 s ahead of the PC", "01:02:00 behind the PC", "on time with the PC"
std::string ClockOffsetText(std::int64_t seconds);

} // namespace quillon
