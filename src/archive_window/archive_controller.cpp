#include "archive_window/archive_controller.h"

#include "logs/log_files.h"
#include "report/archive_report.h"

#include <limits>

namespace quillon {

namespace {

constexpr LoggerSeconds kDay = 86400;

} // namespace

ArchiveController::ArchiveController(std::string location) : location_(std::move(location)) {}

ArchiveController::~ArchiveController() = default;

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
  if (preset == Preset::All || !logger.lastRecord)
    return {logger.firstRecord, logger.lastRecord};
  const LoggerSeconds days = preset == Preset::Last24Hours ? 1
                             : preset == Preset::Last7Days ? 7
                                                           : 30;
  return {*logger.lastRecord - days * kDay, logger.lastRecord};
}

StatisticsOptions ArchiveController::Options() const {
  StatisticsOptions options;
  if (!limitsOwner_ || (shown_ && shown_->mac == *limitsOwner_))
    options.limits = limits_;
  if (shown_)
    options.intervalSeconds = shown_->intervalSeconds;
  return options;
}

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
  StatisticsOptions options = Options();
  options.rangeFrom = range.from;
  options.rangeTo = range.to;
  statistics_ = ComputeStatistics(records_, options);
  return std::nullopt;
}

Statistics ArchiveController::StatisticsBetween(LoggerSeconds from, LoggerSeconds to) const {
  return ComputeStatistics(records_, RecordsBetween(records_, from, to), Options());
}

RangePlot ArchiveController::Plot() const {
  return PlotOfRecords(records_, statistics_);
}

std::optional<std::string> ArchiveController::ExportCsv(const std::string& path, bool iso) {
  if (!shown_)
    return std::string("no range is shown");
  auto csv = archive_->ExportCsv(shown_->mac, shown_->range,
                                 iso ? archive::CsvForm::Iso : archive::CsvForm::Plain);
  if (!csv)
    return csv.error();
  return WriteWholeFile(path, std::string_view(*csv));
}

std::optional<std::string> ArchiveController::ExportReport(const std::string& path,
                                                           const std::string& program,
                                                           const std::string& madeAt) {
  if (!shown_)
    return std::string("no range is shown");
  auto material = ArchiveReportMaterial(*archive_, shown_->mac, shown_->range, Options());
  if (!material)
    return material.error();
  material->request.program = program;
  material->request.madeAt = madeAt;
  const Statistics statistics = ComputeStatistics(material->records, material->request.options);
  return WriteReportPdf(MakeReportDocument(material->request, material->records, statistics), path);
}

} // namespace quillon
