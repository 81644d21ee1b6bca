#pragma once
// A real Alertmanager for the tests: started in a temporary folder on 127.0.0.1 and a free port,
// with a configuration that routes every alert nowhere; stopped and started again on the same
// port. Its HTTP API is read with plain GETs.

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace quillon::alerting::test {

class AlertmanagerServer {
public:
  AlertmanagerServer();
  ~AlertmanagerServer();
  AlertmanagerServer(const AlertmanagerServer&) = delete;
  AlertmanagerServer& operator=(const AlertmanagerServer&) = delete;

  // The program, or why the tests cannot run it.
  static std::optional<std::string> Binary();
  // Starts it and waits until it is ready; an error when it is not.
  std::optional<std::string> Start();
  void Stop();
  std::string Url() const;
  // The body of a GET of path, or nothing when it did not answer 200.
  std::optional<QByteArray> Get(const std::string& path) const;

private:
  QTemporaryDir folder_;
  quint16 port_ = 0;
  QProcess process_;
};

} // namespace quillon::alerting::test
