/*
 * Sits between the Archive window and the archive. It opens the archive on first need and keeps
 * the logger list, the records and statistics of one logger's shown range, and the current limits
 * and series choice. It also runs CSV export, report export, audit reading and signing. Load sets
 * shown_, and ExportCsv, ExportReport and AuditOfShown act on that range. SetLimits and SetChoice
 * recompute statistics only while a range is shown. Errors come back as text, and nullopt means
 * success.
 */
#include "archive_window/archive_controller.h"

#include "archive/json_fields.h"
#include "logs/log_files.h"
#include "report/archive_report.h"

#include <algorithm>
#include <limits>

namespace quillon {

namespace {

constexpr LoggerSeconds kDay = 86400;

// "quillon 1.0.0" as the trail names a program: its name and version apart.
archive::AuditActor ActorOfProgram(const std::string& program) {
  // Splits at the last space: "quillon 1.0.0" gives name "quillon" and version "1.0.0". A program
  // with no space gets an empty version.
  const std::size_t space = program.rfind(' ');
  if (space == std::string::npos)
    return archive::ThisProcessActor(program, "");
  return archive::ThisProcessActor(program.substr(0, space), program.substr(space + 1));
}

} // namespace

ArchiveController::ArchiveController(std::string location) : location_(std::move(location)) {}

ArchiveController::~ArchiveController() = default;

// Opens only once and reuses archive_ afterwards. A failed open leaves archive_ empty, so the next
// call tries again.
std::optional<std::string> ArchiveController::Open() {
  if (archive_)
    return std::nullopt;
  auto opened = archive::Archive::Open(location_);
  if (!opened)
    return opened.error();
  archive_ = std::make_unique<archive::Archive>(std::move(*opened));
  return std::nullopt;
}

std::optional<std::string> ArchiveController::RefreshLoggers() {
  if (auto error = Open())
    return error;
  auto loggers = archive_->Loggers();
  if (!loggers)
    return loggers.error();
  loggers_ = std::move(*loggers);
  return std::nullopt;
}

archive::TimeRange ArchiveController::PresetRange(const archive::LoggerSummary& logger,
                                                  Preset preset) {
  // All, or a logger with no last record, gives the stored first and last record times; either may
  // be absent, which leaves that side open. Otherwise the range ends at the last record. Example:
  // last 1,000,000 with Last7Days gives from = 1,000,000 - 7 * 86400 = 395,200.
  if (preset == Preset::All || !logger.lastRecord)
    return {logger.firstRecord, logger.lastRecord};
  const LoggerSeconds days = preset == Preset::Last24Hours ? 1
                             : preset == Preset::Last7Days ? 7
                                                           : 30;
  return {*logger.lastRecord - days * kDay, logger.lastRecord};
}

void ArchiveController::SetLimits(std::vector<Limit> limits,
                                  std::optional<std::string> ownerMac) {
  limits_ = std::move(limits);
  limitsOwner_ = std::move(ownerMac);
  if (shown_)
    statistics_ = ComputeStatistics(records_, Options(choice_));
}

// Limits with no owner apply to every logger. Owned limits apply only while their logger is shown,
// so with an owner and nothing shown the result is empty.
std::vector<Limit> ArchiveController::LimitsOfShown() const {
  if (!limitsOwner_ || (shown_ && shown_->mac == *limitsOwner_))
    return limits_;
  return {};
}

void ArchiveController::SetChoice(SeriesChoice choice) {
  choice_ = std::move(choice);
  if (shown_)
    statistics_ = ComputeStatistics(records_, Options(choice_));
}

StatisticsOptions ArchiveController::Options(const SeriesChoice& choice) const {
  StatisticsOptions options;
  options.limits = LimitsOfShown();
  // The choice's entered limits are appended after the rule limits.
  options.limits.insert(options.limits.end(), choice.entered.begin(), choice.entered.end());
  if (shown_)
    options.intervalSeconds = shown_->intervalSeconds;
  return options;
}

std::optional<std::string> ArchiveController::ShownMac() const {
  if (!shown_)
    return std::nullopt;
  return shown_->mac;
}

std::optional<archive::TimeRange> ArchiveController::ShownRange() const {
  if (!shown_)
    return std::nullopt;
  return shown_->range;
}

// The logger and its records are both read before anything changes. A failure in either leaves the
// previous records_, shown_ and statistics_ in place.
std::optional<std::string> ArchiveController::Load(const std::string& mac,
                                                   const archive::TimeRange& range) {
  if (auto error = Open())
    return error;
  auto logger = archive_->Logger(mac);
  if (!logger)
    return logger.error();
  auto records = archive_->Records(mac, range);
  if (!records)
    return records.error();
  records_ = std::move(*records);
  std::optional<std::int64_t> interval;
  if (logger->intervalSeconds)
    interval = *logger->intervalSeconds;
  shown_ = Shown{logger->mac, range, interval};
  // Only Load passes the range bounds to the statistics. The recomputations in SetLimits and
  // SetChoice use Options alone.
  StatisticsOptions options = Options(choice_);
  options.rangeFrom = range.from;
  options.rangeTo = range.to;
  statistics_ = ComputeStatistics(records_, options);
  return std::nullopt;
}

Statistics ArchiveController::StatisticsBetween(LoggerSeconds from, LoggerSeconds to) const {
  // Statistics over the records between from and to, selected by RecordsBetween, with the full
  // records_ passed alongside.
  return ComputeStatistics(records_, RecordsBetween(records_, from, to), Options(choice_));
}

RangePlot ArchiveController::Plot() const {
  return PlotOfRecords(records_, statistics_, choice_.charted);
}

std::optional<std::string> ArchiveController::ExportCsv(const std::string& path, bool iso) {
  if (!shown_)
    return std::string("no range is shown");
  // The CSV is read again from the archive for the shown range rather than built from records_.
  // archive_ is set here, because shown_ is only set after Open succeeded.
  auto csv = archive_->ExportCsv(shown_->mac, shown_->range,
                                 iso ? archive::CsvForm::Iso : archive::CsvForm::Plain);
  if (!csv)
    return csv.error();
  return WriteWholeFile(path, std::string_view(*csv));
}

std::optional<std::string> ArchiveController::ExportReport(const std::string& path,
                                                           const std::string& program,
                                                           const std::string& madeAt,
                                                           const SeriesChoice& choice) {
  if (!shown_)
    return std::string("no range is shown");
  auto material = ArchiveReportMaterial(*archive_, shown_->mac, shown_->range, Options(choice));
  if (!material)
    return material.error();
  material->request.program = program;
  material->request.madeAt = madeAt;
  material->request.chartedSeries = choice.charted;
  const std::string pdf = RenderReport(material->request, material->records);
  // An empty PDF counts as a failed drawing, and no file is written.
  if (pdf.empty())
    return std::string("the PDF could not be drawn");
  if (auto error = WriteWholeFile(path, std::string_view(pdf)))
    return error;
  // Range bounds go into the event as formatted logger times; an absent bound is passed as
  // nullopt.
  const auto bound = [](const std::optional<LoggerSeconds>& time) {
    return time ? std::optional(archive::FormatLoggerTime(*time)) : std::nullopt;
  };
  const std::string range = archive::JsonFields()
                                .OptionalText("from", bound(shown_->range.from))
                                .OptionalText("to", bound(shown_->range.to))
                                .Close();
  // The event is recorded after the file is written. If recording fails, the file stays on disk
  // and the message says so.
  auto recorded = archive_->RecordEvent(
      ActorOfProgram(program),
      {shown_->mac, "report", std::nullopt, ReportEventAfter(path, pdf, range), std::nullopt});
  if (!recorded)
    return path + " was written, but it is not in the audit trail and cannot be signed (" +
           recorded.error() + ")";
  return std::nullopt;
}

archive::Result<std::vector<archive::AuditEvent>> ArchiveController::AuditOfShown() {
  if (!shown_)
    return std::vector<archive::AuditEvent>{};
  if (auto error = Open())
    return archive::Failure{*error};
  auto events = archive_->AuditEvents(archive::AuditFilterOfLoggerRange(shown_->mac, shown_->range));
  if (!events)
    return events;
  // The events are returned in the reverse of the order AuditEvents gives.
  std::reverse(events->begin(), events->end());
  return events;
}

archive::Result<archive::AuditCheck> ArchiveController::VerifyAuditAt(const std::string& location) {
  // Opens a separate read-only archive at location and never touches archive_, so this static can
  // be called without a controller.
  auto opened = archive::Archive::Open(location, archive::Access::Read);
  if (!opened)
    return archive::Failure{opened.error()};
  return opened->VerifyAudit();
}

archive::Result<SignedReport> ArchiveController::SignReport(const std::string& path,
                                                            const ReportSigner& signer,
                                                            const std::string& program) {
  if (auto error = Open())
    return archive::Failure{*error};
  return SignRecordedReport(*archive_, ActorOfProgram(program), path, std::nullopt, signer);
}

} // namespace quillon
