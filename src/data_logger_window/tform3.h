#pragma once
// The data logger and function window: log configuration, output rules, display, service panel.

#include <QDialog>

namespace quillon {

class TForm3 : public QDialog {
  Q_OBJECT
public:
  static constexpr int kClientWidth = 494;
  static constexpr int kClientHeight = 575;

  explicit TForm3(QWidget* parent = nullptr);
};

} // namespace quillon
