#pragma once
// Bottom-axis ticks of the log chart: whole point indices, each labelled with the date and time
// of its point (date above time), made only for the ticks on screen.

#include "logs/chart_model.h"

#include <qcustomplot.h>

namespace quillon {

class PointLabelTicker : public QCPAxisTicker {
public:
  explicit PointLabelTicker(const ChartData& data) : data_(data) {}

protected:
  double getTickStep(const QCPRange& range) override;
  int getSubTickCount(double tickStep) override;
  QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                       int precision) override;

private:
  const ChartData& data_;
};

} // namespace quillon
