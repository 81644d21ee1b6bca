/*
 * Draws a rectangle that fills the widget, with one colour for the fill and one for the outline,
 * and repaints only when SetColours gets a new pair.
 */
#include "main_window/shape.h"

#include <QPainter>

namespace quillon {

Shape::Shape(QWidget* parent) : QWidget(parent) {}

void Shape::SetColours(QColor brush, QColor pen) {
  // Returning early on an unchanged pair skips the repaint, since Render sets these colours on
  // every change.
  if (brush == brush_ && pen == pen_)
    return;
  brush_ = brush;
  pen_ = pen;
  update();
}

void Shape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(pen_);
  painter.setBrush(brush_);
  // The outline lies inside the widget's rectangle.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace quillon

#include "main_window/moc_shape.cpp"
