// A record table of any content, the lists built from it and their entries read back.
// An input is one segment's row of the table (the other rows stay unused) and the segment whose
// block list is built, so each input costs one segment's work; the row and the segment vary
// together from input to input. After the row, any text is read back as a typed entry.
#include "core/log_memory.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {
// An entry text is read by its first three characters; a few more cover the "--" of an empty
// list and texts that merely start like an entry. Longer inputs add nothing but time.
constexpr std::size_t kEntryTextBytes = 8;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  // -1 and 8 are outside the table: the lists must stay empty for them.
  const int segment = data[0] % (quillon::kLogSegmentCount + 2) - 1;
  const std::size_t rowBytes = std::min(size - 1, quillon::kSegmentRowSize);
  const std::size_t textBytes = std::min(size - 1 - rowBytes, kEntryTextBytes);

  quillon::LogRecordTable table{};
  const std::size_t row = static_cast<std::size_t>(std::clamp(segment, 0, quillon::kLogSegmentCount - 1));
  std::copy_n(data + 1, rowBytes, table.begin() + row * quillon::kSegmentRowSize);
  for (const quillon::SegmentEntry& entry : quillon::SegmentListEntries(table))
    (void)quillon::ParseSegmentNumber(entry.text);
  for (const quillon::BlockEntry& block : quillon::BlockListEntries(table, segment))
    (void)quillon::ParseBlockNumber(block.text);

  // Entries typed or damaged: any text after the row.
  if (textBytes > 0) {
    const std::string_view text(reinterpret_cast<const char*>(data) + 1 + rowBytes, textBytes);
    (void)quillon::ParseSegmentNumber(text);
    (void)quillon::ParseBlockNumber(text);
    (void)quillon::BlockListEntries(table, text[0]);
  }
  // Any offset, inside the table or not.
  (void)quillon::FormatBlockStamp(table, row * quillon::kSegmentRowSize + data[size - 1] * 8U);
  return 0;
}
