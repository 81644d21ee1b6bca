#include "archive/archive.h"

#include "core/log_memory.h"
#include "core/record_series.h"

namespace quillon::archive {

Result<DownloadedBlock> BlockFromRawFile(ByteSpan fileBytes, std::int64_t fileTimeUtc,
                                         std::int32_t utcOffsetSeconds) {
  if (fileBytes.size() != kRawBlockFileSize)
    return Failure{"a raw block file has " + std::to_string(kRawBlockFileSize) +
                   " bytes, this one " + std::to_string(fileBytes.size())};
  DownloadedBlock block;
  block.segment = -1;
  block.block = -1;
  block.bytes.assign(fileBytes.begin(), fileBytes.end());
  block.deviceType = DeviceTypeOfRawBlock(fileBytes);
  block.downloadedAtUtc = fileTimeUtc;
  block.utcOffsetSeconds = utcOffsetSeconds;
  std::size_t written = 0;
  std::optional<LoggerSeconds> first;
  const LogWalkEnd end = WalkCsvRecords(fileBytes, [&](LogRecordBytes record) {
    ++written;
    if (!first)
      first = RecordTime(record);
  });
  block.complete = written == end.recordsVisited;
  // The record table's form of a stamp: "2024/03/09-14:05:00".
  block.stamp = "--";
  if (first) {
    block.stamp = FormatLoggerTime(*first);
    block.stamp[10] = '-';
  }
  return block;
}

} // namespace quillon::archive
