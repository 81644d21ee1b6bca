#include "alertmanager_server.h"

#include "support/await_task.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>

#include <chrono>
#include <memory>

namespace quillon::alerting::test {

namespace {

QCoro::Task<std::optional<QByteArray>> GetOnce(QString url) {
  QNetworkAccessManager network;
  QNetworkRequest request{QUrl(url)};
  request.setTransferTimeout(2000);
  std::unique_ptr<QNetworkReply> reply(network.get(request));
  co_await qCoro(reply.get()).waitForFinished();
  if (reply->error() != QNetworkReply::NoError ||
      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
    co_return std::nullopt;
  co_return reply->readAll();
}

QCoro::Task<> Pause(std::chrono::milliseconds time) {
  co_await QCoro::sleepFor(time);
}

} // namespace

AlertmanagerServer::AlertmanagerServer() {
  QTcpServer probe;
  if (probe.listen(QHostAddress::LocalHost, 0))
    port_ = probe.serverPort();
  process_.setProcessChannelMode(QProcess::MergedChannels);
}

AlertmanagerServer::~AlertmanagerServer() {
  Stop();
}

std::optional<std::string> AlertmanagerServer::Binary() {
  for (const char* name : {"prometheus-alertmanager", "alertmanager"})
    if (const QString found = QStandardPaths::findExecutable(name); !found.isEmpty())
      return found.toStdString();
  return std::nullopt;
}

std::optional<std::string> AlertmanagerServer::Start() {
  const std::optional<std::string> binary = Binary();
  if (!binary)
    return "no prometheus-alertmanager program";
  if (!folder_.isValid() || port_ == 0)
    return "no temporary folder or free port";
  const QString config = folder_.filePath("alertmanager.yml");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write("route:\n  receiver: nowhere\nreceivers:\n  - name: nowhere\n") < 0)
    return "cannot write the configuration";
  file.close();
  process_.start(QString::fromStdString(*binary),
                 {"--config.file=" + config, "--storage.path=" + folder_.filePath("data"),
                  "--web.listen-address=127.0.0.1:" + QString::number(port_),
                  "--cluster.listen-address=", "--log.level=warn"});
  if (!process_.waitForStarted(5000))
    return "it did not start: " + process_.errorString().toStdString();
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (Get("/-/ready"))
      return std::nullopt;
    if (process_.state() == QProcess::NotRunning)
      return "it ended: " + process_.readAll().toStdString();
    Await(Pause(std::chrono::milliseconds(100)));
  }
  return "it was not ready within 10 s: " + process_.readAll().toStdString();
}

void AlertmanagerServer::Stop() {
  if (process_.state() == QProcess::NotRunning)
    return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

std::string AlertmanagerServer::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::optional<QByteArray> AlertmanagerServer::Get(const std::string& path) const {
  return Await(GetOnce(QString::fromStdString(Url() + path)));
}

} // namespace quillon::alerting::test
