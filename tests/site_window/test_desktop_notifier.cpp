// The desktop notification over a private session bus that the test starts (dbus-daemon), with a
// notification service of its own on it: what the service receives, and that a bus without the
// service, or no bus at all, costs one line in the log and nothing else.

#include "site_window/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace quillon {

// Stands for the desktop's notification server.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
  // Summary, body and hints of the last Notify call. calls counts every call.
  QString summary;
  QString body;
  QVariantMap hints;
  int calls = 0;

public slots:
  // The parameters follow the org.freedesktop.Notifications Notify call: application name,
  // replaced id, icon, summary, body, actions, hints and timeout. The returned id is the running
  // call count.
  uint Notify(const QString&, uint, const QString&, const QString& summaryText,
              const QString& bodyText, const QStringList&, const QVariantMap& hintMap, int) {
    summary = summaryText;
    body = bodyText;
    hints = hintMap;
    return static_cast<uint>(++calls);
  }
};

namespace {

// A session bus of the test's own, ended with the test.
class PrivateBus {
public:
  // If dbus-daemon is missing or does not start, address_ stays empty and the tests skip.
  PrivateBus() {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
      return;
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    if (!daemon_.waitForStarted(5000))
      return;
    // --print-address makes the daemon write its address as a line. Lines are read until a
    // non-empty one arrives or five seconds pass with nothing.
    while (address_.isEmpty() && daemon_.waitForReadyRead(5000))
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  // Stops the daemon whether or not it ever printed an address.
  ~PrivateBus() {
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
  const QString& address() const { return address_; }

private:
  QProcess daemon_;
  QString address_;
};

archive::StoredAlarm RoomTooWarm() {
  archive::StoredAlarm alarm;
  alarm.id = 7;
  alarm.loggerMac = "00:1A:2B:00:00:01";
  // The angle brackets check that the body is escaped. The test expects &lt;doors&gt; in the body.
  alarm.rule = "rule temperature_c high 8 <doors> level alarm";
  alarm.level = AlarmLevel::Alarm;
  alarm.startedUtc = 1'709'294'400;
  return alarm;
}

TEST(DesktopNotifierTest, ANewAlarmReachesTheNotificationServiceAsCritical) {
  PrivateBus bus;
  if (bus.address().isEmpty())
    GTEST_SKIP() << "dbus-daemon could not start a session bus";
  QDBusConnection serviceSide = QDBusConnection::connectToBus(bus.address(), "fake-service");
  // The service side uses a connection of its own on the private bus and claims the well-known
  // notification name there.
  ASSERT_TRUE(serviceSide.isConnected());
  FakeNotifications service;
  ASSERT_TRUE(serviceSide.registerObject("/org/freedesktop/Notifications", &service,
                                         QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(serviceSide.registerService("org.freedesktop.Notifications"));

  std::vector<std::string> log;
  // The notifier uses a second, separately named connection. Every log line it writes is collected
  // in log.
  DesktopNotifier notifier(QDBusConnection::connectToBus(bus.address(), "notifier"),
                           [&log](const std::string& line) { log.push_back(line); });
  QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
  notifier.Notify(RoomTooWarm(), "Cold room <2>");
  ASSERT_TRUE(delivered.wait(5000)) << (log.empty() ? "" : log.front());
  EXPECT_EQ(service.calls, 1);
  // The location goes into the summary as it is; only the body shows escaping.
  EXPECT_EQ(service.summary, "Alarm: Cold room <2>");
  EXPECT_TRUE(service.body.startsWith("rule temperature_c high 8 &lt;doors&gt; level alarm since "))
      << service.body.toStdString();
  EXPECT_TRUE(service.body.endsWith("(00:1A:2B:00:00:01)"));
  // Urgency must reach the service as a byte with value 2, the critical level of the notification
  // protocol.
  EXPECT_EQ(service.hints.value("urgency").userType(), QMetaType::UChar);
  EXPECT_EQ(service.hints.value("urgency").toInt(), 2);
  EXPECT_TRUE(log.empty());

  // Three new alarms are told one by one; seven at once (a site gone silent) as one.
  const auto locationOf = [](const std::string& mac) { return "Room " + mac.substr(15); };
  const auto sent = [&](std::size_t count) {
    std::vector<archive::StoredAlarm> alarms(count, RoomTooWarm());
    for (std::size_t i = 0; i < count; ++i)
      alarms[i].loggerMac = "00:1A:2B:00:00:0" + std::to_string(i);
    const int before = service.calls;
    delivered.clear();
    notifier.NotifyRaised(alarms, locationOf);
    // Waits for one delivery per alarm up to kOneByOne, otherwise for one delivery in total. It
    // stops early if five seconds pass without one.
    while (delivered.count() < (count <= DesktopNotifier::kOneByOne ? static_cast<int>(count) : 1))
      if (!delivered.wait(5000))
        break;
    return service.calls - before;
  };
  // The three alarms arrive as three calls, and the last one's summary names Room 02. So kOneByOne
  // is at least 3 and below 7.
  EXPECT_EQ(sent(3), 3);
  EXPECT_EQ(service.summary, "Alarm: Room 02");
  EXPECT_EQ(sent(7), 1);
  EXPECT_EQ(service.summary, "7 new alarms");
  // Five locations are named and the remaining two are counted.
  EXPECT_EQ(service.body, "Room 00, Room 01, Room 02, Room 03, Room 04 and 2 more; the site "
                          "window lists them");
  // The service and both named connections are released before the bus process ends with
  // PrivateBus.
  serviceSide.unregisterService("org.freedesktop.Notifications");
  QDBusConnection::disconnectFromBus("fake-service");
  QDBusConnection::disconnectFromBus("notifier");
}

TEST(DesktopNotifierTest, NoServiceOrNoBusCostsOneLineInTheLog) {
  PrivateBus bus;
  if (bus.address().isEmpty())
    GTEST_SKIP() << "dbus-daemon could not start a session bus";
  std::vector<std::string> log;
  {
    // A bus with nobody owning the notification name, so every call fails.
    DesktopNotifier notifier(QDBusConnection::connectToBus(bus.address(), "lonely"),
                             [&log](const std::string& line) { log.push_back(line); });
    QSignalSpy failed(&notifier, &DesktopNotifier::failed);
    notifier.Notify(RoomTooWarm(), "");
    notifier.Notify(RoomTooWarm(), "");
    // Either both failures have already been signalled, or up to two waits of five seconds collect
    // them.
    ASSERT_TRUE(failed.count() == 2 || (failed.wait(5000) && (failed.count() == 2 || failed.wait(5000))));
    // Two failures still write only one log line.
    ASSERT_EQ(log.size(), 1U);
    EXPECT_NE(log[0].find("Desktop notification not shown"), std::string::npos);
  }
  QDBusConnection::disconnectFromBus("lonely");

  log.clear();
  // A bus address that cannot exist, so the connection is never made.
  DesktopNotifier unconnected(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none"),
                              [&log](const std::string& line) { log.push_back(line); });
  unconnected.Notify(RoomTooWarm(), "");
  unconnected.Notify(RoomTooWarm(), "");
  // Checked without waiting: the line is written during Notify, and the second call adds nothing.
  EXPECT_EQ(log.size(), 1U);
  QDBusConnection::disconnectFromBus("none");
}

} // namespace
} // namespace quillon

#include "test_desktop_notifier.moc"
