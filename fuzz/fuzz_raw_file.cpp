// Any file chosen as a raw log file: read back, then charted and exported as the window does.
// The bytes are read from memory through the file reader's own checks and reads, so each input
// costs no file system round trip.
#include "core/log_memory.h"
#include "logs/log_files.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <cstdint>

namespace {
// One page and the start of the next: a walk crossing from page to page, ending on a part page
// or on an erased record, and the raw block marker bytes of page 0. Longer inputs only repeat
// records at a cost per record.
constexpr std::size_t kFileBytes = quillon::kLogPageSize + 4 * quillon::kLogRecordSize;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  size = std::min(size, kFileBytes);
  QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                               static_cast<qsizetype>(size));
  QBuffer file(&content);
  if (!file.open(QIODevice::ReadOnly))
    return 0;
  // A small limit, so that the too-long path is reached with small inputs too.
  const std::size_t limit = size > 0 && data[0] == 0xEE ? size - 1 : quillon::kLogImageSize;
  const quillon::FileRead read = quillon::ReadRawLog(file, limit);
  if (!read.bytes.empty()) {
    const std::uint8_t type = quillon::DeviceTypeOfRawBlock(read.bytes);
    (void)quillon::BuildCsvDocument(read.bytes, type, true);
    (void)quillon::RawLogFileBytes(read.bytes, type);
  }
  return 0;
}
