// Saves a picture of the data logger window filled from a stand-in logger of the model without
// light sensor: `data_logger_window_picture out.png`. Run it under a real display server.

#include "main_window_rig.h"

#include <QApplication>

#include <iostream>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::cerr << "usage: data_logger_window_picture out.png\n";
    return 2;
  }
  quillon::test::LoggerRig setup(1);
  setup.logger.Update([](quillon::sim::DeviceState& s) {
    s.freezeReadings = true;
    s.logConfig.recordMode = 1;
    s.logConfig.startDate = 0x220518;
    s.logConfig.startTime = 0x080000;
    s.logConfig.endDate = 0x220525;
    s.logConfig.endTime = 0x180000;
    s.logConfig.intervalSeconds = 600;
    s.outputRules[0] = {1, 0, 18.5F, 26.0F};
    s.outputRules[1] = {3, 5, 30.0F, 65.0F};
  });
  if (!setup.Link()) {
    std::cerr << "the stand-in logger was not linked\n";
    return 1;
  }
  QTest::mouseClick(&setup.rig.form1.SpeedButton2, Qt::LeftButton);
  quillon::TForm3& form = setup.rig.form3;
  QTest::mouseClick(&form.SpeedButton9, Qt::LeftButton);
  QTest::qWait(200);
  const bool saved = form.grab().save(argv[1]);
  std::cout << (saved ? "Saved " : "Could not save ") << argv[1] << std::endl;
  return saved ? 0 : 1;
}
