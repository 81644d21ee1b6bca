#pragma once
// The windows' progress gauge: a bar filled in its colour as far as progress goes towards
// maximum, over its face, with the percentage in the middle where the window wants it.

#include <QColor>
#include <QWidget>

#include <optional>

namespace quillon {

class Gauge : public QWidget {
  Q_OBJECT
public:
  explicit Gauge(QWidget* parent = nullptr);

  void SetMaximum(qint64 maximum);
  void SetProgress(qint64 progress);
  void SetBarColour(QColor colour);
  // The unfilled part; the button face unless set.
  void SetFace(QColor colour);
  void SetShowsPercent(bool shows);

  qint64 Progress() const { return progress_; }
  QColor BarColour() const { return barColour_; }
  // The filled share, 0 to 1. A maximum of 0 (a transfer of exactly one piece) is full as soon
  // as anything moved.
  double Fraction() const;
  int Percent() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  qint64 maximum_ = 100;
  qint64 progress_ = 0;
  QColor barColour_ = Qt::black;
  std::optional<QColor> face_;
  bool showsPercent_ = false;
};

} // namespace quillon
