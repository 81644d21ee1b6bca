#pragma once
// Delivers alarm notices to a Prometheus Alertmanager through its API (POST /api/v2/alerts).
// A notice that cannot be delivered (the server is down, refuses the connection, does not answer
// in time) stays queued and goes, in order, once the server answers again; firing alerts are sent
// again at an interval, as Alertmanager expects of a client, together with a watchdog alert that
// fires as long as the client lives, so that a monitor that died is noticed by its absence.

#include "alerting/alarm_notice.h"
#include "alerting/delivery_log.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillon::alerting {

// Where the alerts go. Made only by ParseAlertmanagerUrl.
struct AlertmanagerAddress {
  QUrl alerts;       // .../api/v2/alerts
  std::string shown; // the URL for messages
};

// An http or https URL of an Alertmanager (with a path prefix where it runs behind one); a
// message when it is none. A URL with a user name or password in it is refused, and the message
// does not repeat it.
std::variant<AlertmanagerAddress, std::string> ParseAlertmanagerUrl(std::string_view url);

struct AlertmanagerTiming {
  std::chrono::milliseconds resendInterval{60'000}; // firing alerts and the watchdog again
  std::chrono::milliseconds requestTimeout{10'000}; // one POST, connection included
};

inline constexpr const char* kWatchdogAlertName = "QuillonWatchdog";

class AlertmanagerClient {
public:
  AlertmanagerClient(AlertmanagerAddress address, DeliveryLog log, AlertmanagerTiming timing = {});
  AlertmanagerClient(const AlertmanagerClient&) = delete;
  AlertmanagerClient& operator=(const AlertmanagerClient&) = delete;

  // Queues the notice and sends what is queued. A notice that could not be sent stays queued.
  QCoro::Task<> Deliver(const AlarmNotice& notice);
  // Sends what is queued, oldest first, until the server fails to take it.
  QCoro::Task<> Flush();
  // Call at least once per resend interval: sends what is queued, and once the interval has
  // passed since the last resend, every firing alert and the watchdog again.
  QCoro::Task<> Tick();
  // Notices queued and not delivered yet.
  std::size_t Pending() const { return queue_.size(); }

private:
  enum class Posted { Taken, Kept, Dropped };
  QCoro::Task<Posted> Post(std::vector<AlarmNotice> notices);
  void NoteFiring(const AlarmNotice& notice);

  AlertmanagerAddress address_;
  DeliveryLog log_;
  AlertmanagerTiming timing_;
  QNetworkAccessManager network_;
  std::deque<AlarmNotice> queue_;
  std::vector<AlarmNotice> firing_; // one per label set, the latest notice
  AlarmNotice watchdog_;
  std::optional<std::chrono::steady_clock::time_point> lastResend_;
  bool posting_ = false;   // a POST is under way: only one at a time, so the order holds
  bool reachable_ = true;  // for telling of a change only, not at every failed attempt
};

} // namespace quillon::alerting
