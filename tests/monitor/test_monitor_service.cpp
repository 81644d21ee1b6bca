// quillon-cli monitor as a process: start-up refused for a bad config with its line, SIGTERM in
// the middle of a sync ends it cleanly with the archive whole, a real Prometheus scrapes its
// /metrics, and a site's excursion, silent logger and clock drift reach a real Alertmanager,
// the alarm command and the archive.

#include "cli/cli_fixture.h"

#include "alerting/alertmanager_server.h"
#include "archive/alarms.h"
#include "archive/archive.h"
#include "sim/site.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>

namespace {

using namespace quillon;
using namespace std::chrono_literals;

constexpr std::uint8_t kReadSpiBuffer = 0x58;

class MonitorService : public CliFixture {
protected:
  void StartSite(std::size_t count, std::vector<sim::SiteEvent> events = {},
                 const QByteArray& more = {}) {
    site = std::make_unique<sim::StandInSite>(count, sim::Options{}, std::move(events));
    ASSERT_TRUE(site->Start()) << site->Error();
    QByteArray config = "# the stand-in site\nmonitor syncs-at-once 2\n" + more;
    for (std::size_t i = 0; i < count; ++i)
      config += "logger-" + QByteArray::number(int(i + 1)) + " 127.0.0.1 " +
                QByteArray::number(site->Logger(i).Port()) + " stop-resume\n";
    ASSERT_TRUE(Write("site.conf", config));
  }
  QStringList Monitor(const QStringList& more = {}) const {
    return QStringList{"monitor",    "--config",  "site.conf",
                       "--loopback", "--archive", dir.filePath("archive.sqlite")} +
           more;
  }
  std::size_t Reads(std::size_t logger) const {
    std::size_t n = 0;
    for (const auto& frame : site->Logger(logger).Frames())
      n += frame.command == kReadSpiBuffer ? 1 : 0;
    return n;
  }

  std::unique_ptr<sim::StandInSite> site;
};

TEST_F(MonitorService, ABadConfigStopsStartUpWithItsLine) {
  const struct {
    QByteArray config;
    QString message;
  } cases[] = {
      {"a 127.0.0.1 20001 never\nrule a temperature_c high 8\na 127.0.0.1 20002 never\n",
       "site.conf: line 3: the name a is listed twice"},
      {"a 127.0.0.1 20001 never\nb 127.0.0.1 port never\n",
       "site.conf: line 2: the port 'port' is not a number from 1 to 65535"},
      {"# nothing\n", "site.conf lists no logger"},
      {"a 127.0.0.1 20001 never\nrule a temperature 2..8\n",
       "site.conf: line 2: unexpected word '2..8' (expected low, high,"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Write("site.conf", c.config));
    const CliRun run = Cli(Monitor());
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    EXPECT_FALSE(Exists("archive.sqlite")); // nothing was touched
  }
}

TEST_F(MonitorService, SigtermInTheMiddleOfASyncEndsCleanlyWithTheArchiveWhole) {
  StartSite(2);
  for (std::size_t i = 0; i < 2; ++i) // a block takes about a second to arrive
    site->Logger(i).SetFaults({.streamChunk = 8192, .streamChunkPause = 120ms},
                              {.command = kReadSpiBuffer});
  QProcess* process = nullptr;
  bool sent = false;
  const CliRun run = Cli(
      Monitor({"--poll", "0.5"}), 60000, [&](QProcess& p) { process = &p; },
      [&] {
        // The second block of the first logger is on its way: one block is stored.
        if (!sent && process != nullptr && process->processId() != 0 && Reads(0) >= 2) {
          ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
          sent = true;
        }
      });
  ASSERT_TRUE(sent);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("SIGTERM: stopping")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("monitor stopped")) << run.err.toStdString();
  for (std::size_t i = 0; i < 2; ++i) // a logger stopped for its sync records again
    EXPECT_EQ(site->Logger(i).State().logConfig.running, 1) << i;

  {
    auto archive = archive::Archive::Open(dir.filePath("archive.sqlite").toStdString());
    ASSERT_TRUE(archive) << archive.error();
    const auto stored = archive->Blocks("02:51:4E:22:00:01");
    ASSERT_TRUE(stored);
    EXPECT_GE(stored->size(), 1u);
    const auto audit = archive->VerifyAudit();
    ASSERT_TRUE(audit) << audit.error();
  }
  // What was stored is the logger's own: a later sync of the same loggers finds nothing that
  // differs and stores the rest.
  for (std::size_t i = 0; i < 2; ++i)
    site->Logger(i).ClearFaults();
  const CliRun again = Cli(
      {"sync", "--config", "site.conf", "--loopback", "--archive", dir.filePath("archive.sqlite")});
  EXPECT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
  EXPECT_EQ(again.out.count(" 0 conflicting"), 2) << again.out.toStdString();
}

// A free TCP port on 127.0.0.1 (free when asked; taken soon after).
quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

QByteArray Get(QNetworkAccessManager& network, const QString& url) {
  QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  return body;
}

TEST_F(MonitorService, ARealPrometheusScrapesTheMetrics) {
  const QString prometheus = QStandardPaths::findExecutable("prometheus");
  if (prometheus.isEmpty()) {
    if (std::getenv("QUILLON_REQUIRE_PROMETHEUS") != nullptr)
      FAIL() << "prometheus is not installed (Debian package prometheus)";
    GTEST_SKIP() << "prometheus is not installed (Debian package prometheus)";
  }
  StartSite(2);
  const quint16 metricsPort = FreePort();
  const quint16 prometheusPort = FreePort();
  QProcess monitor;
  monitor.setWorkingDirectory(dir.path());
  monitor.start(QUILLON_CLI_EXE,
                Monitor({"--poll", "0.5", "--metrics", QString("127.0.0.1:%1").arg(metricsPort)}));
  ASSERT_TRUE(monitor.waitForStarted());
  ASSERT_TRUE(Write("prometheus.yml", "global:\n  scrape_interval: 1s\nscrape_configs:\n"
                                      "  - job_name: quillon\n    static_configs:\n"
                                      "      - targets: ['127.0.0.1:" +
                                          QByteArray::number(metricsPort) + "']\n"));
  QProcess server;
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.start(prometheus, {"--config.file=" + dir.filePath("prometheus.yml"),
                            "--storage.tsdb.path=" + dir.filePath("tsdb"),
                            QString("--web.listen-address=127.0.0.1:%1").arg(prometheusPort)});
  ASSERT_TRUE(server.waitForStarted());

  QNetworkAccessManager network;
  const QString query = "http://127.0.0.1:" + QString::number(prometheusPort) +
                        "/api/v1/query?query=quillon_logger_up%7Blocation%3D%22room-002%22%7D";
  QByteArray answer;
  const auto end = std::chrono::steady_clock::now() + 40s;
  while (std::chrono::steady_clock::now() < end && !answer.contains(R"("1"])")) {
    QThread::msleep(500);
    answer = Get(network, query);
  }
  EXPECT_TRUE(answer.contains(R"("logger":"02:51:4E:22:00:02")")) << answer.toStdString();
  EXPECT_TRUE(answer.contains(R"("1"])")) << answer.toStdString() << server.readAll().toStdString();
  server.terminate();
  server.waitForFinished(10000);
  ::kill(static_cast<pid_t>(monitor.processId()), SIGTERM);
  ASSERT_TRUE(monitor.waitForFinished(30000));
  EXPECT_EQ(monitor.exitCode(), 0) << monitor.readAllStandardError().toStdString();
}

TEST_F(MonitorService, AnExcursionASilentLoggerAndAClockDriftReachEveryWayOfDelivering) {
  alerting::test::AlertmanagerServer alertmanager;
  if (!alerting::test::AlertmanagerServer::Binary()) {
    if (std::getenv("QUILLON_REQUIRE_ALERTMANAGER") != nullptr)
      FAIL() << "prometheus-alertmanager is not installed";
    GTEST_SKIP() << "prometheus-alertmanager is not installed (scripts/setup.sh installs it)";
  }
  ASSERT_EQ(alertmanager.Start(), std::nullopt);
  ASSERT_TRUE(Write("hook.sh", "cat >> '" + dir.filePath("notices.jsonl").toUtf8() + "'\n"));
  using Kind = sim::SiteEvent::Kind;
  StartSite(3,
            {{.logger = 1, .at = 0s, .kind = Kind::Warm, .value = 80},
             {.logger = 3, .at = 0s, .kind = Kind::Clock, .value = 600}},
            "rule * temperature high 60 delay 2r\n"
            "monitor not-answering-seconds 10\n"
            "monitor clock-off-seconds 120\n"
            "monitor alarm-command /bin/sh " +
                dir.filePath("hook.sh").toUtf8() + "\n");
  const quint16 metricsPort = FreePort();
  QProcess monitor;
  monitor.setWorkingDirectory(dir.path());
  monitor.start(QUILLON_CLI_EXE, Monitor({"--poll", "0.5", "--alertmanager",
                                          QString::fromStdString(alertmanager.Url()), "--metrics",
                                          QString("127.0.0.1:%1").arg(metricsPort)}));
  ASSERT_TRUE(monitor.waitForStarted());

  const QString alerts[] = {"TemperatureOutOfLimits 02:51:4E:22:00:01",
                            "LoggerNotAnswering 02:51:4E:22:00:02",
                            "LoggerClockOff 02:51:4E:22:00:03"};
  const auto hooked = [&](const QString& alert) {
    const QStringList words = alert.split(' ');
    for (const QByteArray& line : Read("notices.jsonl").split('\n'))
      if (line.contains("\"" + words[0].toUtf8() + "\"") &&
          line.contains("\"" + words[1].toUtf8() + "\""))
        return true;
    return false;
  };
  const auto inAlertmanager = [&](const QString& alert) {
    const QJsonArray active =
        QJsonDocument::fromJson(alertmanager.Get("/api/v2/alerts").value_or("[]")).array();
    for (const QJsonValue& value : active) {
      const QJsonObject labels = value.toObject()["labels"].toObject();
      if (labels["alertname"].toString() + " " + labels["logger"].toString() == alert)
        return true;
    }
    return false;
  };
  const auto started = std::chrono::steady_clock::now();
  const auto end = started + 150s; // the first syncs take most of it
  bool all = false;
  QString err;
  bool silenced = false;
  while (!all && std::chrono::steady_clock::now() < end) {
    QThread::msleep(500);
    site->RunDue(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                  started));
    err += monitor.readAllStandardError();
    // The second logger goes silent once the first syncs are done (a sync holds its link).
    if (!silenced && err.count(": synced: ") == 3) {
      site->Logger(1).SetFaults({.noReply = true});
      silenced = true;
    }
    all = std::all_of(std::begin(alerts), std::end(alerts),
                      [&](const QString& a) { return hooked(a) && inAlertmanager(a); });
  }
  // The excursion and the silent logger are critical, the clock a warning.
  QNetworkAccessManager network;
  const QByteArray metrics = Get(network, QString("http://127.0.0.1:%1/metrics").arg(metricsPort));
  EXPECT_TRUE(metrics.contains("quillon_alarms_active{severity=\"critical\"} 2\n"))
      << metrics.toStdString();
  EXPECT_TRUE(metrics.contains("quillon_alarms_active{severity=\"warning\"} 1\n"))
      << metrics.toStdString();
  ::kill(static_cast<pid_t>(monitor.processId()), SIGTERM);
  ASSERT_TRUE(monitor.waitForFinished(30000));
  err += monitor.readAllStandardError();
  EXPECT_TRUE(silenced) << err.toStdString();
  EXPECT_EQ(monitor.exitCode(), 0) << err.toStdString();
  for (const QString& alert : alerts) {
    EXPECT_TRUE(hooked(alert)) << alert.toStdString() << "\n" << err.toStdString();
    EXPECT_TRUE(inAlertmanager(alert)) << alert.toStdString() << "\n" << err.toStdString();
  }

  // Kept in the archive once each: the live excursion was not doubled by the records synced.
  auto archive = archive::Archive::Open(dir.filePath("archive.sqlite").toStdString());
  ASSERT_TRUE(archive) << archive.error();
  const auto kept = archive->Alarms({});
  ASSERT_TRUE(kept) << kept.error();
  std::map<std::string, int> count;
  for (const archive::StoredAlarm& alarm : *kept)
    ++count[std::string(archive::AlarmKindName(alarm)) + " " + alarm.loggerMac];
  EXPECT_EQ(count["value 02:51:4E:22:00:01"], 1);
  EXPECT_EQ(count["not-answering 02:51:4E:22:00:02"], 1);
  EXPECT_EQ(count["clock-off 02:51:4E:22:00:03"], 1);
  EXPECT_EQ(kept->size(), 3u) << err.toStdString();
}

// Runs the monitor until its standard error holds `until` (or the time is up), then SIGTERM.
QString RunMonitorUntil(const QStringList& arguments, const QString& folder, const QString& until,
                        std::chrono::seconds most) {
  QProcess monitor;
  monitor.setWorkingDirectory(folder);
  monitor.start(QUILLON_CLI_EXE, arguments);
  if (!monitor.waitForStarted())
    return "not started";
  QString err;
  const auto end = std::chrono::steady_clock::now() + most;
  while (!err.contains(until) && std::chrono::steady_clock::now() < end) {
    monitor.waitForReadyRead(500);
    err += monitor.readAllStandardError();
  }
  ::kill(static_cast<pid_t>(monitor.processId()), SIGTERM);
  monitor.waitForFinished(30000);
  return err + monitor.readAllStandardError();
}

TEST_F(MonitorService, AnExcursionStoredWhileTheMonitorWasStoppedIsRaisedOnItsNextSync) {
  ASSERT_TRUE(Write("hook.sh", "cat >> '" + dir.filePath("notices.jsonl").toUtf8() + "'\n"));
  StartSite(1, {},
            "rule * temperature high 60 delay 2r\n"
            "monitor clock-off-seconds 86400\n" // the logger's clock runs ahead below
            "monitor alarm-command /bin/sh " +
                dir.filePath("hook.sh").toUtf8() + "\n");
  const QString first = RunMonitorUntil(Monitor({"--poll", "0.5"}), dir.path(), ": synced: ", 60s);
  ASSERT_TRUE(first.contains(": synced: ")) << first.toStdString();

  // While nobody watches: the room is 80 degC warmer for ten minutes, then as before.
  sim::StandInLogger& logger = site->Logger(0);
  const std::int16_t usual = logger.State().roomWarmth;
  logger.Update(
      [](sim::DeviceState& s) { s.roomWarmth = static_cast<std::int16_t>(s.roomWarmth + 800); });
  logger.AdvanceTime(10min);
  logger.Update([usual](sim::DeviceState& s) { s.roomWarmth = usual; });
  logger.AdvanceTime(5min);

  const QString second = RunMonitorUntil(Monitor({"--poll", "0.5"}), dir.path(),
                                         "raised from the stored records", 60s);
  auto archive = archive::Archive::Open(dir.filePath("archive.sqlite").toStdString());
  ASSERT_TRUE(archive) << archive.error();
  const auto kept = archive->Alarms({});
  ASSERT_TRUE(kept) << kept.error();
  ASSERT_EQ(kept->size(), 1u) << second.toStdString();
  const archive::StoredAlarm& alarm = kept->front();
  EXPECT_TRUE(alarm.retrospective);
  EXPECT_EQ(alarm.series, SeriesId::TemperatureC);
  ASSERT_TRUE(alarm.endedUtc);
  // Ten minutes out of limits at one record a minute: raised at its first record out, ended at
  // the first record back.
  EXPECT_NEAR(static_cast<double>(*alarm.endedUtc - alarm.startedUtc), 600.0, 60.0);
  const QByteArray notices = Read("notices.jsonl");
  EXPECT_TRUE(notices.contains("\"retrospective\":true")) << notices.toStdString();
}

} // namespace
