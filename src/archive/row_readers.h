#pragma once
// The archive's rows read into its types, the same for both engines: a row type gives Int,
// Text, IsNull and Bytes by column, and the queries of both engines list their columns
// in the order read here.

#include "backend.h"

#include <algorithm>

namespace quillon::archive {

// A stored digest; zeros if it is not 32 bytes.
template <typename Row> Sha256Digest ReadDigest(const Row& row, int column) {
  Sha256Digest digest{};
  const ByteSpan bytes = row.Bytes(column);
  if (bytes.size() == digest.size())
    std::copy(bytes.begin(), bytes.end(), digest.begin());
  return digest;
}

// logger_time, raw, block_id, fold, utc_instant
template <typename Row> KeyedRecord ReadKeyedRecord(const Row& row) {
  KeyedRecord record;
  record.time = row.Int(0);
  const ByteSpan raw = row.Bytes(1);
  if (raw.size() == record.bytes.size())
    std::copy(raw.begin(), raw.end(), record.bytes.begin());
  record.blockId = row.Int(2);
  record.fold = static_cast<std::uint8_t>(row.Int(3));
  if (!row.IsNull(4))
    record.utc = row.Int(4);
  return record;
}

// The zone and clock offset a block was downloaded with (columns at and at + 1), if stored.
template <typename Row, typename Block> void ReadDownloadClock(const Row& row, int at, Block& block) {
  if (!row.IsNull(at))
    block.zoneName = row.Text(at);
  if (!row.IsNull(at + 1))
    block.clockOffsetSeconds = row.Int(at + 1);
}

// segment, block, stamp, complete, sha256, downloaded_utc, id, device_type, zone_name,
// clock_offset
template <typename Row> ArchivedBlock ReadArchivedBlock(const Row& row) {
  ArchivedBlock block;
  block.segment = static_cast<int>(row.Int(0));
  block.block = static_cast<int>(row.Int(1));
  block.stamp = row.Text(2);
  block.complete = row.Int(3) != 0;
  block.sha256 = ReadDigest(row, 4);
  block.downloadedAtUtc = row.Int(5);
  block.id = row.Int(6);
  block.deviceType = static_cast<std::uint8_t>(row.Int(7));
  ReadDownloadClock(row, 8, block);
  return block;
}

// segment, block, stamp, sha256, downloaded_utc, zone_name, clock_offset
template <typename Row> SourceBlock ReadSourceBlock(const Row& row) {
  SourceBlock block;
  block.segment = static_cast<int>(row.Int(0));
  block.block = static_cast<int>(row.Int(1));
  block.stamp = row.Text(2);
  block.sha256 = ReadDigest(row, 3);
  block.downloadedAtUtc = row.Int(4);
  ReadDownloadClock(row, 5, block);
  return block;
}

// mac, model code, model device type, firmware major, firmware minor, model caption, firmware
// caption, location, interval_seconds, device_type, first, last, record count, conflict count,
// latest measured clock offset, latest download
template <typename Row> LoggerSummary ReadLoggerSummary(const Row& row) {
  LoggerSummary logger;
  logger.mac = row.Text(0);
  if (!row.IsNull(1) && !row.IsNull(2))
    logger.model = LoggerModel{static_cast<std::uint8_t>(row.Int(1)),
                               static_cast<std::uint8_t>(row.Int(2))};
  if (!row.IsNull(3) && !row.IsNull(4))
    logger.firmware = FirmwareVersion{static_cast<std::uint8_t>(row.Int(3)),
                                      static_cast<std::uint8_t>(row.Int(4))};
  logger.modelCaption = row.Text(5);
  logger.firmwareCaption = row.Text(6);
  logger.location = row.Text(7);
  if (!row.IsNull(8))
    logger.intervalSeconds = static_cast<std::uint32_t>(row.Int(8));
  logger.deviceType = static_cast<std::uint8_t>(row.Int(9));
  if (!row.IsNull(10)) {
    logger.firstRecord = row.Int(10);
    logger.lastRecord = row.Int(11);
  }
  logger.recordCount = static_cast<std::size_t>(row.Int(12));
  logger.conflictCount = static_cast<std::size_t>(row.Int(13));
  if (!row.IsNull(14))
    logger.clockOffsetSeconds = row.Int(14);
  if (!row.IsNull(15))
    logger.lastDownloadUtc = row.Int(15);
  return logger;
}

} // namespace quillon::archive
