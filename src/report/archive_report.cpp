#include "report/archive_report.h"

namespace quillon {

std::string SourceBlockOrigin(const archive::SourceBlock& block) {
  if (block.segment < 0 || block.block < 0)
    return "imported file";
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

  ReportMaterial material;
  ReportRequest& request = material.request;
  request.logger = {logger->model, logger->mac, logger->firmware, logger->location};
  request.from = range.from;
  request.to = range.to;
  if (logger->intervalSeconds && !options.intervalSeconds)
    options.intervalSeconds = *logger->intervalSeconds;
  options.rangeFrom = range.from;
  options.rangeTo = range.to;
  request.options = std::move(options);
  for (const archive::SourceBlock& block : *blocks)
    request.sources.push_back({SourceBlockOrigin(block), block.stamp, block.sha256,
                               block.zoneName, block.clockOffsetSeconds, block.downloadedAtUtc,
                               archive::LocalUtcOffsetSeconds(block.downloadedAtUtc)});
  material.records = std::move(*records);
  return material;
}

} // namespace quillon
