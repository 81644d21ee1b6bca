#pragma once
// A filled rectangle with a one-pixel outline, used as an output lamp.

#include <QColor>
#include <QWidget>

namespace quillon {

class Shape : public QWidget {
  Q_OBJECT
public:
  explicit Shape(QWidget* parent = nullptr);

  void SetColours(QColor brush, QColor pen);
  QColor BrushColour() const { return brush_; }
  QColor PenColour() const { return pen_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QColor brush_ = Qt::white;
  QColor pen_ = Qt::black;
};

} // namespace quillon
