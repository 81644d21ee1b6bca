#pragma once
// The text of a PDF as a reader copies it out: pdftotext (poppler-utils) run on the file.

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <optional>
#include <string>

namespace quillon::testing {

inline bool HavePdfToText() {
  return !QStandardPaths::findExecutable("pdftotext").isEmpty();
}

// The text in reading order, pages separated by form feeds, each run of blanks made one blank
// (how wide the layout spaces the columns is the layout's business); nothing when pdftotext
// failed.
inline std::optional<std::string> PdfText(const QString& path) {
  QProcess process;
  process.start("pdftotext", {"-layout", path, "-"});
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return std::nullopt;
  std::string text;
  for (const char c : process.readAllStandardOutput().toStdString())
    if (c != ' ' || text.empty() || text.back() != ' ')
      text += c;
  return text;
}

} // namespace quillon::testing
