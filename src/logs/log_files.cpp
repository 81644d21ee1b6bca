#include "logs/log_files.h"

#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <memory>

namespace quillon {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A row is at most CsvLine's capacity; reserving that much per record avoids regrowth.
constexpr std::size_t kRowReserve = 48;

QString PathText(const std::string& path) {
  return QString::fromStdString(path);
}

} // namespace

void AppendCsvRows(ByteSpan content, std::uint8_t deviceType, CsvDocument& document,
                   bool withTrace) {
  const ByteSpan valid = LogBytesToWalk(content, content.size());
  document.text.reserve(document.text.size() + valid.size() / kLogRecordSize * kRowReserve);
  const LogWalkEnd end = WalkCsvRecords(valid, [&](LogRecordBytes record) {
    const CsvLine line = FormatCsvLine(record, deviceType);
    document.text.append(line.view());
    document.text.append(kLineEnd);
    ++document.rows;
    if (withTrace)
      document.traceLines.emplace_back(CsvTraceText(record).view());
  });
  document.eofLength = end.eofLength;
}

CsvDocument BuildCsvDocument(ByteSpan content, std::uint8_t deviceType, bool withTrace) {
  CsvDocument document;
  document.text.append(CsvHeader(deviceType));
  document.text.append(kLineEnd);
  AppendCsvRows(content, deviceType, document, withTrace);
  return document;
}

std::vector<std::uint8_t> RawLogFileBytes(ByteSpan content, std::uint8_t deviceType) {
  std::vector<std::uint8_t> bytes(content.begin(), content.end());
  PrepareRawBlockFile(bytes, deviceType);
  return bytes;
}

std::string WithQnbExtension(const std::string& path) {
  if (QFileInfo(PathText(path)).suffix().compare("qnb", Qt::CaseInsensitive) == 0)
    return path;
  return path + ".qnb";
}

std::optional<std::string> WriteWholeFile(const std::string& path, std::string_view bytes) {
  QSaveFile file(PathText(path));
  if (!file.open(QIODevice::WriteOnly))
    return file.errorString().toStdString();
  const auto size = static_cast<qint64>(bytes.size());
  if (file.write(bytes.data(), size) != size) {
    const std::string error = file.errorString().toStdString();
    file.cancelWriting();
    return error;
  }
  if (!file.commit())
    return file.errorString().toStdString();
  return std::nullopt;
}

std::optional<std::string> WriteWholeFile(const std::string& path, ByteSpan bytes) {
  return WriteWholeFile(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> WriteWholeFiles(const std::vector<FileToWrite>& files) {
  std::vector<std::unique_ptr<QSaveFile>> pending;
  for (const FileToWrite& entry : files) {
    auto file = std::make_unique<QSaveFile>(PathText(entry.path));
    const auto size = static_cast<qint64>(entry.bytes.size());
    // flush() hands the bytes to the system now, so a full disk shows here, before any rename.
    if (!file->open(QIODevice::WriteOnly) || file->write(entry.bytes.data(), size) != size ||
        !file->flush()) {
      const std::string error = entry.path + ": " + file->errorString().toStdString();
      for (auto& written : pending)
        written->cancelWriting();
      file->cancelWriting();
      return error;
    }
    pending.push_back(std::move(file));
  }
  // Every file is whole in its temporary place; only the renames remain. A rename that fails
  // after others succeeded leaves those complete new files in place.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (!pending[i]->commit()) {
      const std::string error = files[i].path + ": " + pending[i]->errorString().toStdString();
      for (std::size_t j = i + 1; j < pending.size(); ++j)
        pending[j]->cancelWriting();
      return error;
    }
  }
  return std::nullopt;
}

FileRead ReadRawLogFile(const std::string& path, std::size_t maxBytes) {
  QFile file(PathText(path));
  if (!file.exists())
    return {{}, "the file does not exist"};
  // Only a regular file: a named pipe would hold the program in its open until a writer came.
  if (const RegularFileReader regular(path); !regular.ok())
    return {{}, regular.Error()};
  if (!file.open(QIODevice::ReadOnly))
    return {{}, file.errorString().toStdString()};
  return ReadRawLog(file, maxBytes);
}

FileRead ReadRawLog(QIODevice& device, std::size_t maxBytes) {
  FileRead read;
  const qint64 size = device.size();
  if (size <= 0) {
    read.error = "the file is empty";
    return read;
  }
  if (static_cast<std::size_t>(size) > maxBytes) {
    read.error = "the file has " + std::to_string(size) + " bytes, more than the " +
                 std::to_string(maxBytes) + " a log image holds";
    return read;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  qint64 total = 0;
  while (total < size) {
    const qint64 got = device.read(reinterpret_cast<char*>(bytes.data()) + total, size - total);
    if (got <= 0) {
      read.error = got < 0 ? device.errorString().toStdString()
                           : "the file ended after " + std::to_string(total) + " bytes";
      return read;
    }
    total += got;
  }
  read.bytes = std::move(bytes);
  return read;
}

} // namespace quillon
