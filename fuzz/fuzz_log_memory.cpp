// A log image of any length and content: both walks, the CSV rows and the raw block helpers.
#include "core/log_memory.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace {
// One page and the start of the next: a walk crossing from page to page, ending on a part page
// or on an erased record, and the raw block marker bytes of page 0. Longer inputs only repeat
// records at a cost per record.
constexpr std::size_t kImageBytes = quillon::kLogPageSize + 4 * quillon::kLogRecordSize;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  size = std::min(size, kImageBytes);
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
