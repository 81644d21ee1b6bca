#pragma once
// The transfer gauge: a thin bar along the window's bottom edge, filled in its foreground colour
// as far as progress goes towards maximum. It draws the flows' gauge model.

#include "setup_window/transfer_gauge.h"

#include <QWidget>

namespace quillon {

class CGauge : public QWidget {
  Q_OBJECT
public:
  explicit CGauge(const TransferGauge& model, QWidget* parent = nullptr);

  // The filled share, 0 to 1. A maximum of 0 (a transfer of exactly one piece) is full as soon
  // as anything moved.
  double Fraction() const;
  QColor Foreground() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  const TransferGauge& model_;
};

} // namespace quillon
