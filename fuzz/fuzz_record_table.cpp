// A record table of any content, the lists built from it and their entries read back.
#include "core/log_memory.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillon::LogRecordTable table{};
  std::copy_n(data, std::min(size, table.size()), table.begin());
  for (const quillon::SegmentEntry& segment : quillon::SegmentListEntries(table)) {
    (void)quillon::ParseSegmentNumber(segment.text);
    for (const quillon::BlockEntry& block : quillon::BlockListEntries(table, segment.segment))
      (void)quillon::ParseBlockNumber(block.text);
  }
  // Entries typed or damaged: any text after the table bytes.
  if (size > table.size()) {
    const std::string_view text(reinterpret_cast<const char*>(data) + table.size(),
                                size - table.size());
    (void)quillon::ParseSegmentNumber(text);
    (void)quillon::ParseBlockNumber(text);
    (void)quillon::BlockListEntries(table, text.empty() ? 0 : text[0]);
  }
  (void)quillon::FormatBlockStamp(table, size);
  return 0;
}
