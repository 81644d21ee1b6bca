#pragma once
// Tells the desktop of a newly raised alarm: a freedesktop notification (org.freedesktop.
// Notifications over the session bus) of critical urgency, so it stays until someone sees it.
// Sent without waiting for the answer; a bus or a notification service that is not there costs
// one line in the log and nothing else.

#include "archive/alarms.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace quillon {

class DesktopNotifier : public QObject {
  Q_OBJECT
public:
  using Log = std::function<void(const std::string&)>;

  // bus: the session bus in the program; tests hand one of their own.
  DesktopNotifier(QDBusConnection bus, Log log);

  // Up to this many alarms at once are told one by one; more (a network outage silencing a
  // site) are told as one notification, not a screenful.
  static constexpr std::size_t kOneByOne = 3;

  // location: the logger's location text (may be empty).
  void Notify(const archive::StoredAlarm& alarm, const std::string& location);
  // The alarms one read found new; locationOf gives a logger's location from its MAC.
  void NotifyRaised(const std::vector<archive::StoredAlarm>& alarms,
                    const std::function<std::string(const std::string&)>& locationOf);

  // The notification's title and text (the text in the little markup some servers read, so
  // stored texts are escaped).
  static QString Summary(const archive::StoredAlarm& alarm, const std::string& location);
  static QString Body(const archive::StoredAlarm& alarm);

signals:
  // The service answered (its notification number) or the call failed.
  void delivered(quint32 id);
  void failed(const QString& reason);

private:
  void Send(const QString& summary, const QString& body);
  void Failed(const QString& reason);

  QDBusConnection bus_;
  Log log_;
  bool failureLogged_ = false; // one line until a notification gets through again
};

} // namespace quillon
