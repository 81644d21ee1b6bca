/*
 * Labels a QCustomPlot range plot with axis titles taken from the series each value axis carries,
 * and with legend entries for limit bands drawn by a custom legend item. TitleAxes and
 * NameLimitsInLegend only read the RangePlot. The legend pass first removes the limit entries an
 * earlier call added, so calling it again on the same plot replaces them rather than piling up
 * duplicates.
 */
#include "plot_labels.h"

#include <qcustomplot.h>

#include <algorithm>
#include <utility>

namespace quillon {

namespace {

// Alpha out of 255. It is the same value range_plot.cpp uses to shade bands, so the icon matches
// the band it stands for.
constexpr int kIconShadeAlpha = 28; // as light as the band it stands for

// A legend entry for a limit: the band's shade with its dashed bound, and the limit's name.
class LimitLegendItem final : public QCPAbstractLegendItem {
public:
  LimitLegendItem(QCPLegend& legend, QColor colour, QString name)
      : QCPAbstractLegendItem(&legend), colour_(colour), name_(std::move(name)) {}

protected:
  // Draws the name to the right of the icon and its padding. It then fills the icon with the
  // translucent shade and draws a 1-pixel dashed line across the icon's vertical middle in the
  // limit's full colour.
  void draw(QCPPainter* painter) override {
    painter->setFont(mFont);
    painter->setPen(mTextColor);
    const QSize icon = mParentLegend->iconSize();
    const QRect text = painter->fontMetrics().boundingRect(0, 0, 0, icon.height(),
                                                           Qt::TextDontClip, name_);
    const QRect iconRect(mRect.topLeft(), icon);
    const int textHeight = std::max(text.height(), icon.height());
    painter->drawText(mRect.x() + icon.width() + mParentLegend->iconTextPadding(), mRect.y(),
                      text.width(), textHeight, Qt::TextDontClip, name_);
    QColor shade = colour_;
    shade.setAlpha(kIconShadeAlpha);
    painter->fillRect(iconRect, shade);
    painter->setPen(QPen(colour_, 1, Qt::DashLine));
    const int middle = iconRect.center().y();
    painter->drawLine(QLineF(iconRect.left(), middle, iconRect.right(), middle));
  }

  // Must agree with draw. The width is icon width plus padding plus text width, and the height is
  // the taller of text and icon; both include the item's margins. The legend sizes the entry from
  // this.
  QSize minimumOuterSizeHint() const override {
    const QSize icon = mParentLegend->iconSize();
    const QRect text = QFontMetrics(mFont).boundingRect(0, 0, 0, icon.height(), Qt::TextDontClip,
                                                        name_);
    return {icon.width() + mParentLegend->iconTextPadding() + text.width() + mMargins.left() +
                mMargins.right(),
            std::max(text.height(), icon.height()) + mMargins.top() + mMargins.bottom()};
  }

private:
  QColor colour_;
  QString name_;
};

// Collects the titles of the series on one value axis, joined with ", ". The result is empty when
// that axis carries no series, which leaves the axis untitled.
QString TitlesOf(const RangePlot& range, bool rightAxis) {
  QStringList titles;
  for (const PlotSeries& series : range.series)
    if (series.rightAxis == rightAxis)
      titles.append(series.title);
  return titles.join(", ");
}

} // namespace

void TitleAxes(QCustomPlot& plot, const RangePlot& range) {
  plot.xAxis->setLabel("Date and time (logger clock)");
  plot.yAxis->setLabel(TitlesOf(range, false));
  plot.yAxis2->setLabel(TitlesOf(range, true));
}

void NameLimitsInLegend(QCustomPlot& plot, const RangePlot& range) {
  QCPLegend& legend = *plot.legend;
  // Walks backwards so that removing an entry does not shift the indices still to visit. Only
  // entries of this class are removed; the graphs' own series entries stay.
  for (int i = legend.itemCount() - 1; i >= 0; --i)
    if (dynamic_cast<LimitLegendItem*>(legend.item(i)) != nullptr)
      legend.removeItem(i);
  for (const PlotBand& band : range.bands) {
    // Bands without a title, and bands whose series index falls outside range.series, get no
    // legend entry.
    if (band.title.isEmpty() || band.series < 0 ||
        band.series >= static_cast<int>(range.series.size()))
      continue;
    const QColor colour = range.series[static_cast<std::size_t>(band.series)].colour;
    legend.addItem(new LimitLegendItem(legend, colour, band.title)); // owned by the legend
  }
}

} // namespace quillon
