#pragma once
// A clickable picture, as the setup window's buttons are: a fixed-size image with a click.

#include <QLabel>

namespace quillon {

class PictureButton : public QLabel {
  Q_OBJECT
public:
  explicit PictureButton(const QPixmap& picture, QWidget* parent = nullptr);

signals:
  void clicked();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  bool pressed_ = false;
};

// The small "apply" picture of a settings group (24 x 24).
QPixmap ApplyPicture();
// A wide action picture (178 x 29) with its caption; `accent` colours its symbol.
enum class ActionSymbol { Reset, Firmware, Reboot };
QPixmap ActionPicture(const QString& caption, ActionSymbol symbol);

} // namespace quillon
