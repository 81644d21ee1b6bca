/*
 * Shows two plain-text panels side by side in a bar. The first panel has a width set from outside
 * and the second takes the rest. Each resize lays the panels out again.
 */
#include "main_window/status_bar.h"

#include <algorithm>

namespace quillon {

namespace {
constexpr int kPanelGap = 2;
constexpr int kTextInset = 3;
} // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
  for (std::size_t index = 0; index < panels_.size(); ++index) {
    QLabel& panel = panels_[index];
    panel.setParent(this);
    panel.setObjectName(QString("Panel%1").arg(index));
    panel.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel.setLineWidth(1);
    // With the 1 pixel frame, a margin of kTextInset - 1 starts the text kTextInset pixels inside
    // the panel edge.
    panel.setContentsMargins(kTextInset - 1, 0, kTextInset - 1, 0);
    panel.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panel.setTextFormat(Qt::PlainText); // device texts are shown as they are
  }
}

void StatusBar::SetFirstPanelWidth(int width) {
  firstPanelWidth_ = width;
  LayOutPanels();
}

void StatusBar::SetPanelText(int index, const QString& text) {
  QLabel& panel = Panel(index);
  if (panel.text() != text)
    panel.setText(text);
}

void StatusBar::resizeEvent(QResizeEvent*) {
  LayOutPanels();
}

void StatusBar::LayOutPanels() {
  // The first panel never gets wider than the bar. For example, a 400 pixel bar with a first width
  // of 280 puts the second panel at x 282 with width 118. The std::max keeps that width at 0 when
  // the bar is narrower than the first panel plus the gap.
  const int first = std::min(firstPanelWidth_, width());
  panels_[0].setGeometry(0, 0, first, height());
  panels_[1].setGeometry(first + kPanelGap, 0, std::max(0, width() - first - kPanelGap), height());
}

} // namespace quillon

#include "main_window/moc_status_bar.cpp"
