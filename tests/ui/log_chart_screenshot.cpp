// Saves a picture of the log chart window with a block of the stand-in logger's log charted and
// its output rules drawn, and optionally of its statistics window:
// log_chart_screenshot OUTPUT.png [STATISTICS.png] (run under a display, e.g. xvfb-run).

#include "log_chart_window_rig.h"

#include <QApplication>
#include <qcustomplot.h>

#include <iostream>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: log_chart_screenshot OUTPUT.png [STATISTICS.png]\n";
    return 2;
  }
  quillon::test::LogChartWindowRig rig;
  if (!rig.started)
    return 1;
  // The logger was read: its output rules are known.
  rig.session.deviceIdentified = true;
  rig.records.rules[0] = {1, 0, 25.0F, 25.4F};
  rig.records.rules[1] = {3, 5, 40.0F, 52.0F};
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
  if (!saved || argc == 2)
    return saved ? 0 : 1;
  rig.form.SpeedButton12Click();
  if (!QTest::qWaitForWindowExposed(&rig.form.StatisticsWindow))
    return 1;
  QTest::qWait(100);
  const bool statisticsSaved =
      rig.form.StatisticsWindow.grab().save(QString::fromLocal8Bit(argv[2]));
  std::cout << (statisticsSaved ? "Saved " : "Could not save ") << argv[2] << "\n";
  return statisticsSaved ? 0 : 1;
}
