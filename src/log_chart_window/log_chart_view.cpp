/*
 * Draws ChartData on a QCustomPlot whose keys are point indices; a ticker built over the same data
 * labels the x axis. The view keeps a home range for one of three modes, a page, the live view or
 * all points. ComputeHome derives it from the shown series and ApplyHome sets it on the axes.
 * IsZoomed compares the axes with home, so any pan, wheel or band zoom counts as zoomed. Band
 * zooms push the ranges before them onto zoomHistory_, which UndoZoom pops and every change of
 * home clears. Limit items are rebuilt from limits_ and hide with their series. Keys reach
 * HandleKey through an event filter on the plot.
 */
#include "log_chart_window/log_chart_view.h"

#include "point_label_ticker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

constexpr QRgb kTitleColour = 0xFF0080;
constexpr int kAxisLineWidth = 3;
constexpr int kSeriesPenWidth = 3;
constexpr int kLegendWidth = 112;
// Both axes of a chart with no points run from 0 to this.
constexpr double kEmptyAxisMaximum = kEmptyValueRangeHigh;
// Room to the right of the newest point in the live view, counted in points.
constexpr double kLiveAxisHeadroom = 200.0;
constexpr int kLimitBandAlpha = 28;

QColor SeriesColour(int series) {
  // Indexes the looks table directly, so callers pass a series within 0..SeriesCount()-1.
  return QColor(static_cast<QRgb>(kChartSeriesLooks[static_cast<std::size_t>(series)].rgb));
}

// A short thick line in the series colour, as the legend shows it beside the check box.
QIcon SeriesIcon(int series) {
  QPixmap pixmap(18, 10);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QPen(SeriesColour(series), kSeriesPenWidth));
  painter.drawLine(1, 5, 17, 5);
  return QIcon(pixmap);
}

} // namespace

LogChartView::LogChartView(QWidget* parent)
    : QWidget(parent), plot_(new QCustomPlot(this)), legend_(new QWidget(this)),
      indicator_(new QLabel(legend_)), band_(QRubberBand::Rectangle) {
  setObjectName("Chart1");
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 4, 0);
  layout->setSpacing(0);
  layout->addWidget(plot_, 1);
  layout->addWidget(legend_);
  legend_->setFixedWidth(kLegendWidth);
  auto* legendLayout = new QVBoxLayout(legend_);
  legendLayout->setContentsMargins(4, 36, 0, 8);
  legendLayout->addStretch(1);
  legendLayout->addWidget(indicator_);
  indicator_->setObjectName("PageIndicator");
  indicator_->setWordWrap(true);

  plot_->setObjectName("Plot");
  plot_->setPlottingHint(QCP::phFastPolylines, true);
  plot_->setNoAntialiasingOnDrag(true);
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
  plot_->setFocusPolicy(Qt::StrongFocus);
  // Clicking the view gives the plot the focus, so the event filter sees its key presses.
  setFocusProxy(plot_);
  plot_->installEventFilter(this);

  title_ = new QCPTextElement(plot_);
  QFont titleFont = font();
  titleFont.setPixelSize(18);
  titleFont.setBold(true);
  title_->setFont(titleFont);
  title_->setTextColor(QColor(kTitleColour));
  plot_->plotLayout()->insertRow(0);
  plot_->plotLayout()->addElement(0, 0, title_);

  for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis})
    axis->setBasePen(QPen(Qt::black, kAxisLineWidth));
  plot_->xAxis->setLabel("Time/Date");
  plot_->yAxis->setLabel("Value");
  // Values keep the decimal point of the readings and the CSV whatever the desktop's language.
  QLocale numbers = QLocale::c();
  numbers.setNumberOptions(QLocale::OmitGroupSeparator);
  plot_->setLocale(numbers);
  plot_->yAxis->setNumberFormat("f");
  plot_->yAxis->setNumberPrecision(1);
  auto ticker = QSharedPointer<PointLabelTicker>::create(data_);
  ticker->setTickCount(6);
  plot_->xAxis->setTicker(ticker);
  SetZoomDirection(Qt::Horizontal);

  // The rubber band and the hint are members but parented to the plot, so their positions are in
  // plot coordinates and they draw above it.
  band_.setParent(plot_);
  band_.hide();
  hint_.setParent(plot_);
  hint_.setObjectName("PointHint");
  hint_.setStyleSheet("QLabel { background: #FFFFE1; color: black; border: 1px solid #767676;"
                      " padding: 2px 4px; }");
  hint_.hide();
  hintTimer_.setSingleShot(true);
  hintTimer_.setInterval(kHintTime);
  connect(&hintTimer_, &QTimer::timeout, &hint_, &QLabel::hide);

  connect(plot_, &QCustomPlot::plottableClick, this,
          [this](QCPAbstractPlottable* plottable, int index, QMouseEvent* event) {
            // A negative index means the click did not land on a data point.
            if (event->button() != Qt::LeftButton || index < 0)
              return;
            const auto found = std::find(graphs_.begin(), graphs_.end(), plottable);
            if (found != graphs_.end())
              ShowPointHint(static_cast<int>(found - graphs_.begin()),
                            static_cast<std::size_t>(index), event->pos());
          });
  connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
      Unzoom();
  });
  connect(plot_, &QCustomPlot::mousePress, this, &LogChartView::OnRightPress);
  connect(plot_, &QCustomPlot::mouseMove, this, &LogChartView::OnRightMove);
  connect(plot_, &QCustomPlot::mouseRelease, this, &LogChartView::OnRightRelease);
  // Panning and wheel zoom leave the page view; the indicator says so.
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    UpdateIndicator();
    emit visibleRangeChanged();
  });

  // A fresh view already has four empty series and the empty home range.
  BuildChartSeries(4);
}

LogChartView::~LogChartView() = default;

void LogChartView::BuildChartSeries(int count) {
  // For example, 3 becomes 4, and anything above kMaxChartSeries becomes kMaxChartSeries.
  count = std::clamp(count, 4, kMaxChartSeries);
  plot_->clearGraphs();
  graphs_.clear();
  // The boxes are deleted here because their parent legend_ lives on.
  for (QCheckBox* box : legendBoxes_)
    delete box;
  legendBoxes_.clear();
  data_.Reset(count);
  zoomHistory_.clear();
  hint_.hide();

  title_->setText(QString::fromUtf8(ChartTitle(count).data(),
                                    static_cast<qsizetype>(ChartTitle(count).size())));
  auto* legendLayout = static_cast<QVBoxLayout*>(legend_->layout());
  for (int s = 0; s < count; ++s) {
    QCPGraph* graph = plot_->addGraph();
    const std::string_view title = kChartSeriesLooks[static_cast<std::size_t>(s)].title;
    const QString name = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    graph->setName(name);
    graph->setPen(QPen(SeriesColour(s), kSeriesPenWidth));
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setAdaptiveSampling(true);
    graphs_.push_back(graph);

    auto* box = new QCheckBox(name, legend_);
    box->setObjectName(QString("Legend%1").arg(s));
    box->setChecked(true);
    box->setIcon(SeriesIcon(s));
    box->setFocusPolicy(Qt::NoFocus);
    connect(box, &QCheckBox::toggled, this, [this] { OnLegendToggled(); });
    // Inserting at position s keeps the boxes in series order, above the stretch and the
    // indicator.
    legendLayout->insertWidget(s, box);
    legendBoxes_.push_back(box);
  }
  home_ = Home::Pages;
  page_ = 0;
  homeXLow_ = 0.0;
  homeXHigh_ = kEmptyAxisMaximum;
  homeYLow_ = 0.0;
  homeYHigh_ = kEmptyAxisMaximum;
  // The old limits_ are kept but redrawn only for series that exist in the new count.
  DrawLimits();
  ApplyHome();
}

void LogChartView::ShowData() {
  const std::size_t n = data_.PointCount();
  // One buffer is refilled for each series; passing true to set() says the keys are already
  // sorted.
  QVector<QCPGraphData> points(static_cast<qsizetype>(n));
  for (int s = 0; s < SeriesCount(); ++s) {
    const std::span<const float> values = data_.Values(s);
    for (std::size_t i = 0; i < n; ++i)
      points[static_cast<qsizetype>(i)] = {static_cast<double>(i), values[i]};
    // Keys are already in order; the container takes its own (shared) copy.
    graphs_[static_cast<std::size_t>(s)]->data()->set(points, true);
  }
  home_ = Home::Pages;
  // ShowPage resets the zoom history and scales to page 0.
  ShowPage(0);
}

void LogChartView::ShowLivePoint() {
  const std::size_t n = data_.PointCount();
  if (n == 0)
    return;
  const bool followHome = !IsZoomed() || home_ != Home::Live;
  // Only the newest point is appended to each graph; the earlier points must already be there from
  // ShowData or earlier calls.
  for (int s = 0; s < SeriesCount(); ++s)
    graphs_[static_cast<std::size_t>(s)]->addData(static_cast<double>(n - 1),
                                                  data_.Value(s, n - 1));
  if (home_ != Home::Live && !followHome)
    return;
  // Each live point switches to the live home, drops the band-zoom history and rescales the axes
  // over all points.
  home_ = Home::Live;
  zoomHistory_.clear();
  ComputeHome();
  ApplyHome();
}

void LogChartView::SetZoomDirection(Qt::Orientation direction) {
  zoomDirection_ = direction;
  // Wheel zoom follows the same direction as band zoom.
  plot_->axisRect()->setRangeZoom(direction);
}

void LogChartView::ShowPage(std::size_t page) {
  // A page past the end shows the last page.
  page_ = std::min(page, data_.PageCount() - 1);
  home_ = Home::Pages;
  zoomHistory_.clear();
  ComputeHome();
  ApplyHome();
}

void LogChartView::ComputeHome() {
  const std::array<bool, kMaxChartSeries> shown = ShownFlags();
  const std::size_t n = data_.PointCount();
  if (n == 0) {
    homeXLow_ = 0.0;
    homeXHigh_ = kEmptyAxisMaximum;
    homeYLow_ = 0.0;
    homeYHigh_ = kEmptyAxisMaximum;
    return;
  }
  ValueRange values;
  if (home_ == Home::All) {
    // The x ranges carry half a point of margin, so the end points sit inside. With 100 points per
    // page, page 1 spans 99.5 to 199.5.
    homeXLow_ = -0.5;
    homeXHigh_ = static_cast<double>(n) - 0.5;
    // Only the shown series enter the value range, so hidden ones do not stretch the y axis.
    values = data_.ValueRangeOf(0, n - 1, shown);
  } else if (home_ == Home::Live) {
    homeXLow_ = 0.0;
    // The live range starts at 0, without the half-point margin.
    homeXHigh_ = static_cast<double>(n) + kLiveAxisHeadroom;
    values = data_.ValueRangeOf(0, n - 1, shown);
  } else {
    const double first = static_cast<double>(page_ * kPointsPerPage);
    homeXLow_ = first - 0.5;
    homeXHigh_ = first + static_cast<double>(kPointsPerPage) - 0.5;
    values = data_.PageValueRange(page_, shown);
  }
  std::tie(homeYLow_, homeYHigh_) = PaddedRange(values);
}

void LogChartView::ApplyHome() {
  plot_->xAxis->setRange(homeXLow_, homeXHigh_);
  plot_->yAxis->setRange(homeYLow_, homeYHigh_);
  UpdateIndicator();
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

bool LogChartView::IsZoomed() const {
  const QCPRange x = plot_->xAxis->range();
  const QCPRange y = plot_->yAxis->range();
  // The tolerance absorbs round-off in the axis ranges, so a home just applied does not count as
  // zoomed.
  const auto differs = [](double a, double b) { return std::fabs(a - b) > 1e-9; };
  return differs(x.lower, homeXLow_) || differs(x.upper, homeXHigh_) ||
         differs(y.lower, homeYLow_) || differs(y.upper, homeYHigh_);
}

bool LogChartView::ZoomBand(int fromPixel, int toPixel) {
  if (std::abs(toPixel - fromPixel) < kMinZoomDrag)
    return false;
  QCPAxis* axis = zoomDirection_ == Qt::Horizontal ? plot_->xAxis : plot_->yAxis;
  const double a = axis->pixelToCoord(fromPixel);
  const double b = axis->pixelToCoord(toPixel);
  const QCPRange x = plot_->xAxis->range();
  const QCPRange y = plot_->yAxis->range();
  // Both axes are saved, though only one changes, so an undo also restores any pan made before the
  // zoom.
  zoomHistory_.push_back({x.lower, x.upper, y.lower, y.upper});
  // min and max order the ends because the drag may run either way and y pixels grow downward.
  axis->setRange(std::min(a, b), std::max(a, b));
  UpdateIndicator();
  plot_->replot(QCustomPlot::rpQueuedReplot);
  return true;
}

bool LogChartView::UndoZoom() {
  if (zoomHistory_.empty())
    return false;
  const Ranges last = zoomHistory_.back();
  zoomHistory_.pop_back();
  plot_->xAxis->setRange(last.xLow, last.xHigh);
  plot_->yAxis->setRange(last.yLow, last.yHigh);
  UpdateIndicator();
  plot_->replot(QCustomPlot::rpQueuedReplot);
  return true;
}

void LogChartView::Unzoom() {
  zoomHistory_.clear();
  ComputeHome();
  ApplyHome();
}

void LogChartView::ShowAll() {
  home_ = Home::All;
  zoomHistory_.clear();
  ComputeHome();
  ApplyHome();
}

std::optional<std::pair<std::size_t, std::size_t>> LogChartView::VisiblePoints() const {
  const std::size_t n = data_.PointCount();
  const QCPRange x = plot_->xAxis->range();
  // ceil and floor keep only whole indices inside the range: -0.5 to 99.5 gives points 0 to 99.
  const double first = std::max(0.0, std::ceil(x.lower));
  const double last = std::min(static_cast<double>(n) - 1.0, std::floor(x.upper));
  if (n == 0 || last < first)
    return std::nullopt;
  return std::pair{static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

void LogChartView::SetLimits(std::vector<Limit> limits) {
  limits_ = std::move(limits);
  DrawLimits();
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

std::vector<QCPAbstractItem*> LogChartView::LimitItems() const {
  std::vector<QCPAbstractItem*> items;
  for (const LimitItem& drawn : limitItems_)
    items.push_back(drawn.item);
  return items;
}

void LogChartView::DrawLimits() {
  for (const LimitItem& drawn : limitItems_)
    plot_->removeItem(drawn.item);
  limitItems_.clear();
  for (const Limit& limit : limits_) {
    const int series = static_cast<int>(limit.series);
    // A limit on a series beyond the current count gets no items.
    if (series >= SeriesCount())
      continue;
    const QColor colour = SeriesColour(series);
    QPen pen(colour, 1, Qt::DashLine);
    for (const auto& bound : {limit.low, limit.high}) {
      if (!bound)
        continue;
      auto* line = new QCPItemStraightLine(plot_);
      line->setObjectName(QString("LimitLine%1").arg(series));
      line->setPen(pen);
      // A straight line through (0, bound) and (1, bound) is horizontal and unbounded, so it
      // crosses the full width at any zoom.
      line->point1->setCoords(0.0, *bound);
      line->point2->setCoords(1.0, *bound);
      limitItems_.push_back({line, series});
    }
    if (limit.low && limit.high) {
      // The allowed band, across the whole width whatever the zoom.
      auto* band = new QCPItemRect(plot_);
      band->setObjectName(QString("LimitBand%1").arg(series));
      band->setPen(Qt::NoPen);
      QColor fill = colour;
      fill.setAlpha(kLimitBandAlpha);
      band->setBrush(fill);
      // Only x uses axis-rect ratios, 0 to 1 being the full width; y stays in value coordinates,
      // so the band follows the y axis.
      band->topLeft->setTypeX(QCPItemPosition::ptAxisRectRatio);
      band->bottomRight->setTypeX(QCPItemPosition::ptAxisRectRatio);
      band->topLeft->setCoords(0.0, *limit.high);
      band->bottomRight->setCoords(1.0, *limit.low);
      band->setClipToAxisRect(true);
      limitItems_.push_back({band, series});
    }
  }
  // Items for an unchecked series are created hidden.
  for (const LimitItem& drawn : limitItems_)
    drawn.item->setVisible(SeriesShown(drawn.series));
}

QString LogChartView::PageIndicator() const {
  // Live and All show point counts; pages are numbered from 1.
  QString text = home_ == Home::Live ? QString("Live: %1 points").arg(data_.PointCount())
                 : home_ == Home::All
                     ? QString("All %1 points").arg(data_.PointCount())
                     : QString("Page %1 of %2").arg(page_ + 1).arg(data_.PageCount());
  if (IsZoomed())
    text += "\nZoomed (Esc)";
  return text;
}

void LogChartView::UpdateIndicator() {
  indicator_->setText(PageIndicator());
}

bool LogChartView::SeriesShown(int series) const {
  // A series out of range counts as not shown.
  return series >= 0 && series < SeriesCount() &&
         legendBoxes_[static_cast<std::size_t>(series)]->isChecked();
}

QCheckBox* LogChartView::LegendBox(int series) const {
  if (series < 0 || series >= SeriesCount())
    return nullptr;
  return legendBoxes_[static_cast<std::size_t>(series)];
}

std::array<bool, kMaxChartSeries> LogChartView::ShownFlags() const {
  std::array<bool, kMaxChartSeries> shown{};
  for (int s = 0; s < SeriesCount(); ++s)
    shown[static_cast<std::size_t>(s)] = SeriesShown(s);
  return shown;
}

void LogChartView::OnLegendToggled() {
  // Zoomed is judged before anything changes. A zoomed view keeps its axes, but home is still
  // recomputed, so a later Esc scales to the new selection.
  const bool zoomed = IsZoomed();
  for (int s = 0; s < SeriesCount(); ++s)
    graphs_[static_cast<std::size_t>(s)]->setVisible(SeriesShown(s));
  for (const LimitItem& drawn : limitItems_)
    drawn.item->setVisible(SeriesShown(drawn.series));
  // An unzoomed page is scaled to the series it shows.
  if (!zoomed) {
    ComputeHome();
    ApplyHome();
  } else {
    ComputeHome();
    plot_->replot(QCustomPlot::rpQueuedReplot);
  }
}

void LogChartView::ShowPointHint(int series, std::size_t index, QPoint at) {
  if (series < 0 || series >= SeriesCount() || index >= data_.PointCount())
    return;
  const std::string text =
      PointHintText(series, data_.Value(series, index), data_.PointLabel(index));
  hint_.setText(QString::fromStdString(text));
  hint_.adjustSize();
  QPoint place = at + QPoint(12, 12);
  // The hint sits 12 px right of and below the click, clamped inside the plot; max(0, …) keeps the
  // clamp's upper bound from dropping below 0 when the hint is larger than the plot.
  place.setX(std::clamp(place.x(), 0, std::max(0, plot_->width() - hint_.width())));
  place.setY(std::clamp(place.y(), 0, std::max(0, plot_->height() - hint_.height())));
  hint_.move(place);
  hint_.show();
  hint_.raise();
  // A further click while the hint shows replaces its text but keeps the time it started with.
  if (!hintTimer_.isActive())
    hintTimer_.start();
}

QString LogChartView::Title() const {
  return title_->text();
}

QImage LogChartView::Picture() {
  // An immediate replot puts any queued change into the grabbed image.
  plot_->replot(QCustomPlot::rpImmediateRefresh);
  return grab().toImage();
}

bool LogChartView::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_0 && (modifiers & Qt::ControlModifier)) {
    ShowAll();
    return true;
  }
  switch (key) {
  case Qt::Key_PageDown:
    // From the live view, PgDn goes to page 0; past the last page, ShowPage clamps.
    ShowPage(home_ == Home::Live ? 0 : page_ + 1);
    return true;
  case Qt::Key_PageUp:
    // In the whole view, paging starts from the page remembered in page_.
    ShowPage(page_ > 0 ? page_ - 1 : 0);
    return true;
  case Qt::Key_Home:
    ShowPage(0);
    return true;
  case Qt::Key_End:
    ShowPage(data_.PageCount() - 1);
    return true;
  case Qt::Key_Escape:
    // Returning false lets the filter pass the key on.
    if (!IsZoomed())
      return false; // let the window have it
    Unzoom();
    return true;
  case Qt::Key_Backspace:
    // Backspace is taken even when there is no zoom to undo.
    UndoZoom();
    return true;
  default:
    return false;
  }
}

bool LogChartView::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses on the plot are handled here; every other event goes on to QWidget.
  if (watched == plot_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (HandleKey(key->key(), key->modifiers())) {
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LogChartView::OnRightPress(QMouseEvent* event) {
  // A band starts only inside the axis rect.
  if (event->button() != Qt::RightButton || !plot_->axisRect()->rect().contains(event->pos()))
    return;
  bandActive_ = true;
  bandStart_ = event->pos();
}

void LogChartView::OnRightMove(QMouseEvent* event) {
  if (!bandActive_)
    return;
  const QRect area = plot_->axisRect()->rect();
  QRect rect;
  // A horizontal band spans the axis rect's full height; a vertical one spans its full width.
  if (zoomDirection_ == Qt::Horizontal)
    rect = QRect(QPoint(std::min(bandStart_.x(), event->pos().x()), area.top()),
                 QPoint(std::max(bandStart_.x(), event->pos().x()), area.bottom()));
  else
    rect = QRect(QPoint(area.left(), std::min(bandStart_.y(), event->pos().y())),
                 QPoint(area.right(), std::max(bandStart_.y(), event->pos().y())));
  band_.setGeometry(rect.intersected(area));
  band_.show();
}

void LogChartView::OnRightRelease(QMouseEvent* event) {
  // While a band is active, releases of other buttons are ignored.
  if (!bandActive_ || event->button() != Qt::RightButton)
    return;
  bandActive_ = false;
  band_.hide();
  // ZoomBand takes the positions along the zoom direction; a drag shorter than kMinZoomDrag only
  // hides the band.
  if (zoomDirection_ == Qt::Horizontal)
    ZoomBand(bandStart_.x(), event->pos().x());
  else
    ZoomBand(bandStart_.y(), event->pos().y());
}

} // namespace quillon

#include "log_chart_window/moc_log_chart_view.cpp"
