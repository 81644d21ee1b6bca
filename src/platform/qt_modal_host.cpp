/*
 * exec runs the dialog's own event loop and returns once it closes.
 */
#include "platform/qt_modal_host.h"

#include <QDialog>

namespace quillon {

void QtModalHost::ShowModal(QDialog& window) {
  window.exec();
}

} // namespace quillon
