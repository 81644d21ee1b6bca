// Decoding and CSV formatting of a full 8 MB log memory, each timed against a plain copy of the
// same number of bytes measured in the same run, so the ratios hold on any machine.

#include "core/log_memory.h"
#include "realistic_log.h"
#include "thread_time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

using quillon::ByteSpan;
using quillon::kLogMemorySize;
using quillon::kLogPageSize;
using quillon::kLogRecordSize;
using quillon::kRecordsPerPage;
using quillon::LogRecordBytes;
using quillon::SampleValues;

constexpr int kRepeats = 15;

template <typename Run> double BestMilliseconds(Run&& run) {
  return quillon::bench::BestMilliseconds(kRepeats, run);
}

void Report(const char* what, std::size_t records, double ms, double baselineMs, double goalMs) {
  std::printf("%-34s %8.2f ms  %7.1f M records/s  %6.1fx copy baseline  goal %5.0f ms: %s\n", what,
              ms, static_cast<double>(records) / ms / 1000.0, ms / baselineMs, goalMs,
              ms < goalMs ? "met" : "MISSED");
}

} // namespace

int main() {
  const std::vector<std::uint8_t> memory = quillon::bench::RealisticMemory();
  const ByteSpan bytes(memory);
  volatile std::uint64_t sink = 0;

  // (a) Baseline: copy the 8 MB.
  std::vector<std::uint8_t> copy(memory.size());
  const double copyMs = BestMilliseconds([&] {
    std::memcpy(copy.data(), memory.data(), memory.size());
    sink = sink + copy[copy.size() / 2];
  });

  // (b) Decode every record as the chart walk does.
  std::size_t decoded = 0;
  const double decodeMs = BestMilliseconds([&] {
    SampleValues values;
    double checksum = 0;
    const auto end = quillon::WalkChartRecords(bytes, values, [&](const SampleValues& v) {
      checksum += v.temperatureC + v.dewPoint + static_cast<double>(v.dateText.size());
    });
    decoded = end.recordsVisited;
    sink = sink + static_cast<std::uint64_t>(checksum);
  });

  // (b') The same walk as a chart uses it: readings per record, texts only when shown.
  std::size_t walked = 0;
  const double readingsMs = BestMilliseconds([&] {
    SampleValues values;
    double checksum = 0;
    const auto end = quillon::WalkChartReadings(
        bytes, values, [&](const SampleValues& v, LogRecordBytes record) {
          checksum += v.temperatureC + v.dewPoint + record[4];
        });
    walked = end.recordsVisited;
    sink = sink + static_cast<std::uint64_t>(checksum);
  });

  // (c) Format every CSV row into a reused buffer, against copying as many bytes.
  std::string csv;
  csv.reserve(64 * quillon::kRecordsPerMemory);
  std::size_t rows = 0;
  const double csvMs = BestMilliseconds([&] {
    csv.clear();
    const auto end = quillon::WalkCsvRecords(bytes, [&](LogRecordBytes record) {
      const quillon::CsvLine line = quillon::FormatCsvLine(record, quillon::kDeviceTypeWithLight);
      csv.append(line.view());
      csv.append("\r\n");
    });
    rows = end.recordsVisited;
    sink = sink + csv.size();
  });
  const std::string csvSource(csv.size(), 'x');
  std::string csvCopy(csv.size(), ' ');
  const double csvCopyMs = BestMilliseconds([&] {
    std::memcpy(csvCopy.data(), csvSource.data(), csvSource.size());
    sink = sink + static_cast<unsigned char>(csvCopy[csvCopy.size() / 2]);
  });

  std::printf("log memory: %zu bytes, %zu records; CSV output %zu bytes (best of %d runs)\n",
              memory.size(), decoded, csv.size(), kRepeats);
  std::printf("%-34s %8.2f ms\n", "copy 8 MB (baseline)", copyMs);
  std::printf("%-34s %8.2f ms  (date-time texts per record, for comparison)\n",
              "decode every record with texts", decodeMs);
  Report("decode every record", walked, readingsMs, copyMs, 10.0);
  std::printf("%-34s %8.2f ms\n", "copy CSV-sized output (baseline)", csvCopyMs);
  Report("format every CSV row", rows, csvMs, csvCopyMs, 150.0);
  return decoded == quillon::kRecordsPerMemory && walked == decoded && rows == decoded ? 0 : 1;
}
