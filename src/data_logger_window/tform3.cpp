#include "data_logger_window/tform3.h"

namespace quillon {

namespace {
constexpr QRgb kBtnFace = 0xF0F0F0; // the classic button-face grey
} // namespace

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  setObjectName("Form3");
  setWindowTitle("Data Logger & Function");
  setModal(true);
  resize(kClientWidth, kClientHeight);
  QPalette look = palette();
  look.setColor(QPalette::Window, QColor(kBtnFace));
  setPalette(look);
  setAutoFillBackground(true);
}

} // namespace quillon
