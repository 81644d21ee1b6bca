#pragma once
// Dialogs shown with QMessageBox and QFileDialog.

#include "platform/dialogs.h"

class QWidget;

namespace quillon {

class QtDialogs final : public Dialogs {
public:
  // parent (not owned, may be null) centres the boxes over a window.
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}

  BoxAnswer ShowMessage(BoxKind kind, const std::string& caption, const std::string& text) override;
  std::optional<std::string> OpenFileName(const std::string& filter,
                                          const std::string& defaultExtension) override;
  std::optional<std::string> SaveFileName(const std::string& filter,
                                          const std::string& defaultExtension,
                                          const std::string& previousName) override;
  std::optional<std::string> AskText(const std::string& caption,
                                     const std::string& prompt) override;

private:
  QWidget* parent_;
};

} // namespace quillon
