/*
 * Reparent a widget, then name it, set its geometry, or both; the four-argument Place reuses Adopt
 * before setting the geometry.
 */
#include "platform/placement.h"

#include <QWidget>

namespace quillon::look {

void Adopt(QWidget& widget, QWidget& parent, const char* name) {
  widget.setParent(&parent);
  widget.setObjectName(name);
}

void Place(QWidget& widget, QWidget& parent, QRect geometry) {
  widget.setParent(&parent);
  widget.setGeometry(geometry);
}

void Place(QWidget& widget, QWidget& parent, const char* name, QRect geometry) {
  Adopt(widget, parent, name);
  widget.setGeometry(geometry);
}

} // namespace quillon::look
