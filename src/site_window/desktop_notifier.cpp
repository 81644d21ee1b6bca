/*
 * Builds the title and escaped text of an alarm notification and sends them without waiting, as a
 * Notify call on the session bus. NotifyRaised chooses between one call per alarm and a single
 * digest, and every path ends in Send. Send's reply lands in a lambda that either emits delivered
 * or goes through Failed. Failed logs only the first failure of a run, failureLogged_ is cleared
 * by the next successful reply, and failed is emitted every time.
 */
#include "site_window/desktop_notifier.h"

#include "core/alarm_rules.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QVariantMap>

#include <utility>

namespace quillon {

namespace {

constexpr const char* kNotificationsService = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr unsigned char kUrgencyCritical = 2;
constexpr int kServerDecidesTimeout = -1;

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, Log log)
    : bus_(std::move(bus)), log_(std::move(log)) {}

QString DesktopNotifier::Summary(const archive::StoredAlarm& alarm, const std::string& location) {
  QString level = QString::fromUtf8(AlarmLevelName(alarm.level).data(),
                                    static_cast<qsizetype>(AlarmLevelName(alarm.level).size()));
  // Only the first letter of the level's name is upper-cased; the rest stays as AlarmLevelName
  // gives it.
  level[0] = level[0].toUpper();
  // An empty location falls back to the MAC, so the title always names the logger.
  const QString where = QString::fromStdString(location.empty() ? alarm.loggerMac : location);
  return level + ": " + where;
}

QString DesktopNotifier::Body(const archive::StoredAlarm& alarm) {
  // fromSecsSinceEpoch gives the PC's local time, not UTC.
  const QString since = QDateTime::fromSecsSinceEpoch(alarm.startedUtc).toString("yyyy-MM-dd HH:mm");
  // The whole text is escaped after joining, so a rule text holding < or & cannot be read as
  // markup; the summary is not escaped.
  return (QString::fromStdString(alarm.rule) + " since " + since + " (" +
          QString::fromStdString(alarm.loggerMac) + ")")
      .toHtmlEscaped();
}

void DesktopNotifier::Notify(const archive::StoredAlarm& alarm, const std::string& location) {
  Send(Summary(alarm, location), Body(alarm));
}

void DesktopNotifier::NotifyRaised(
    const std::vector<archive::StoredAlarm>& alarms,
    const std::function<std::string(const std::string&)>& locationOf) {
  // Three alarms give three notifications; four give one digest.
  if (alarms.size() <= kOneByOne) {
    for (const archive::StoredAlarm& alarm : alarms)
      Notify(alarm, locationOf(alarm.loggerMac));
    return;
  }
  QStringList where;
  for (const archive::StoredAlarm& alarm : alarms) {
    const std::string location = locationOf(alarm.loggerMac);
    const QString name = QString::fromStdString(location.empty() ? alarm.loggerMac : location);
    // Several alarms may share a logger or a location; each name is kept once, in first-seen
    // order.
    if (!where.contains(name))
      where << name;
  }
  constexpr qsizetype kNamed = 5;
  // With eight distinct names the text lists the first five, then "and 3 more".
  QString body = QStringList(where.mid(0, kNamed)).join(", ");
  if (where.size() > kNamed)
    body += " and " + QString::number(where.size() - kNamed) + " more";
  Send(QString::number(alarms.size()) + " new alarms",
       (body + "; the site window lists them").toHtmlEscaped());
}

void DesktopNotifier::Send(const QString& summary, const QString& body) {
  // Without a bus no call is made and the failure goes through Failed at once.
  if (!bus_.isConnected()) {
    Failed("no session bus: " + bus_.lastError().message());
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                     kNotificationsService, "Notify");
  QVariantMap hints;
  hints.insert("urgency", QVariant::fromValue(kUrgencyCritical));
  // Replaces-id 0 asks for a new notification, and an expire timeout of -1 leaves its lifetime to
  // the server.
  call << QString("quillon") << quint32(0) << QString("quillon") << summary << body
       << QStringList() << hints << kServerDecidesTimeout;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this); // deletes itself
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<quint32> reply = *w;
    w->deleteLater();
    if (reply.isError()) {
      Failed(reply.error().message());
      return;
    }
    failureLogged_ = false;
    emit delivered(reply.value());
  });
}

void DesktopNotifier::Failed(const QString& reason) {
  // log_ may be empty; the flag and the signal still follow.
  if (!failureLogged_ && log_)
    log_("Desktop notification not shown: " + reason.toStdString());
  failureLogged_ = true;
  emit failed(reason);
}

} // namespace quillon

#include "site_window/moc_desktop_notifier.cpp"
