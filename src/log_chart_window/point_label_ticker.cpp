#include "point_label_ticker.h"

#include <algorithm>
#include <cmath>

namespace quillon {

double PointLabelTicker::getTickStep(const QCPRange& range) {
  // Points sit on whole indices; a tick between two of them would have no label.
  return std::max(1.0, std::round(QCPAxisTicker::getTickStep(range)));
}

int PointLabelTicker::getSubTickCount(double tickStep) {
  return tickStep >= 5.0 ? 4 : 0;
}

QString PointLabelTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                                       int precision) {
  const double index = std::round(tick);
  if (index < 0.0 || index >= static_cast<double>(data_.PointCount()))
    return QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
  QString label = QString::fromStdString(data_.PointLabel(static_cast<std::size_t>(index)));
  const qsizetype dash = label.indexOf('-');
  if (dash > 0)
    label[dash] = '\n';
  return label;
}

} // namespace quillon
