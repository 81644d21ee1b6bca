// Not a test: fills an archive with a month of realistic records, opens the Archive window on
// the last 30 days (a missing day in them) with an output-rule limit and an entered one, saves
// the window as a picture and the range's report as a PDF. Run it under Xvfb:
// archive_window_picture WINDOW.png REPORT.pdf [DIALOG.png [AUDIT.png]] (the report dialog as it
// opens; the Audit trail tab over today, its chain checked)
#include "archive_window/archive_window.h"
#include "realistic_log.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
  using namespace quillon;
  QApplication app(argc, argv);
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr,
                 "usage: archive_window_picture WINDOW.png REPORT.pdf [DIALOG.png [AUDIT.png]]\n");
    return 2;
  }
  QApplication::setApplicationName("quillon");
  QApplication::setApplicationVersion("1.0.0");
  QTemporaryDir dir;
  const std::string path = dir.filePath("archive.sqlite").toStdString();
  {
    auto opened = archive::Archive::Open(path);
    if (!opened)
      return 1;
    const std::vector<std::uint8_t> memory = bench::RealisticMemory();
    std::vector<archive::DownloadedBlock> blocks;
    for (int b = 0; b < 8; ++b) {
      archive::DownloadedBlock block;
      block.segment = 0;
      block.block = b;
      block.stamp = "2026/11/15-22:07:00";
      block.bytes.assign(memory.begin() + b * static_cast<std::ptrdiff_t>(kLogBlockSize),
                         memory.begin() + (b + 1) * static_cast<std::ptrdiff_t>(kLogBlockSize));
      block.complete = true;
      block.deviceType = kDeviceTypeWithLight;
      block.clockOffsetSeconds = 42; // a logger a little ahead of the PC
      block.downloadedAtUtc = 1'706'648'400;
      blocks.push_back(std::move(block));
    }
    // A day missing in the middle, as when a download came too late.
    blocks.erase(blocks.begin() + 6);
    const archive::LoggerIdentity logger{"00:0E:C6:12:34:56", archive::LoggerModel{0xD1, 10},
                                         archive::FirmwareVersion{1, 5}, "Store room 3", 60};
    if (!opened->Store(logger, blocks))
      return 1;
  }
  const std::string mac = "00:0E:C6:12:34:56";
  ArchiveController controller(path);
  // The linked logger's output rule on temperature, and a humidity limit typed for the goods.
  controller.SetLimits({{SeriesId::TemperatureC, 18.0, 25.0, LimitSource::OutputRule}}, mac);
  controller.SetChoice({{SeriesId::TemperatureC, SeriesId::Humidity},
                        {{SeriesId::Humidity, {}, 65.0, LimitSource::Entered}}});
  ScriptedDialogs dialogs;
  ArchiveWindow window(controller, dialogs);
  window.Open();
  if (!QTest::qWaitForWindowExposed(&window))
    return 1;
  QTest::mouseClick(&window.Last30DaysButton, Qt::LeftButton);
  QTest::qWait(300);
  dialogs.QueueSaveFileName(argv[2]);
  QTest::mouseClick(&window.ReportButton, Qt::LeftButton);
  QTest::qWait(100);
  bool saved = argc < 4 || window.ReportOptions.grab().save(argv[3]);
  QTest::mouseClick(&window.ReportOptions.SaveButton, Qt::LeftButton);
  QTest::qWait(100);
  saved = window.grab().save(argv[1]) && saved;
  if (argc == 5) {
    auto opened = archive::Archive::Open(path);
    if (!opened)
      return 1;
    const archive::AuditActor actor = archive::ThisProcessActor("quillon", "1.0.0");
    (void)opened->RecordEvent(actor, {mac, "logger interval", R"({"interval_s":60})",
                                      R"({"interval_s":300})", "Slower logging for the holidays"});
    (void)opened->RecordEvent(actor, {mac, "output rules", R"({"rule1":{"series":"temperature",)"
                                      R"("low":18.0,"high":25.0,"output":"relay 1"}})",
                                      R"({"rule1":{"series":"temperature","low":15.0,"high":25.0,)"
                                      R"("output":"relay 1"}})",
                                      "Goods moved to the cooler shelf after the audit of 2026-12"});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    window.FromEdit.setDateTime(now.addDays(-1));
    window.ToEdit.setDateTime(now.addDays(1));
    QTest::mouseClick(&window.ShowButton, Qt::LeftButton);
    window.Tabs->setCurrentWidget(&window.AuditTrail);
    QTest::mouseClick(&window.AuditTrail.CheckButton, Qt::LeftButton);
    saved = QTest::qWaitFor([&] { return !window.AuditTrail.Checking(); }, 10000) && saved;
    QTest::qWait(100);
    saved = window.grab().save(argv[4]) && saved;
  }
  std::printf("%s %s\n", saved ? "Saved" : "Could not save", argv[1]);
  return saved ? 0 : 1;
}
