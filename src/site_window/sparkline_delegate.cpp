#include "sparkline_delegate.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace quillon {

void SparklineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index); // background and selection
  const auto points = index.data(kPointsRole).value<QPolygonF>();
  if (points.size() < 2)
    return;
  const QRectF box = QRectF(option.rect).adjusted(3, 3, -3, -3);
  const QRectF span = points.boundingRect();
  const double width = std::max(span.width(), 1.0);
  // A flat day is drawn as a line across the middle, not blown up to the cell's height.
  const double height = std::max(span.height(), 0.5);
  const double middle = span.center().y();
  QPolygonF line;
  line.reserve(points.size());
  for (const QPointF& p : points)
    line << QPointF(box.left() + (p.x() - span.left()) / width * box.width(),
                    box.center().y() - (p.y() - middle) / height * box.height());
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(QPen(index.data(kColourRole).value<QColor>(), 1.2));
  painter->drawPolyline(line);
  painter->restore();
}

} // namespace quillon
