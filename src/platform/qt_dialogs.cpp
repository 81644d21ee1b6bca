#include "platform/qt_dialogs.h"

#include "platform/file_dialog_text.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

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

// Room in a title bar beside the caption: the window's icon, its close, maximise and minimise
// buttons, and the gaps between them.
constexpr int kTitleBarRoom = 160;

// A box sizes itself to its text, but a window manager draws the caption in the title bar, so a
// long caption over a short text is cut off. A spacer as wide as the caption needs holds the
// box open; title bars are commonly bold.
void FitCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid)
    return;
  QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  titleFont.setBold(true);
  const int needed = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
  // The layout owns the spacer.
  grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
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
  FitCaption(box);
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

std::optional<std::string> QtDialogs::AskText(const std::string& caption,
                                              const std::string& prompt) {
  bool accepted = false;
  const QString text =
      QInputDialog::getText(parent_, QString::fromStdString(caption),
                            QString::fromStdString(prompt), QLineEdit::Normal, {}, &accepted);
  if (!accepted)
    return std::nullopt;
  return text.toStdString();
}

} // namespace quillon
