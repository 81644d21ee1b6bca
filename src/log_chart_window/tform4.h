#pragma once
// The log chart window: log download, records, raw file and CSV, chart and live chart.

#include <QDialog>

namespace quillon {

class TForm4 : public QDialog {
  Q_OBJECT
public:
  static constexpr int kClientWidth = 744;
  static constexpr int kClientHeight = 542;

  explicit TForm4(QWidget* parent = nullptr);
};

} // namespace quillon
