/*
 * Reads what a report of one logger over a time range needs from the archive: the logger, its
 * records, its source blocks and a capped list of audit events with the chain head. Each read is
 * checked in turn, and the first failure is returned with its error unchanged; the request is
 * filled only when every read succeeds.
 */
#include "report/archive_report.h"

namespace quillon {

namespace {

// Most audit events copied into a report; the rest are counted, and the list command lets a reader
// fetch them all.
constexpr std::size_t kMostAuditEventsListed = 200;

std::string AuditListCommand(const std::string& mac, const archive::TimeRange& range) {
  std::string command = "quillon-cli audit list --logger " + mac;
  if (range.from)
    command += " --from " + IsoTimeText(*range.from);
  if (range.to)
    command += " --to " + IsoTimeText(*range.to);
  return command;
}

archive::Result<ReportAudit> ReadReportAudit(archive::Archive& archive, const std::string& mac,
                                             const archive::TimeRange& range) {
  auto events = archive.AuditEvents(archive::AuditFilterOfLoggerRange(mac, range));
  if (!events)
    return archive::Failure{events.error()};
  auto head = archive.LastAuditEvent();
  if (!head)
    return archive::Failure{head.error()};
  ReportAudit audit;
  // With 250 events, 50 are counted as left out and the first 200, in the archive's order, are
  // kept.
  if (events->size() > kMostAuditEventsListed) {
    audit.eventsLeftOut = events->size() - kMostAuditEventsListed;
    events->resize(kMostAuditEventsListed);
  }
  audit.events = std::move(*events);
  audit.head = *head;
  audit.listCommand = AuditListCommand(mac, range);
  return audit;
}

} // namespace

std::string SourceBlockOrigin(const archive::SourceBlock& block) {
  // Either number being negative means the block came from an imported file.
  if (block.segment < 0 || block.block < 0)
    return "imported file";
  // Block numbers below 10 get a leading zero, so segment 2, block 5 gives "segment 2 block 05".
  return "segment " + std::to_string(block.segment) + " block " + (block.block < 10 ? "0" : "") +
         std::to_string(block.block);
}

archive::Result<ReportMaterial> ArchiveReportMaterial(archive::Archive& archive,
                                                      std::string_view mac,
                                                      const archive::TimeRange& range,
                                                      StatisticsOptions options) {
  auto logger = archive.Logger(mac);
  if (!logger)
    return archive::Failure{logger.error()};
  auto records = archive.Records(mac, range);
  if (!records)
    return archive::Failure{records.error()};
  auto blocks = archive.SourceBlocks(mac, range);
  if (!blocks)
    return archive::Failure{blocks.error()};

  // The mac as the archive's logger entry holds it, not the text passed in.
  auto audit = ReadReportAudit(archive, logger->mac, range);
  if (!audit)
    return archive::Failure{audit.error()};

  ReportMaterial material;
  ReportRequest& request = material.request;
  request.logger = {archive::ModelWords(*logger), logger->mac, archive::FirmwareWords(*logger),
                    logger->location};
  request.from = range.from;
  request.to = range.to;
  // An interval the caller already set is kept; the logger's interval is used only when the
  // options have none.
  if (logger->intervalSeconds && !options.intervalSeconds)
    options.intervalSeconds = *logger->intervalSeconds;
  options.rangeFrom = range.from;
  options.rangeTo = range.to;
  request.options = std::move(options);
  for (const archive::SourceBlock& block : *blocks)
    request.sources.push_back({SourceBlockOrigin(block), block.stamp, block.sha256,
                               block.zoneName, block.clockOffsetSeconds, block.downloadedAtUtc,
                               archive::LocalUtcOffsetSeconds(block.downloadedAtUtc)});
  request.audit = std::move(*audit);
  request.signable = true;
  material.records = std::move(*records);
  return material;
}

} // namespace quillon
