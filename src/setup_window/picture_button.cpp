/*
 * Draws the setup window's button pictures in code and shows them as clickable labels. Each
 * picture is painted at twice its size on a transparent pixmap with a device pixel ratio of 2.
 * PictureButton sizes itself to the logical size, so the 48 x 48 pixmap from ApplyPicture becomes
 * a 24 x 24 widget. A click is a left press followed by a left release inside the label.
 */
#include "setup_window/picture_button.h"

#include "platform/window_look.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillon {

PictureButton::PictureButton(const QPixmap& picture, QWidget* parent) : QLabel(parent) {
  setPixmap(picture);
  setFixedSize(picture.size() / picture.devicePixelRatio());
  setCursor(Qt::PointingHandCursor);
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
  // Any other button clears the press, so a right press followed by a left release is no click.
  pressed_ = event->button() == Qt::LeftButton;
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  // A disabled button never emits clicked, which keeps it inert while the window runs a flow.
  if (click && isEnabled())
    emit clicked();
}

namespace {
QPixmap Blank(int width, int height) {
  QPixmap picture(width * 2, height * 2);
  picture.setDevicePixelRatio(2.0);
  // Transparent, so the area outside the rounded corners shows the window behind it.
  picture.fill(Qt::transparent);
  return picture;
}
} // namespace

QPixmap ApplyPicture() {
  QPixmap picture = Blank(24, 24);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, 24);
  fill.setColorAt(0, QColor(0x4C, 0xAF, 0x50));
  fill.setColorAt(1, QColor(0x2E, 0x7D, 0x32));
  p.setPen(QPen(QColor(0x1B, 0x5E, 0x20), 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 5, 5);
  p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(6.5, 12.5);
  tick.lineTo(10.5, 16.5);
  tick.lineTo(17.5, 7.5);
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
  return picture;
}

QPixmap ActionPicture(const QString& caption, ActionSymbol symbol) {
  constexpr int kWidth = 178;
  constexpr int kHeight = 29;
  QPixmap picture = Blank(kWidth, kHeight);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, kHeight);
  fill.setColorAt(0, QColor(0xFA, 0xFA, 0xFA));
  fill.setColorAt(1, QColor(0xDC, 0xE3, 0xEA));
  p.setPen(QPen(QColor(0x8A, 0x9B, 0xAD), 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1), 6, 6);

  // The symbol on the left.
  const QRectF mark(10, 6.5, 16, 16);
  const QColor accent = symbol == ActionSymbol::Reset      ? QColor(0xC6, 0x28, 0x28)
                        : symbol == ActionSymbol::Firmware ? QColor(0x15, 0x65, 0xC0)
                                                           : QColor(0x2E, 0x7D, 0x32);
  p.setPen(QPen(accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (symbol) {
  case ActionSymbol::Reboot: // a power symbol
    // Qt takes arc angles in sixteenths of a degree: from 120 degrees over 300, which leaves a 60
    // degree gap at the top for the vertical stroke.
    p.drawArc(mark.adjusted(1, 2, -1, 0), 120 * 16, 300 * 16);
    p.drawLine(QPointF(mark.center().x(), mark.top()),
               QPointF(mark.center().x(), mark.center().y() + 1));
    break;
  case ActionSymbol::Firmware: { // an arrow into a chip
    // The chip is the lower half of the 16 x 16 mark; the shaft ends at mark.top() + 9, one pixel
    // inside the chip's top edge, where the arrowhead's tip also sits.
    p.drawRect(mark.adjusted(2, 8, -2, 0));
    p.drawLine(QPointF(mark.center().x(), mark.top()), QPointF(mark.center().x(), mark.top() + 9));
    QPainterPath head;
    head.moveTo(mark.center().x() - 4, mark.top() + 5);
    head.lineTo(mark.center().x(), mark.top() + 9);
    head.lineTo(mark.center().x() + 4, mark.top() + 5);
    p.drawPath(head);
    break;
  }
  case ActionSymbol::Reset: { // a circular arrow
    // From the top, 270 degrees anticlockwise, leaving the upper right quarter open; the arrowhead
    // sits at the arc's start at the top.
    p.drawArc(mark.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
    QPainterPath head;
    head.moveTo(mark.center().x() - 1, mark.top() - 2);
    head.lineTo(mark.center().x() + 3, mark.top() + 1);
    head.lineTo(mark.center().x() - 1, mark.top() + 4);
    p.drawPath(head);
    break;
  }
  }

  QFont font(look::kFontFamily);
  font.setPixelSize(13);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x1F, 0x2D, 0x3D));
  // The caption box starts at x = 32, past the symbol's right edge at 26, and ends 8 pixels short
  // of the picture's right edge.
  p.drawText(QRectF(32, 0, kWidth - 40, kHeight), Qt::AlignVCenter | Qt::AlignHCenter, caption);
  return picture;
}

} // namespace quillon

#include "setup_window/moc_picture_button.cpp"
