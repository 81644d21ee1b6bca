#pragma once
// Draws a logger's day of temperatures inside its table cell: the points (QPolygonF of Unix
// seconds and °C) are the cell's data, scaled to the cell, in the state's colour.

#include <QStyledItemDelegate>

namespace quillon {

class SparklineDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  static constexpr int kPointsRole = Qt::UserRole + 1;
  static constexpr int kColourRole = Qt::UserRole + 2;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

} // namespace quillon
