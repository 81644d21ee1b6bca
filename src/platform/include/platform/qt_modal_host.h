#pragma once
// Shows a child window in its own modal loop, as the program does.

#include "platform/modal_host.h"

namespace quillon {

class QtModalHost final : public ModalHost {
public:
  void ShowModal(QDialog& window) override;
};

} // namespace quillon
