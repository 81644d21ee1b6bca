// A log image of any length and content: both walks, the CSV rows and the raw block helpers.
#include "core/log_memory.h"

#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  quillon::SampleValues values;
  std::size_t visited = 0;
  quillon::WalkChartRecords(image, values, [&](const quillon::SampleValues& v) {
    visited += quillon::PointLabel(v).size();
  });
  const std::uint8_t deviceType = quillon::DeviceTypeOfRawBlock(image);
  quillon::WalkCsvRecords(image, [&](quillon::LogRecordBytes record) {
    visited += quillon::FormatCsvLine(record, deviceType).size();
    visited += quillon::CsvTraceText(record).size();
  });
  if (size >= 256) {
    std::vector<std::uint8_t> copy(image.begin(), image.end());
    quillon::PrepareRawBlockFile(copy, deviceType);
  }
  return visited == static_cast<std::size_t>(-1);
}
