/*
 * A progress widget that keeps a maximum and a progress clamped to 0..maximum. Each setter
 * repaints. The painted bar width and the centred percentage both come from progress divided by
 * maximum.
 */
#include "log_chart_window/gauge.h"

#include <QPainter>

#include <algorithm>

namespace quillon {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {}

void Gauge::SetMaximum(qint64 maximum) {
  maximum_ = std::max<qint64>(maximum, 0);
  update();
}

void Gauge::SetProgress(qint64 progress) {
  // The clamp uses the current maximum, so set the maximum before the progress.
  progress_ = std::clamp<qint64>(progress, 0, maximum_);
  update();
}

void Gauge::SetBarColour(QColor colour) {
  barColour_ = colour;
  update();
}

int Gauge::Percent() const {
  // Integer division truncates: 2 of 3 shows 66%. A zero maximum shows 0% and an empty bar.
  return maximum_ > 0 ? static_cast<int>(progress_ * 100 / maximum_) : 0;
}

void Gauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  const int filled = maximum_ > 0 ? static_cast<int>(width() * progress_ / maximum_) : 0;
  painter.fillRect(QRect(0, 0, filled, height()), barColour_);
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawText(rect(), Qt::AlignCenter, QString("%1%").arg(Percent()));
}

} // namespace quillon
