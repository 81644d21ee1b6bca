/*
 * Draws a ReportDocument as an A4 PDF in memory. PageWriter walks the document's parts in order,
 * keeping a vertical cursor y_ on the current page. It starts a new page when the next heading,
 * fact or table row would cross the line kept above the footer. Each page gets its footer when it
 * is left, and the last page gets one when writing ends. Because footers read "Page n of N",
 * RenderReportPdf draws the whole document twice: once without the total to learn it, then again
 * with it, and it gives up if the two passes disagree.
 */
#include "report/report_document.h"

#include "logs/log_files.h"
#include "report/signature_page.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QScreen>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

constexpr const char* kFamily = "Liberation Sans";
constexpr const char* kMonoFamily = "Liberation Mono";
constexpr double kMarginMm = signature_page::kMarginMm;
constexpr double kTitlePoints = 16.0;
constexpr double kHeadingPoints = 11.5;
constexpr double kBodyPoints = 9.0;
// Tables wider than the page shrink no further than this point size.
constexpr double kSmallestTablePoints = 5.5;
constexpr double kCellPadding = 6.0; // device pixels each side of a cell's text
// Chart height as a fraction of the page's drawable width.
constexpr double kChartAspect = 0.55;
const QColor kRule(0x80, 0x80, 0x80);
const QColor kHeaderFill(0xE3, 0xE3, 0xE3);
const QColor kStripeFill(0xF4, 0xF4, 0xF4);
const QColor kTitleColour(0xFF, 0x00, 0x80);

// The monospace style hint is chosen by comparing the pointer with kMonoFamily, so only that
// constant, not an equal string, selects it.
QFont PointFont(double points, bool bold = false, const char* family = kFamily) {
  QFont font(family);
  font.setStyleHint(family == kMonoFamily ? QFont::Monospace : QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// The chart lays itself out with the screen's font metrics: drawing at the screen's resolution
// keeps its texts inside the room it made for them.
int DrawingResolution() {
  // Returns the primary screen's logical DPI rounded and raised to at least 72, or 96 when there
  // is no primary screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    return std::max(72, static_cast<int>(std::lround(screen->logicalDotsPerInch())));
  return 96;
}

// Lays parts out top to bottom and starts a new page whenever the next piece does not fit.
class PageWriter {
public:
  // pages: the count the footers name; 0 leaves it out (the pass that counts them).
  PageWriter(QPdfWriter& writer, const ReportDocument& document, int pages)
      : writer_(writer), painter_(&writer), document_(document), pages_(pages),
        width_(static_cast<double>(writer.width())),
        bottom_(static_cast<double>(writer.height()) - FooterHeight()) {
    // Tells QCustomPlot it paints on a vector device, as a PDF page is.
    painter_.setMode(QCPPainter::pmVectorized);
    painter_.setRenderHint(QPainter::Antialiasing);
  }

  bool Write() {
    // A painter that failed to begin on the writer draws nothing and reports failure, so the pass
    // counts 0 pages.
    if (!painter_.isActive())
      return false;
    Title();
    for (const ReportDocument::Part& part : document_.parts) {
      if (part.facts)
        Facts(*part.facts);
      if (part.table)
        Table(*part.table);
      if (part.chart)
        Chart(*part.chart);
    }
    // The signature page always comes last, after every part.
    if (document_.signaturePage)
      SignaturePage();
    // Draws the last page's footer; NewPage draws the footers of all earlier pages.
    Footer();
    // Success depends on whether the painter finishes cleanly.
    return painter_.end();
  }

  int Pages() const { return page_; }

private:
  // Measured against the PDF device, so heights are in its pixels at the drawing resolution.
  static double LineHeight(const QFont& font, const QPaintDevice* device) {
    return QFontMetricsF(font, const_cast<QPaintDevice*>(device)).lineSpacing();
  }
  double LineHeight(const QFont& font) const { return LineHeight(font, &writer_); }
  // Room for two footer lines is kept below bottom_: one for the footer text and slack for the
  // rule drawn above it.
  double FooterHeight() const { return LineHeight(PointFont(kBodyPoints - 1)) * 2; }
  double TextWidth(const QFont& font, const QString& text) const {
    return QFontMetricsF(font, &writer_).horizontalAdvance(text);
  }

  void Ensure(double height) {
    // At the top of a page (y_ is 0) no break is made, so a piece taller than a page is drawn as
    // it is instead of breaking forever.
    if (y_ + height > bottom_ && y_ > 0)
      NewPage();
  }

  void NewPage() {
    // The footer goes on the page being left, before the writer moves on.
    Footer();
    writer_.newPage();
    ++page_;
    y_ = 0;
  }

  void Footer() {
    const QFont font = PointFont(kBodyPoints - 1);
    painter_.setFont(font);
    painter_.setPen(kRule);
    // The footer text sits on the page's last line, with its rule 4 pixels above.
    const double top = static_cast<double>(writer_.height()) - LineHeight(font);
    painter_.drawLine(QPointF(0, top - 4), QPointF(width_, top - 4));
    const QRectF line(0, top, width_, LineHeight(font));
    painter_.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, Text(document_.footer));
    // In the counting pass pages_ is 0, so only the page number is printed.
    painter_.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                      pages_ > 0 ? QString("Page %1 of %2").arg(page_).arg(pages_)
                                 : QString("Page %1").arg(page_));
  }

  void Title() {
    const QFont font = PointFont(kTitlePoints, true);
    painter_.setFont(font);
    painter_.setPen(kTitleColour);
    const double height = LineHeight(font);
    painter_.drawText(QRectF(0, y_, width_, height), Qt::AlignLeft | Qt::AlignVCenter,
                      Text(document_.title));
    // Leaves 0.4 of a line below the title.
    y_ += height * 1.4;
  }

  void Heading(const std::string& text, double keepWithNext) {
    const QFont font = PointFont(kHeadingPoints, true);
    const double height = LineHeight(font);
    // Asks for room for the heading (0.4 line above plus 1.2 for itself) plus keepWithNext, so a
    // heading never ends a page without what it introduces.
    Ensure(height * 1.6 + keepWithNext);
    y_ += height * 0.4;
    painter_.setFont(font);
    painter_.setPen(Qt::black);
    painter_.drawText(QRectF(0, y_, width_, height), Qt::AlignLeft | Qt::AlignVCenter, Text(text));
    y_ += height * 1.2;
  }

  void Facts(const ReportFacts& part) {
    const QFont nameFont = PointFont(kBodyPoints, true);
    const QFont valueFont = PointFont(kBodyPoints);
    const double line = LineHeight(valueFont) * 1.25;
    Heading(part.heading, line);
    double nameWidth = 0;
    for (const ReportFact& fact : part.facts)
      nameWidth = std::max(nameWidth, TextWidth(nameFont, Text(fact.name + ":")));
    // Values start after the widest name plus padding on both sides, so all the values line up.
    const double left = nameWidth + kCellPadding * 2;
    for (const ReportFact& fact : part.facts) {
      // A long value (the method, several intervals) wraps onto more lines.
      const QString value = Text(fact.value);
      const double wrapped =
          QFontMetricsF(valueFont, &writer_)
              .boundingRect(QRectF(0, 0, width_ - left, bottom_), Qt::TextWordWrap, value)
              .height();
      // The wrapped height plus the 0.25-line spacing a one-line fact gets; a value that fits on
      // one line gives exactly line.
      const double height = std::max(line, wrapped + line - LineHeight(valueFont));
      Ensure(height);
      painter_.setPen(Qt::black);
      painter_.setFont(nameFont);
      painter_.drawText(QRectF(0, y_, nameWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                        Text(fact.name + ":"));
      painter_.setFont(valueFont);
      painter_.drawText(QRectF(left, y_, width_ - left, height),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, value);
      y_ += height;
    }
  }

  void Table(const ReportTable& table) {
    // Only body cells take the monospace family; headerFont stays sans-serif.
    const char* family = table.monospace ? kMonoFamily : kFamily;
    QFont font = PointFont(kBodyPoints, false, family);
    QFont headerFont = PointFont(kBodyPoints, true);
    // Columns as wide as their widest text; a table wider than the page is set smaller.
    std::vector<double> widths(table.columns.size(), 0.0);
    const auto measure = [&] {
      std::fill(widths.begin(), widths.end(), 0.0);
      for (std::size_t c = 0; c < table.columns.size(); ++c)
        widths[c] = TextWidth(headerFont, Text(table.columns[c]));
      for (const auto& row : table.rows)
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
          widths[c] = std::max(widths[c], TextWidth(font, Text(row[c])));
      double total = 0;
      for (double& w : widths)
        total += (w += kCellPadding * 2);
      return total;
    };
    const double total = measure();
    if (total > width_) {
      // Scales in proportion to the overflow but not below 5.5 pt. For example, a 700 px page and
      // a 1000 px total give 9 × 0.7 = 6.3 pt. The widths are then measured again at that size.
      const double points = std::max(kSmallestTablePoints, kBodyPoints * width_ / total);
      font.setPointSizeF(points);
      headerFont.setPointSizeF(points);
      measure();
    }
    const double row = LineHeight(font) * 1.3;
    // Asks for room for the heading together with two rows, so the heading is not stranded at the
    // bottom of a page.
    Heading(table.heading, row * 2);
    Header(table, headerFont, widths, row);
    // A table without rows shows its emptyText in the body font, below the header.
    if (table.rows.empty()) {
      painter_.setFont(PointFont(kBodyPoints));
      painter_.setPen(Qt::black);
      painter_.drawText(QRectF(kCellPadding, y_, width_, row), Qt::AlignLeft | Qt::AlignVCenter,
                        Text(table.emptyText));
      y_ += row;
      return;
    }
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      // A row that would cross bottom_ starts a new page, and the header is repeated there so the
      // columns stay labelled.
      if (y_ + row > bottom_) {
        NewPage();
        Header(table, headerFont, widths, row);
      }
      // Stripes the second, fourth and later even-numbered rows.
      if (r % 2 == 1)
        painter_.fillRect(QRectF(0, y_, width_, row), kStripeFill);
      painter_.setFont(font);
      painter_.setPen(Qt::black);
      double x = 0;
      const auto& cells = table.rows[r];
      // Cells beyond the column count are not drawn, and a short row leaves its last columns
      // empty.
      for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
        painter_.drawText(QRectF(x + kCellPadding, y_, widths[c], row),
                          Qt::AlignLeft | Qt::AlignVCenter, Text(cells[c]));
        x += widths[c];
      }
      y_ += row;
    }
    painter_.setPen(kRule);
    painter_.drawLine(QPointF(0, y_), QPointF(width_, y_));
  }

  // Expects widths to hold one entry per column, as measure fills it.
  void Header(const ReportTable& table, const QFont& font, const std::vector<double>& widths,
              double row) {
    painter_.fillRect(QRectF(0, y_, width_, row), kHeaderFill);
    painter_.setFont(font);
    painter_.setPen(Qt::black);
    double x = 0;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      painter_.drawText(QRectF(x + kCellPadding, y_, widths[c], row),
                        Qt::AlignLeft | Qt::AlignVCenter, Text(table.columns[c]));
      x += widths[c];
    }
    y_ += row;
  }

  void Chart(const ReportChartPart& part) {
    const int width = static_cast<int>(width_);
    // For example, a 700 px wide page gives a chart 385 px tall.
    const int height = static_cast<int>(width_ * kChartAspect);
    // Passes the chart's height as what must follow the heading, so the chart is never split from
    // its heading.
    Heading(part.heading, height);
    QCustomPlot plot; // never shown: it only draws onto the page
    const QFont font = PointFont(kBodyPoints - 1);
    plot.setFont(font);
    for (QCPAxis* axis : {plot.xAxis, plot.yAxis, plot.yAxis2}) {
      axis->setTickLabelFont(font);
      axis->setLabelFont(font);
    }
    plot.legend->setFont(font);
    ShowRangePlot(plot, part.plot);
    // Puts the first inset of the axis rect, where QCustomPlot places its legend, in the top-left
    // corner.
    plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    painter_.save();
    // The plot draws from its own origin, so the painter is moved down to the cursor and restored
    // afterwards.
    painter_.translate(0, y_);
    plot.toPainter(&painter_, width, height);
    painter_.restore();
    y_ += height;
  }

  // Device pixels from the page's top or left edge in millimetres (drawing starts at the margin).
  double Pixels(double mm) const { return mm / 25.4 * static_cast<double>(writer_.resolution()); }
  // The painter's origin is at the page margin, so the margin is subtracted before converting. For
  // example, at 96 dpi, 25.4 mm is 96 pixels.
  double FromPageEdge(double mm) const { return Pixels(mm - kMarginMm); }

  void SignaturePage() {
    // The signatures always start on a fresh page.
    NewPage();
    Heading("Signatures", 0);
    const QFont font = PointFont(kBodyPoints);
    painter_.setFont(font);
    painter_.setPen(Qt::black);
    const QString intro =
        "Each signature is added by quillon as a new version of this file, which keeps the "
        "version it signs unchanged as its first bytes; the audit trail records both versions' "
        "SHA-256. The signer is the person logged in to the PC's session; no password is asked "
        "again, and the PDF carries no cryptographic signature.";
    // The intro ends half a line above the first signature place, whose position signature_page
    // gives in millimetres from the page edge.
    const double top = FromPageEdge(signature_page::PlaceTopMm(0)) - LineHeight(font) * 0.5;
    painter_.drawText(QRectF(0, y_, width_, top - y_),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, intro);
    painter_.setPen(kRule);
    // Draws each signature place as an outlined rectangle kPlaceHeightMm tall at the position
    // signature_page gives for it.
    for (int place = 0; place < signature_page::kPlaces; ++place) {
      const double placeTop = FromPageEdge(signature_page::PlaceTopMm(place));
      painter_.drawRect(QRectF(0, placeTop, width_, Pixels(signature_page::kPlaceHeightMm)));
    }
    // Marks the page as full, so any later piece would start a new page.
    y_ = bottom_;
  }

  QPdfWriter& writer_;
  QCPPainter painter_;
  const ReportDocument& document_;
  // Total page count for the footers; 0 in the counting pass.
  int pages_;
  double width_;
  // The lowest y that content may reach, above the footer's room.
  double bottom_;
  // Vertical cursor on the current page, in device pixels from the top margin.
  double y_ = 0;
  // The current page, counted from 1; after Write it is the number of pages drawn.
  int page_ = 1;
};

} // namespace

namespace {

// Draws the document; the number of pages drawn, or 0 when it could not be drawn.
int DrawReportPdf(const ReportDocument& document, int pages, QByteArray& bytes) {
  // Cleared so the second pass does not add to the bytes of the first.
  bytes.clear();
  int drawn = 0;
  {
    // The buffer, writer and painter live in this block, so all of them are gone before drawn is
    // returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                          QPageLayout::Millimeter);
    // Draws at the screen's resolution so the chart's screen-measured text fits (see
    // DrawingResolution).
    writer.setResolution(DrawingResolution());
    writer.setTitle(Text(document.title));
    writer.setCreator(QCoreApplication::applicationName());
    PageWriter pageWriter(writer, document, pages);
    // A failed pass gives 0, not a partial page count.
    if (!pageWriter.Write())
      return 0;
    drawn = pageWriter.Pages();
  }
  return drawn;
}

} // namespace

std::string RenderReportPdf(const ReportDocument& document) {
  // The footers name the count of pages, known only once the whole document has been laid out.
  QByteArray bytes;
  // The counting pass: footers carry no total.
  const int pages = DrawReportPdf(document, 0, bytes);
  // The second pass must fill the same number of pages. A different count, or a failure, gives
  // empty text.
  if (pages == 0 || DrawReportPdf(document, pages, bytes) != pages)
    return {};
  return bytes.toStdString();
}

std::optional<std::string> WriteReportPdf(const ReportDocument& document, const std::string& path) {
  const std::string bytes = RenderReportPdf(document);
  // Empty bytes mean drawing failed.
  if (bytes.empty())
    return std::string("the PDF could not be drawn");
  return WriteWholeFile(path, bytes);
}

} // namespace quillon
