#include "setup_window/tform2.h"

namespace quillon {

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName("Form2");
  setWindowTitle("qLN.Setup");
  setModal(true);
  resize(kClientWidth, kClientHeight);
  QPalette look = palette();
  look.setColor(QPalette::Window, Qt::white);
  setPalette(look);
  setAutoFillBackground(true);
}

} // namespace quillon
