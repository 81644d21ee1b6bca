#include "platform/qt_dialogs.h"

#include "platform/file_dialog_text.h"

#include <QFileDialog>
#include <QMessageBox>

namespace quillon {
namespace {

QMessageBox::Icon IconOf(BoxKind kind) {
  switch (kind) {
  case BoxKind::Error:
    return QMessageBox::Critical;
  case BoxKind::Warning:
    return QMessageBox::Warning;
  case BoxKind::Question:
    return QMessageBox::Question;
  case BoxKind::Information:
    return QMessageBox::Information;
  case BoxKind::Plain:
    break;
  }
  return QMessageBox::NoIcon;
}

std::optional<std::string> RunFileDialog(QFileDialog& dialog, const std::string& filter,
                                         const std::string& defaultExtension) {
  dialog.setNameFilter(QString::fromStdString(ToQtNameFilter(filter)));
  const std::string_view suffix = DefaultSuffix(defaultExtension);
  dialog.setDefaultSuffix(QString::fromUtf8(suffix.data(), static_cast<qsizetype>(suffix.size())));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return WithDefaultExtension(dialog.selectedFiles().constFirst().toStdString(), defaultExtension);
}

} // namespace

BoxAnswer QtDialogs::ShowMessage(BoxKind kind, const std::string& caption,
                                 const std::string& text) {
  const bool question = kind == BoxKind::Question;
  QMessageBox box(IconOf(kind), QString::fromStdString(caption), QString::fromStdString(text),
                  question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent_);
  const int clicked = box.exec();
  if (!question)
    return BoxAnswer::Ok;
  // Closing the box any other way is not a yes.
  return clicked == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

std::optional<std::string> QtDialogs::OpenFileName(const std::string& filter,
                                                   const std::string& defaultExtension) {
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return RunFileDialog(dialog, filter, defaultExtension);
}

std::optional<std::string> QtDialogs::SaveFileName(const std::string& filter,
                                                   const std::string& defaultExtension,
                                                   const std::string& previousName) {
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!previousName.empty())
    dialog.selectFile(QString::fromStdString(previousName));
  return RunFileDialog(dialog, filter, defaultExtension);
}

} // namespace quillon
