/*
 * Helpers for fonts and colours: a font in the shared family sized in pixels, and background and
 * text colours set through a copy of the widget's palette.
 */
#include "platform/window_look.h"

#include <QPalette>
#include <QWidget>

namespace quillon::look {

QFont PixelFont(int pixels, bool bold, bool italic) {
  QFont font(kFontFamily);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

void SetBackground(QWidget& widget, QRgb rgb) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, QColor(rgb));
  widget.setPalette(palette);
  // Without auto-fill, the palette's Window colour is not painted behind the widget.
  widget.setAutoFillBackground(true);
}

void SetTextColour(QWidget& widget, QColor colour) {
  QPalette palette = widget.palette();
  // An unchanged colour skips setPalette, so repeated calls leave the widget alone.
  if (palette.color(QPalette::Active, QPalette::WindowText) == colour)
    return;
  palette.setColor(QPalette::Active, QPalette::WindowText, colour);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  widget.setPalette(palette);
}

QColor TextColour(const QWidget& widget) {
  return widget.palette().color(QPalette::Active, QPalette::WindowText);
}

} // namespace quillon::look
