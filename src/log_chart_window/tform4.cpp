#include "log_chart_window/tform4.h"

namespace quillon {

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  setWindowTitle("Log Chart");
  setModal(true);
  resize(kClientWidth, kClientHeight);
}

} // namespace quillon
