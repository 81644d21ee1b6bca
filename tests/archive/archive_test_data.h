#pragma once
// Blocks as a logger writes them, built byte by byte from the record layout, for the archive
// tests.

#include "archive/archive.h"

#include "core/log_memory.h"
#include "core/record_series.h"

#include <cstdio>
#include <string>

namespace quillon::archive::test {

// Two loggers' MACs.
inline constexpr const char* kMac = "00:1A:2B:3C:4D:5E";
inline constexpr const char* kOtherMac = "00:1A:2B:3C:4D:5F";

inline LoggerSeconds At(int year, int month, int day, int hour = 0, int minute = 0,
                        int second = 0) {
  return ToLoggerSeconds({year, month, day, hour, minute, second});
}

// Writes one record at a time with the given readings (tenths).
inline void WriteRecord(std::uint8_t* r, LoggerSeconds time, int temperature, int humidity,
                        int lux) {
  const LoggerClockFields t = FromLoggerSeconds(time);
  r[0] = static_cast<std::uint8_t>((t.year - 2000) << 1 | t.month >> 3);
  r[1] = static_cast<std::uint8_t>((t.month & 7) << 5 | t.day);
  r[2] = static_cast<std::uint8_t>(t.hour);
  r[3] = static_cast<std::uint8_t>(t.minute);
  r[4] = static_cast<std::uint8_t>(t.second);
  r[5] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(temperature) >> 8);
  r[6] = static_cast<std::uint8_t>(temperature);
  r[7] = static_cast<std::uint8_t>(humidity >> 8);
  r[8] = static_cast<std::uint8_t>(humidity);
  r[9] = static_cast<std::uint8_t>(lux >> 16);
  r[10] = static_cast<std::uint8_t>(lux >> 8);
  r[11] = static_cast<std::uint8_t>(lux);
}

// The place of record n in a block.
inline std::size_t RecordOffset(std::size_t n) {
  return n / kRecordsPerPage * kLogPageSize + n % kRecordsPerPage * kLogRecordSize;
}

// "2024/03/09-14:05:00"
inline std::string StampText(LoggerSeconds time) {
  const LoggerClockFields t = FromLoggerSeconds(time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d-%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

struct BlockPlan {
  int segment = 0;
  int block = 0;
  LoggerSeconds start = 0;
  int interval = 60;
  std::size_t count = 100;
  int temperatureShift = 0; // tenths added to every temperature (a changed logger)
  std::uint8_t deviceType = 1;
  std::int32_t utcOffset = 3600;
};

// count records from start every interval seconds, the rest erased.
inline DownloadedBlock MakeBlock(const BlockPlan& plan) {
  DownloadedBlock block;
  block.segment = plan.segment;
  block.block = plan.block;
  block.stamp = StampText(plan.start);
  block.bytes.assign(kLogBlockSize, kErasedByte);
  for (std::size_t n = 0; n < plan.count; ++n) {
    // Readings follow the time, so overlapping blocks agree on every record they share.
    const LoggerSeconds time = plan.start + static_cast<LoggerSeconds>(n) * plan.interval;
    const auto minute = static_cast<int>(time / 60);
    WriteRecord(block.bytes.data() + RecordOffset(n), time,
                200 + minute % 100 + plan.temperatureShift, 500 + minute % 7, minute % 1000 * 10);
  }
  block.complete = plan.count == kRecordsPerBlock;
  block.downloadedAtUtc = 1'710'000'000;
  block.utcOffsetSeconds = plan.utcOffset;
  block.deviceType = plan.deviceType;
  return block;
}

inline LoggerIdentity Identity(const char* mac = kMac) {
  LoggerIdentity identity;
  identity.mac = mac;
  identity.model = LoggerModel{0xD1, 1};
  identity.firmware = FirmwareVersion{1, 5};
  identity.location = "Cold room 2";
  identity.intervalSeconds = 60;
  return identity;
}

} // namespace quillon::archive::test
