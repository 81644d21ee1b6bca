#pragma once
// A borderless progress gauge: a coloured bar over the button face, the percentage in the middle.

#include <QColor>
#include <QWidget>

namespace quillon {

class Gauge : public QWidget {
  Q_OBJECT
public:
  explicit Gauge(QWidget* parent = nullptr);

  void SetMaximum(qint64 maximum);
  void SetProgress(qint64 progress);
  void SetBarColour(QColor colour);
  qint64 Maximum() const { return maximum_; }
  qint64 Progress() const { return progress_; }
  QColor BarColour() const { return barColour_; }
  int Percent() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  qint64 maximum_ = 100;
  qint64 progress_ = 0;
  QColor barColour_ = Qt::black;
};

} // namespace quillon
