#include "logs/log_files.h"

#include "platform/regular_file.h"
#include "platform/write_target.h"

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
  // A stream named as it is ("-", a named pipe, /dev/null) is written to under that name.
  if (WriteTargetOf(path).kind == WriteTarget::Kind::Stream)
    return path;
  return path + ".qnb";
}

namespace {

// A new file beside the old one, renamed over it only when complete. The target is fixed
// before: only a regular file is ever replaced.
std::unique_ptr<QSaveFile> OpenFileToReplace(const WriteTarget& target, std::string_view bytes,
                                             std::string& error) {
  auto file = std::make_unique<QSaveFile>(PathText(target.path));
  const auto size = static_cast<qint64>(bytes.size());
  // flush() hands the bytes to the system now, so a full disk shows here, before any rename.
  if (!file->open(QIODevice::WriteOnly) || file->write(bytes.data(), size) != size ||
      !file->flush()) {
    error = file->errorString().toStdString();
    file->cancelWriting();
    return nullptr;
  }
  return file;
}

} // namespace

std::optional<std::string> WriteWholeFile(const std::string& path, std::string_view bytes) {
  const WriteTarget target = WriteTargetOf(path);
  if (target.kind == WriteTarget::Kind::Refused)
    return target.refusal;
  if (target.kind == WriteTarget::Kind::Stream)
    return WriteStream(target.path, bytes);
  std::string error;
  const std::unique_ptr<QSaveFile> file = OpenFileToReplace(target, bytes, error);
  if (!file)
    return error;
  if (!file->commit())
    return file->errorString().toStdString();
  return std::nullopt;
}

std::optional<std::string> WriteWholeFile(const std::string& path, ByteSpan bytes) {
  return WriteWholeFile(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> WriteWholeFiles(const std::vector<FileToWrite>& files) {
  std::vector<WriteTarget> targets;
  for (const FileToWrite& entry : files) {
    targets.push_back(WriteTargetOf(entry.path));
    if (targets.back().kind == WriteTarget::Kind::Refused)
      return entry.path + ": " + targets.back().refusal;
  }
  // Files first, whole in their temporary places; then the streams, which cannot be taken back;
  // only then the renames. A stream that fails leaves every old file as it was.
  std::vector<std::unique_ptr<QSaveFile>> pending(files.size());
  const auto cancelAll = [&pending] {
    for (auto& written : pending)
      if (written)
        written->cancelWriting();
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (targets[i].kind != WriteTarget::Kind::File)
      continue;
    std::string error;
    pending[i] = OpenFileToReplace(targets[i], files[i].bytes, error);
    if (!pending[i]) {
      cancelAll();
      return files[i].path + ": " + error;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (targets[i].kind != WriteTarget::Kind::Stream)
      continue;
    if (auto error = WriteStream(targets[i].path, files[i].bytes)) {
      cancelAll();
      return files[i].path + ": " + *error;
    }
  }
  // Only the renames remain. A rename that fails after others succeeded leaves those complete
  // new files in place.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (pending[i] && !pending[i]->commit()) {
      const std::string error = files[i].path + ": " + pending[i]->errorString().toStdString();
      pending[i].reset();
      cancelAll();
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
