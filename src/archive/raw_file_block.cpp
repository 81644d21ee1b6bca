#include "archive/archive.h"

#include "core/log_memory.h"
#include "core/record_series.h"

namespace quillon::archive {

namespace {

// Why bytes are not a raw block as this program saves one, or nothing when they are.
std::optional<std::string> NotARawBlock(ByteSpan bytes) {
  if (bytes.size() != kRawBlockFileSize)
    return "a raw block file has " + std::to_string(kRawBlockFileSize) + " bytes, this one " +
           std::to_string(bytes.size());
  if (bytes[kRawFileMarkerOffset] != 1)
    return "not a raw block file: its byte " + std::to_string(kRawFileMarkerOffset) + " is " +
           std::to_string(bytes[kRawFileMarkerOffset]) + ", a saved block has 1 there";
  std::size_t written = 0;
  std::optional<std::size_t> badRecord;
  WalkCsvRecords(bytes, [&](LogRecordBytes record) {
    if (!badRecord && !RecordTime(record))
      badRecord = written;
    ++written;
  });
  if (badRecord)
    return "not a raw block file: its record " + std::to_string(*badRecord + 1) +
           " has no real date and time";
  if (written == 0)
    return "the raw block file holds no records";
  return std::nullopt;
}

} // namespace

Result<DownloadedBlock> BlockFromRawFile(ByteSpan fileBytes, std::int64_t fileTimeUtc,
                                         std::int32_t utcOffsetSeconds) {
  if (const std::optional<std::string> problem = NotARawBlock(fileBytes))
    return Failure{*problem};
  DownloadedBlock block;
  block.segment = -1;
  block.block = -1;
  block.bytes.assign(fileBytes.begin(), fileBytes.end());
  // The file's own byte, so that its hash as stored is the hash of the file.
  block.deviceType = fileBytes[kRawFileDeviceTypeOffset];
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
  block.stamp = FormatLoggerTime(*first);
  block.stamp[10] = '-';
  return block;
}

Sha256Digest BlockFileSha256(ByteSpan block, std::uint8_t deviceType) {
  std::vector<std::uint8_t> file(block.begin(), block.end());
  PrepareRawBlockFile(file, deviceType);
  return Sha256(file);
}

} // namespace quillon::archive
