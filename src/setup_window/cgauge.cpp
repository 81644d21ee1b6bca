/*
 * A Qt widget that paints a TransferGauge as a bar filled from the left, red or black by the
 * model's red flag, on white.
 */
#include "setup_window/cgauge.h"

#include <QPainter>

#include <algorithm>

namespace quillon {

CGauge::CGauge(const TransferGauge& model, QWidget* parent) : QWidget(parent), model_(model) {}

double CGauge::Fraction() const {
  // With no maximum, the bar is full once any progress was made and empty otherwise, which avoids
  // dividing by zero.
  if (model_.maximum == 0)
    return model_.progress > 0 ? 1.0 : 0.0;
  return std::clamp(static_cast<double>(model_.progress) / static_cast<double>(model_.maximum), 0.0,
                    1.0);
}

QColor CGauge::Foreground() const {
  return model_.red ? QColor(Qt::red) : QColor(Qt::black);
}

void CGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // Rounds to the nearest pixel: half of a 101-pixel width fills 51.
  const int filled = static_cast<int>(Fraction() * width() + 0.5);
  p.fillRect(QRect(0, 0, filled, height()), Foreground());
}

} // namespace quillon
