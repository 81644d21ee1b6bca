#pragma once
// Placing the windows' controls: each on its parent at its place, named as the window names it.

#include <QRect>

class QWidget;

namespace quillon::look {

// On its parent, named as the window names it; the caller places it.
void Adopt(QWidget& widget, QWidget& parent, const char* name);
void Place(QWidget& widget, QWidget& parent, QRect geometry);
void Place(QWidget& widget, QWidget& parent, const char* name, QRect geometry);

} // namespace quillon::look
