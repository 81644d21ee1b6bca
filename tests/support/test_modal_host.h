#pragma once
// Shows child windows without a modal loop, so a test can work them and carry on, and keeps a
// record of what was shown.

#include "platform/modal_host.h"

#include <QDialog>
#include <QPointer>

#include <vector>

namespace quillon {

class TestModalHost final : public ModalHost {
public:
  void ShowModal(QDialog& window) override {
    window.show();
    shown_.emplace_back(&window);
  }

  // In showing order; an entry turns null once its window is destroyed.
  const std::vector<QPointer<QDialog>>& Shown() const { return shown_; }

private:
  std::vector<QPointer<QDialog>> shown_;
};

} // namespace quillon
