/*
 * Draws progress as a bar filled from the left over a face. Each setter stores its value, clamping
 * negative counts to zero, and calls update() so that paintEvent repaints. Fraction sets the bar's
 * width and Percent sets the centred text.
 */
#include "platform/gauge.h"

#include <QPainter>

#include <algorithm>

namespace quillon {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {}

void Gauge::SetMaximum(qint64 maximum) {
  maximum_ = std::max<qint64>(maximum, 0);
  update();
}

void Gauge::SetProgress(qint64 progress) {
  progress_ = std::max<qint64>(progress, 0);
  update();
}

void Gauge::SetBarColour(QColor colour) {
  barColour_ = colour;
  update();
}

void Gauge::SetFace(QColor colour) {
  face_ = colour;
  update();
}

void Gauge::SetShowsPercent(bool shows) {
  showsPercent_ = shows;
  update();
}

double Gauge::Fraction() const {
  if (maximum_ == 0)
    return progress_ > 0 ? 1.0 : 0.0;
  return std::clamp(static_cast<double>(progress_) / static_cast<double>(maximum_), 0.0, 1.0);
}

int Gauge::Percent() const {
  if (maximum_ == 0)
    return progress_ > 0 ? 100 : 0;
  // Progress above the maximum counts as the maximum, and the integer division truncates, so 199
  // of 200 shows 99, not 100.
  return static_cast<int>(std::min(progress_, maximum_) * 100 / maximum_);
}

void Gauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // An unset face falls back to the palette's button colour.
  painter.fillRect(rect(), face_.value_or(palette().color(QPalette::Button)));
  // The width is rounded to the nearest pixel, so a half of 101 pixels fills 51.
  const int filled = static_cast<int>(Fraction() * width() + 0.5);
  painter.fillRect(QRect(0, 0, filled, height()), barColour_);
  if (showsPercent_) {
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, QString("%1%").arg(Percent()));
  }
}

} // namespace quillon

#include "platform/moc_gauge.cpp"
