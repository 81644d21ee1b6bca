// Not a test: fills an archive with a small site (cold rooms, freezers, a warehouse; one room in
// alarm, one warning, a silent logger and one whose records stopped), opens the site window on
// it with an alarm chosen and saves the window as a picture. Run it under Xvfb:
// site_window_picture WINDOW.png
#include "archive/archive_test_data.h"
#include "core/instants.h"
#include "site_window/site_window.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>

namespace {

using namespace quillon;

// The fixed instant the site is shown at: 17 December 2026, 09:30, converted to Unix seconds by
// adding kLoggerEpochUnix.
const std::int64_t kNow = archive::test::At(2026, 12, 17, 9, 30) + kLoggerEpochUnix;
constexpr int kInterval = 300;
// 320 records 300 s apart span 319 × 300 = 95700 s, about 26.6 hours.
constexpr std::size_t kRecords = 320; // a little over a day

struct Room {
  const char* location;
  double mean;      // °C
  double swing;     // of the day's cycle
  double excursion; // added over the last hours
  // Seconds the room has been silent before kNow. Its records and its download are moved back by
  // this amount.
  std::int64_t silentFor;
  std::uint8_t deviceType;
};

// The last record falls 120 s before kNow minus the silence, and the 320 records run back from it
// at kInterval. The block starts filled with the erased byte and only the records' slots are
// written.
archive::DownloadedBlock DayOf(const Room& room, int n) {
  archive::DownloadedBlock block;
  const std::int64_t last = kNow - kLoggerEpochUnix - room.silentFor - 120;
  const LoggerSeconds start = last - static_cast<LoggerSeconds>(kRecords - 1) * kInterval;
  block.stamp = archive::test::StampText(start);
  block.bytes.assign(kLogBlockSize, kErasedByte);
  for (std::size_t i = 0; i < kRecords; ++i) {
    const double hours = static_cast<double>(i) * kInterval / 3600.0;
    // A daily sine of amplitude swing around mean plus a small 0.15-degree ripple. The phase n
    // keeps the rooms' curves apart.
    double t = room.mean + room.swing * std::sin(hours / 24.0 * 2 * M_PI + n) +
               0.15 * std::sin(hours * 3.1 + n);
    // The ramp covers the last 29 records (i from 291 to 319) and climbs to 29/30 of the
    // excursion. For Cold room 2 the last record is about 4.5 + 5.5 × 29 / 30, roughly 9.8 °C
    // before the cycle.
    if (i + 30 > kRecords)
      t += room.excursion * static_cast<double>(i + 30 - kRecords) / 30.0;
    const int humidity = static_cast<int>(650 + 80 * std::sin(hours / 7.0 + n));
    // The temperature is stored in tenths, rounded. Light is 3200 + 40n for rooms with the light
    // sensor and 0 otherwise.
    archive::test::WriteRecord(block.bytes.data() + archive::test::RecordOffset(i),
                               start + static_cast<LoggerSeconds>(i) * kInterval,
                               static_cast<int>(std::lround(t * 10)), humidity,
                               room.deviceType == kDeviceTypeWithLight ? 3200 + 40 * n : 0);
  }
  // The download is 20 s after the last record, which lies 120 s before kNow minus the silence.
  block.downloadedAtUtc = kNow - room.silentFor - 100;
  block.deviceType = room.deviceType;
  return block;
}

archive::StoredAlarm AlarmOf(const std::string& mac, const char* rule, AlarmLevel level,
                             std::int64_t ago, std::optional<double> extreme = std::nullopt) {
  archive::StoredAlarm alarm;
  alarm.loggerMac = mac;
  alarm.rule = rule;
  alarm.level = level;
  alarm.startedUtc = kNow - ago;
  alarm.extreme = extreme;
  if (extreme)
    alarm.extremeUtc = kNow - 300;
  return alarm;
}

} // namespace

int main(int argc, char** argv) {
  // Set before QApplication is constructed, so times are shown in UTC on any machine.
  qputenv("TZ", "UTC"); // the same times on any machine
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: site_window_picture WINDOW.png\n");
    return 2;
  }
  QTemporaryDir dir;
  const std::string path = dir.filePath("archive.sqlite").toStdString();
  const Room rooms[] = {
      {"Cold room 1", 4.0, 0.6, 0, 0, 1},          {"Cold room 2", 4.5, 0.5, 5.5, 0, 1},
      {"Cold room 3", 3.8, 0.4, 0, 0, 1},          {"Freezer A", -19.5, 0.8, 0, 0, 1},
      {"Freezer B", -18.7, 0.9, 2.2, 0, 1},        {"Pharmacy fridge", 5.0, 0.3, 0, 0, 1},
      {"Receiving dock", 12.0, 3.0, 0, 0, kDeviceTypeWithLight},
      {"Warehouse north", 17.5, 2.0, 0, 2 * 3600, kDeviceTypeWithLight},
      {"Warehouse south", 18.2, 1.8, 0, 0, kDeviceTypeWithLight},
      {"Lab incubator", 37.0, 0.2, 0, 0, 1},       {"Server room", 22.0, 0.7, 0, 0, 1},
      {"Quarantine store", 6.0, 0.5, 0, 45 * 60, 1}};
  std::vector<std::string> macs;
  {
    auto opened = archive::Archive::Open(path);
    if (!opened)
      return 1;
    for (int n = 0; n < static_cast<int>(std::size(rooms)); ++n) {
      char mac[24];
      // One MAC per room from 00:0E:C6:12:34:50 upwards; room 11 gets …:5B.
      std::snprintf(mac, sizeof mac, "00:0E:C6:12:34:%02X", 0x50 + n);
      macs.emplace_back(mac);
      archive::LoggerIdentity logger{mac,
                                     archive::LoggerModel{0xD1, rooms[n].deviceType},
                                     archive::FirmwareVersion{1, 8}, rooms[n].location, kInterval};
      archive::DownloadedBlock block = DayOf(rooms[n], n);
      if (!opened->Store(logger, std::span(&block, 1)))
        return 1;
    }
    // Cold room 2 (index 1) and Freezer B (index 4) are the rooms with an excursion. Quarantine
    // store (index 11) has been silent for 45 minutes.
    const archive::StoredAlarm alarms[] = {
        AlarmOf(macs[1], "temperature_c high 8 delay 10m consecutive level alarm",
                AlarmLevel::Alarm, 40 * 60, 9.9),
        AlarmOf(macs[4], "temperature_c high -17 delay 15m consecutive level warning",
                AlarmLevel::Warning, 25 * 60, -16.5),
        AlarmOf(macs[11], "not answering for 600 s", AlarmLevel::Alarm, 40 * 60)};
    // Taken by value, so the system kind or series can be set on a copy without touching the
    // array.
    for (archive::StoredAlarm alarm : alarms) {
      if (alarm.rule.starts_with("not"))
        alarm.system = SystemAlarmKind::NotAnswering;
      else
        alarm.series = SeriesId::TemperatureC;
      if (!opened->RaiseAlarm(alarm))
        return 1;
    }
  }
  // The clock lambda always returns kNow, so the window judges staleness and ages at the fixed
  // instant.
  SiteController controller(path, archive::ThisProcessActor("quillon", "1.0.0"),
                            std::chrono::hours(1), [] { return kNow; });
  ScriptedDialogs dialogs;
  SiteWindow window(controller, dialogs);
  window.resize(1240, 600);
  // The spy is attached before Open, so the first refresh cannot be missed.
  QSignalSpy read(&controller, &SiteController::refreshed);
  window.Open();
  if (!QTest::qWaitForWindowExposed(&window) || !read.wait(10'000))
    return 1;
  // One alarm and one logger row are selected before the grab. The short wait lets the selection
  // repaint.
  window.OpenAlarms.selectRow(0);
  window.Loggers.selectRow(1);
  QTest::qWait(100);
  const bool saved = window.grab().save(argv[1]);
  std::printf("%s %s\n", saved ? "Saved" : "Could not save", argv[1]);
  return saved ? 0 : 1;
}
