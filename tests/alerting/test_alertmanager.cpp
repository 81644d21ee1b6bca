// Alerts posted to a real Alertmanager and read back from its API: firing, resolved, the
// watchdog, and alerts kept while it is down and delivered once it is back.
#include "alertmanager_server.h"

#include "alerting/alertmanager_client.h"
#include "support/await_task.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>

namespace quillon::alerting::test {
namespace {

AlarmNotice Firing(const std::string& alertname, const std::string& logger) {
  AlarmNotice notice;
  notice.alarm_id = 7;
  notice.alertname = alertname;
  notice.logger = logger;
  notice.location = "Kühlraum 2";
  notice.series = "temperature";
  notice.severity = "critical";
  notice.summary = "Temperature 9.4 °C above 8.0 °C";
  notice.started = std::time(nullptr) - 120;
  notice.extreme = 9.4;
  return notice;
}

AlarmNotice Resolved(AlarmNotice notice) {
  notice.ended = std::time(nullptr) - 1;
  return notice;
}

struct Lines {
  std::vector<std::string> lines;
  DeliveryLog Log() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
  bool Has(const std::string& part) const {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos)
        return true;
    return false;
  }
};

class AlertmanagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!AlertmanagerServer::Binary()) {
      const char* required = std::getenv("QUILLON_REQUIRE_ALERTMANAGER");
      if (required && std::string(required) == "1")
        FAIL() << "QUILLON_REQUIRE_ALERTMANAGER=1 but prometheus-alertmanager is not installed";
      GTEST_SKIP() << "prometheus-alertmanager is not installed (scripts/setup.sh installs it)";
    }
    const std::optional<std::string> problem = server.Start();
    ASSERT_FALSE(problem) << *problem;
    auto address = ParseAlertmanagerUrl(server.Url());
    ASSERT_TRUE(std::holds_alternative<AlertmanagerAddress>(address));
    client.emplace(std::get<AlertmanagerAddress>(address), log.Log(), timing);
  }

  // The alerts Alertmanager holds as active, by alertname and logger.
  std::map<std::string, QJsonObject> ActiveAlerts() {
    std::map<std::string, QJsonObject> alerts;
    const std::optional<QByteArray> body = server.Get("/api/v2/alerts");
    EXPECT_TRUE(body);
    for (const QJsonValue& value : QJsonDocument::fromJson(body.value_or("[]")).array()) {
      const QJsonObject labels = value["labels"].toObject();
      alerts[(labels["alertname"].toString() + " " + labels["logger"].toString()).toStdString()] =
          value.toObject();
    }
    return alerts;
  }

  AlertmanagerServer server;
  Lines log;
  // Resent at every tick, so that the tests drive the resends themselves.
  AlertmanagerTiming timing{.resendInterval = std::chrono::milliseconds(0),
                            .requestTimeout = std::chrono::milliseconds(2000)};
  std::optional<AlertmanagerClient> client;
};

TEST_F(AlertmanagerTest, AFiringAlertIsReadBackAndGoesOnceResolved) {
  const AlarmNotice notice = Firing("TemperatureHigh", "00:1A:2B:3C:4D:5E");
  Await(client->Deliver(notice));
  EXPECT_EQ(client->Pending(), 0U);
  Await(client->Tick());

  auto alerts = ActiveAlerts();
  ASSERT_TRUE(alerts.contains("TemperatureHigh 00:1A:2B:3C:4D:5E")) << log.lines.size();
  const QJsonObject alert = alerts["TemperatureHigh 00:1A:2B:3C:4D:5E"];
  const QJsonObject labels = alert["labels"].toObject();
  EXPECT_EQ(labels["location"].toString(), QString("Kühlraum 2"));
  EXPECT_EQ(labels["series"].toString(), QString("temperature"));
  EXPECT_EQ(labels["severity"].toString(), QString("critical"));
  EXPECT_EQ(alert["annotations"]["summary"].toString(),
            QString::fromStdString(notice.summary));
  EXPECT_EQ(QDateTime::fromString(alert["startsAt"].toString(), Qt::ISODateWithMs)
                .toSecsSinceEpoch(),
            notice.started);
  EXPECT_EQ(alert["status"]["state"].toString(), QString("active"));
  EXPECT_TRUE(alerts.contains(std::string(kWatchdogAlertName) + " "));

  Await(client->Deliver(Resolved(notice)));
  alerts = ActiveAlerts();
  EXPECT_FALSE(alerts.contains("TemperatureHigh 00:1A:2B:3C:4D:5E"));
  EXPECT_TRUE(alerts.contains(std::string(kWatchdogAlertName) + " "));
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(AlertmanagerTest, AlertsOfTheTimeItWasDownArriveInOrderWhenItIsBack) {
  const AlarmNotice before = Firing("TemperatureHigh", "00:1A:2B:3C:4D:01");
  Await(client->Deliver(before));
  server.Stop();

  const AlarmNotice during = Firing("LoggerNotAnswering", "00:1A:2B:3C:4D:02");
  const AlarmNotice gone = Firing("HumidityHigh", "00:1A:2B:3C:4D:03");
  Await(client->Deliver(during));
  Await(client->Deliver(gone));
  Await(client->Deliver(Resolved(gone)));
  Await(client->Tick());
  EXPECT_EQ(client->Pending(), 3U);
  EXPECT_TRUE(log.Has("not reached")) << (log.lines.empty() ? "" : log.lines.front());

  // Back without the alerts it had: the queue brings the changes of the time it was down...
  ASSERT_FALSE(server.Start());
  Await(client->Flush());
  EXPECT_EQ(client->Pending(), 0U);
  auto alerts = ActiveAlerts();
  EXPECT_FALSE(alerts.contains("TemperatureHigh 00:1A:2B:3C:4D:01"));
  EXPECT_TRUE(alerts.contains("LoggerNotAnswering 00:1A:2B:3C:4D:02"));
  // Fired and resolved while it was down, in that order: resolved.
  EXPECT_FALSE(alerts.contains("HumidityHigh 00:1A:2B:3C:4D:03"));
  EXPECT_TRUE(log.Has("answers again"));
  // ...and the resend what still fires from before.
  Await(client->Tick());
  alerts = ActiveAlerts();
  EXPECT_TRUE(alerts.contains("TemperatureHigh 00:1A:2B:3C:4D:01"));
  EXPECT_TRUE(alerts.contains("LoggerNotAnswering 00:1A:2B:3C:4D:02"));
  EXPECT_FALSE(alerts.contains("HumidityHigh 00:1A:2B:3C:4D:03"));
}

// A server that takes the connection and never answers holds nothing up for longer than the
// time-out, and the alert stays queued.
TEST(AlertmanagerClientTest, NoAnswerWithinTheTimeOutKeepsTheAlert) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  Lines log;
  AlertmanagerClient client(
      std::get<AlertmanagerAddress>(
          ParseAlertmanagerUrl("http://127.0.0.1:" + std::to_string(silent.serverPort()))),
      log.Log(), {.requestTimeout = std::chrono::milliseconds(300)});
  const auto start = std::chrono::steady_clock::now();
  Await(client.Deliver(Firing("TemperatureHigh", "00:1A:2B:3C:4D:5E")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(client.Pending(), 1U);
  EXPECT_TRUE(log.Has("no answer within 300 ms")) << (log.lines.empty() ? "" : log.lines.front());
}

TEST(AlertmanagerUrl, HttpAndHttpsOnlyAndNoCredentials) {
  struct Case {
    const char* url;
    const char* alerts;  // expected endpoint, or nullptr when refused
    const char* message; // part of the refusal
  };
  const Case cases[] = {
      {"http://127.0.0.1:9093", "http://127.0.0.1:9093/api/v2/alerts", nullptr},
      {"https://alerts.example.org/am/", "https://alerts.example.org/am/api/v2/alerts", nullptr},
      {"ftp://127.0.0.1:9093", nullptr, "http:// or https://"},
      {"127.0.0.1:9093", nullptr, "http:// or https://"},
      {"http://", nullptr, "not a valid"},
      {"http://admin:hunter2@127.0.0.1:9093", nullptr, "user name or password"},
      {"http://:hunter2@127.0.0.1:9093", nullptr, "user name or password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto parsed = ParseAlertmanagerUrl(c.url);
    if (c.alerts) {
      ASSERT_TRUE(std::holds_alternative<AlertmanagerAddress>(parsed));
      EXPECT_EQ(std::get<AlertmanagerAddress>(parsed).alerts.toString().toStdString(), c.alerts);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
      const std::string& message = std::get<std::string>(parsed);
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
    }
  }
}

} // namespace
} // namespace quillon::alerting::test
