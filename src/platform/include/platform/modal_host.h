#pragma once
// Shows a child window modally. Production runs it in its own loop; tests show it and return.

class QDialog;

namespace quillon {

class ModalHost {
public:
  virtual ~ModalHost() = default;
  virtual void ShowModal(QDialog& window) = 0;
};

} // namespace quillon
