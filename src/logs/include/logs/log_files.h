#pragma once
// The files of the log image: the raw block file (.qnb) and its CSV. Files are written through
// QSaveFile, so an old file is replaced only by a complete new one, and read whole into a
// buffer of their own before anything else sees them. Only a regular file is ever replaced: a
// named pipe, a character device or "-" (standard output) is written to as a stream, and
// anything else is refused.

#include "core/log_memory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QIODevice;

namespace quillon {

// The CSV of some log bytes: the header and one row per written record, each ended by CR LF.
struct CsvDocument {
  std::string text;
  std::size_t rows = 0;
  // "TempC=>00FD:00FD" per row, when asked for; appended to the trace in one batch.
  std::vector<std::string> traceLines;
  // The end-of-data counter of the walk ("EOF Len:" + it).
  std::optional<std::uint32_t> eofLength;
};

// Only the rows; no header (for joining several blocks under one header).
void AppendCsvRows(ByteSpan content, std::uint8_t deviceType, CsvDocument& document,
                   bool withTrace);
// Header and rows.
CsvDocument BuildCsvDocument(ByteSpan content, std::uint8_t deviceType, bool withTrace);

// The bytes of a raw log file of content: the content with byte 254 = 1 and byte 255 = the
// device type (when it is long enough to hold them).
std::vector<std::uint8_t> RawLogFileBytes(ByteSpan content, std::uint8_t deviceType);
// path with ".qnb" appended unless it already ends in it (any letter case) or names a stream.
std::string WithQnbExtension(const std::string& path);

// Writes bytes to path as one whole: nothing when done, else why not (the old file, if any, is
// left as it was; a stream may have taken part of the bytes, and the message says how many).
std::optional<std::string> WriteWholeFile(const std::string& path, std::string_view bytes);
std::optional<std::string> WriteWholeFile(const std::string& path, ByteSpan bytes);

// Several files that belong together: all are written in full before any replaces its old
// file, and the streams among them before the renames. Nothing when done, else why not
// (nothing of this run is left behind in a file).
struct FileToWrite {
  std::string path;
  std::string bytes;
};
std::optional<std::string> WriteWholeFiles(const std::vector<FileToWrite>& files);

struct FileRead {
  std::vector<std::uint8_t> bytes;
  std::string error; // empty when read

  bool ok() const { return error.empty(); }
};
// Reads a raw log file whole: a missing, unreadable, empty or longer than maxBytes file gives an
// error and no bytes.
FileRead ReadRawLogFile(const std::string& path, std::size_t maxBytes = kLogImageSize);
// The same checks and reading on a device already open for reading (the file, or bytes in memory).
FileRead ReadRawLog(QIODevice& device, std::size_t maxBytes = kLogImageSize);

} // namespace quillon
