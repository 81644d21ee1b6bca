/*
 * Draws the window's button pictures at run time into transparent square pixmaps and returns them
 * as icons. Draw owns the pixmap and painter set-up. Each public function supplies only the
 * strokes, on a 24 pixel canvas for picture buttons or a 16 pixel one for launcher glyphs.
 */
#include "window_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <numbers>

namespace quillon::icons {

namespace {

constexpr int kPictureSize = 24;
constexpr int kGlyphSize = 16;
const QColor kInk(0x2F, 0x4F, 0x7F);
const QColor kAccent(0xE0, 0x40, 0x40);

// The painter has to end before QIcon takes the pixmap, so that all drawing is finished.
QIcon Draw(int size, const std::function<void(QPainter&)>& paint) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter);
  painter.end();
  return QIcon(pixmap);
}

} // namespace

QIcon Setup() {
  return Draw(kPictureSize, [](QPainter& p) {
    const QPointF centre(12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    constexpr int kTeeth = 8;
    // Each of the 8 teeth is the same 4 by 5 rectangle, from radius 6 to 11, turned a further 45
    // degrees around the centre. The radius 8 disc drawn next covers the teeth's inner ends.
    for (int tooth = 0; tooth < kTeeth; ++tooth) {
      p.save();
      p.translate(centre);
      p.rotate(360.0 * tooth / kTeeth);
      p.drawRect(QRectF(-2.0, -11.0, 4.0, 5.0));
      p.restore();
    }
    p.drawEllipse(centre, 8.0, 8.0);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, 3.5, 3.5);
  });
}

QIcon FindMe() {
  return Draw(kPictureSize, [](QPainter& p) {
    QPainterPath pin;
    pin.moveTo(12, 23);
    pin.cubicTo(4, 14, 3, 11, 3, 9);
    pin.arcTo(QRectF(3, 0, 18, 18), 180, -180);
    pin.cubicTo(21, 11, 20, 14, 12, 23);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPath(pin);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 9), 3.5, 3.5);
  });
}

QIcon Refresh() {
  return Draw(kPictureSize, [](QPainter& p) {
    p.setPen(QPen(kInk, 3.0, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(4, 4, 16, 16);
    // Qt angles are in sixteenths of a degree. The arc starts at 60 degrees and runs 280, which
    // leaves an 80 degree gap.
    p.drawArc(ring, 60 * 16, 280 * 16); // open at the top right
    // Arrow head at the arc's start (60 degrees), pointing along the turn.
    const double angle = 60.0 * std::numbers::pi / 180.0;
    // The point at 60 degrees on the radius 8 ring is about (16, 5.07), since y grows downward.
    const QPointF tip(12 + 8 * std::cos(angle), 12 - 8 * std::sin(angle));
    QPainterPath head;
    head.moveTo(tip + QPointF(5, 0));
    head.lineTo(tip + QPointF(-2, -5));
    head.lineTo(tip + QPointF(-1, 5));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(head);
  });
}

QIcon Chart() {
  return Draw(kGlyphSize, [](QPainter& p) {
    p.setPen(QPen(Qt::black, 1.0));
    // The axes sit on half-pixel coordinates, so a 1 pixel pen covers whole pixels.
    p.drawLine(QPointF(1.5, 1), QPointF(1.5, 14.5));
    p.drawLine(QPointF(1.5, 14.5), QPointF(15, 14.5));
    p.setPen(QPen(kAccent, 1.5));
    const QPointF line[] = {{3, 11}, {6, 7}, {9, 9}, {12, 4}, {15, 6}};
    p.drawPolyline(line, static_cast<int>(std::size(line)));
  });
}

QIcon Function() {
  return Draw(kGlyphSize, [](QPainter& p) {
    p.setPen(QPen(kInk, 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    p.setPen(QPen(kInk, 1.5));
    for (double y : {5.0, 8.0, 11.0})
      p.drawLine(QPointF(5, y), QPointF(11, y));
  });
}

} // namespace quillon::icons
