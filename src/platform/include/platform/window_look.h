#pragma once
// The windows' look: the system colours they are drawn in and their font.

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>

class QWidget;

namespace quillon::look {

// The desktop system colours the windows use, as 0xRRGGBB.
inline constexpr QRgb k3DLight = 0xE3E3E3;
inline constexpr QRgb kScrollBar = 0xC8C8C8;
inline constexpr QRgb kMenu = 0xF0F0F0;
inline constexpr QRgb kGrayText = 0x6D6D6D;
inline constexpr QRgb kWindow = 0xFFFFFF;
inline constexpr QRgb kBtnFace = 0xF0F0F0;
inline constexpr QRgb kInactiveCaption = 0xBFCDDB;
inline constexpr QRgb kGradientInactiveCaption = 0xD7E4F2;
// Named colours.
inline constexpr QRgb kMaroon = 0x800000;
inline constexpr QRgb kGreen = 0x008000;
inline constexpr QRgb kRed = 0xFF0000;

// Tahoma and Calibri are not on a Linux desktop; this family has close metrics and is packaged
// everywhere.
inline constexpr const char* kFontFamily = "Liberation Sans";

QFont PixelFont(int pixels, bool bold = false, bool italic = false);

// Colours from the link's 0xRRGGBB values.
inline QColor Colour(std::uint32_t rgb) {
  return QColor(static_cast<QRgb>(rgb & 0xFFFFFFu));
}

// Background of a window or group box.
void SetBackground(QWidget& widget, QRgb rgb);
// Text colour of the enabled states; the disabled state keeps the style's greyed text.
void SetTextColour(QWidget& widget, QColor colour);
QColor TextColour(const QWidget& widget);

} // namespace quillon::look
