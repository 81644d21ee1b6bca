#pragma once
// The setup window: wireless, network and service settings, file store, firmware, reboot.

#include <QDialog>

namespace quillon {

class TForm2 : public QDialog {
  Q_OBJECT
public:
  static constexpr int kClientWidth = 701;
  static constexpr int kClientHeight = 367;

  explicit TForm2(QWidget* parent = nullptr);
};

} // namespace quillon
