/*
 * Queues notices and posts them in batches of up to 64 to the Alertmanager alerts endpoint.
 * posting_ allows one POST at a time, and a batch leaves the front of the queue only once it is
 * taken or refused. firing_ keeps the latest notice for each label set; once the queue is empty
 * and the interval has passed, Tick sends it again together with the watchdog. Post sorts each
 * reply into Taken, Dropped or Kept and logs only changes in reachability.
 */
#include "alerting/alertmanager_client.h"

#include "alerting/notice_text.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>

namespace quillon::alerting {

namespace {

// At most this many alerts in one POST, so that a long outage's queue goes in pieces.
constexpr std::size_t kMostPerPost = 64;

// The reply goes through deleteLater, so Qt frees it once control is back at the event loop.
struct LaterDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// Summary, times and extreme are left out: notices of one alert differ in them.
bool SameAlert(const AlarmNotice& a, const AlarmNotice& b) {
  // Alertmanager tells alerts apart by their labels.
  return a.alertname == b.alertname && a.logger == b.logger && a.location == b.location &&
         a.series == b.series && a.severity == b.severity;
}

// Plural(1, "alert") gives "1 alert"; Plural(3, "alert") gives "3 alerts".
std::string Plural(std::size_t count, const char* one) {
  return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

} // namespace

std::variant<AlertmanagerAddress, std::string> ParseAlertmanagerUrl(std::string_view text) {
  // Messages never repeat the URL: what is wrong with it may be a password in it.
  const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                 QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty())
    return std::string("the Alertmanager URL is not a valid http:// or https:// URL");
  if (scheme != "http" && scheme != "https")
    return std::string("the Alertmanager URL must begin with http:// or https://");
  if (!url.userInfo().isEmpty())
    return std::string("the Alertmanager URL must not carry a user name or password: put "
                       "Alertmanager behind a proxy that needs none from this host");
  AlertmanagerAddress address;
  QUrl alerts = url;
  alerts.setQuery(QString());
  alerts.setFragment(QString());
  QString path = alerts.path();
  while (path.endsWith('/'))
    path.chop(1);
  alerts.setPath(path + "/api/v2/alerts");
  address.alerts = alerts;
  address.shown = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
                      .toString()
                      .toStdString();
  return address;
}

AlertmanagerClient::AlertmanagerClient(AlertmanagerAddress address, DeliveryLog log,
                                       AlertmanagerTiming timing)
    : address_(std::move(address)), log_(std::move(log)), timing_(timing) {
  watchdog_.alertname = kWatchdogAlertName;
  watchdog_.severity = "none";
  watchdog_.summary = "The Quillon monitor is running. This alert always fires: when it stops, "
                      "the monitor has stopped or cannot reach Alertmanager.";
  // Set once, so the watchdog keeps the same start time in every resend.
  watchdog_.started = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
}

void AlertmanagerClient::NoteFiring(const AlarmNotice& notice) {
  // An earlier notice with the same labels is replaced; a resolved notice only removes it, so it
  // is not resent.
  std::erase_if(firing_, [&](const AlarmNotice& f) { return SameAlert(f, notice); });
  if (!notice.ended)
    firing_.push_back(notice);
}

QCoro::Task<> AlertmanagerClient::Deliver(const AlarmNotice& notice) {
  NoteFiring(notice);
  queue_.push_back(notice);
  co_await Flush();
}

QCoro::Task<> AlertmanagerClient::Flush() {
  // A second caller returns at once; the loop already running also sends what that caller added.
  if (posting_)
    co_return; // the POST under way goes on with the queue when it is done
  posting_ = true;
  while (!queue_.empty()) {
    // 150 queued notices go as 64, 64 and 22.
    const std::size_t count = std::min(queue_.size(), kMostPerPost);
    std::vector<AlarmNotice> batch(queue_.begin(),
                                   queue_.begin() + static_cast<std::ptrdiff_t>(count));
    const Posted posted = co_await Post(std::move(batch));
    // The batch stays at the front of the queue for the next Flush or Tick.
    if (posted == Posted::Kept)
      break;
    // Notices queued while it was posted stay behind the ones it took.
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
  }
  posting_ = false;
}

QCoro::Task<> AlertmanagerClient::Tick() {
  co_await Flush();
  if (posting_ || !queue_.empty())
    co_return; // the changes go first; the resend waits for a server that takes them
  const auto now = std::chrono::steady_clock::now();
  // The first Tick resends at once, since lastResend_ is still empty.
  if (lastResend_ && now - *lastResend_ < timing_.resendInterval)
    co_return;
  std::vector<AlarmNotice> batch = firing_;
  batch.push_back(watchdog_);
  posting_ = true;
  const Posted posted = co_await Post(std::move(batch));
  posting_ = false;
  // After Kept, lastResend_ is not updated, so the next Tick retries at once; a Dropped resend
  // still counts as done.
  if (posted != Posted::Kept)
    lastResend_ = now;
}

QCoro::Task<AlertmanagerClient::Posted> AlertmanagerClient::Post(std::vector<AlarmNotice> notices) {
  QNetworkRequest request(address_.alerts);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setTransferTimeout(static_cast<int>(timing_.requestTimeout.count()));
  const std::string body = AlertmanagerAlertsJson(notices);
  const std::unique_ptr<QNetworkReply, LaterDeleter> reply(
      network_.post(request, QByteArray::fromStdString(body)));
  co_await qCoro(reply.get()).waitForFinished();
  // The status is 0 when no HTTP answer came (for example, the connection failed), and that case
  // ends as Kept.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const std::string where = "Alertmanager at " + address_.shown;
  if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
    // Logged only on the change from unreachable to reachable.
    if (!reachable_ && log_)
      log_(where + " answers again: the alerts kept for it are being sent");
    reachable_ = true;
    co_return Posted::Taken;
  }
  // A request it understood and refused is refused again when repeated: not queued for ever.
  if (status >= 400 && status < 500 && status != 408 && status != 429) {
    if (log_)
      log_(where + " refused " + Plural(notices.size(), "alert") + " (HTTP " +
           std::to_string(status) + ": " + reply->readAll().left(200).toStdString() +
           "); they are not sent again");
    co_return Posted::Dropped;
  }
  if (reachable_ && log_) {
    // A transfer time-out ends the reply with OperationCanceledError, so it is reported as no
    // answer within the time-out.
    const std::string why = reply->error() == QNetworkReply::OperationCanceledError
                                ? "no answer within " +
                                      std::to_string(timing_.requestTimeout.count()) + " ms"
                                : reply->errorString().toStdString();
    log_(where + " not reached (" + why + "): alerts are kept and sent when it answers");
  }
  reachable_ = false;
  co_return Posted::Kept;
}

} // namespace quillon::alerting
