// Any file chosen as a raw log file: read back, then charted and exported as the window does.
#include "core/log_memory.h"
#include "log_chart_window/log_files.h"

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QTemporaryDir dir;
  const std::string path = dir.filePath("input.qnb").toStdString();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // A small limit, so that the too-long path is reached with small inputs too.
  const std::size_t limit = size > 0 && data[0] == 0xEE ? size - 1 : quillon::kLogImageSize;
  const quillon::FileRead read = quillon::ReadRawLogFile(path, limit);
  if (!read.bytes.empty()) {
    const std::uint8_t type = quillon::DeviceTypeOfRawBlock(read.bytes);
    (void)quillon::BuildCsvDocument(read.bytes, type, true);
    (void)quillon::RawLogFileBytes(read.bytes, type);
  }
  return 0;
}
