#pragma once
// A status bar of two sunken text panels. The first has a fixed width; the second takes what
// is left of the bar.

#include <QLabel>
#include <QWidget>

#include <array>

namespace quillon {

class StatusBar : public QWidget {
  Q_OBJECT
public:
  explicit StatusBar(QWidget* parent = nullptr);

  void SetFirstPanelWidth(int width);

  QLabel& Panel(int index) { return panels_.at(static_cast<std::size_t>(index)); }
  const QLabel& Panel(int index) const { return panels_.at(static_cast<std::size_t>(index)); }
  void SetPanelText(int index, const QString& text);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void LayOutPanels();

  int firstPanelWidth_ = 0;
  std::array<QLabel, 2> panels_;
};

} // namespace quillon
