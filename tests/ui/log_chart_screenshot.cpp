// Saves a picture of the log chart window with a block of the stand-in logger's log charted:
// log_chart_screenshot OUTPUT.png (run under a display, e.g. xvfb-run).

#include "log_chart_window_rig.h"

#include <QApplication>
#include <qcustomplot.h>

#include <iostream>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: log_chart_screenshot OUTPUT.png\n";
    return 2;
  }
  quillon::test::LogChartWindowRig rig;
  if (!rig.started)
    return 1;
  rig.form.show();
  if (!QTest::qWaitForWindowExposed(&rig.form))
    return 1;
  rig.form.SpeedButton9Click();
  rig.form.Chart1.ShowPage(3);
  rig.form.Chart1.ShowPointHint(0, 330, {330, 150});
  QTest::qWait(100);
  rig.form.Chart1.Plot().replot();
  const bool saved = rig.form.grab().save(QString::fromLocal8Bit(argv[1]));
  std::cout << (saved ? "Saved " : "Could not save ") << argv[1] << " with "
            << rig.form.Chart1.Data().PointCount() << " points\n";
  return saved ? 0 : 1;
}
