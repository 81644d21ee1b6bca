/*
 * Serves a metrics callback's text over HTTP and reads the address to listen on.
 * ParseMetricsAddress checks an "ADDRESS:PORT" string. MetricsServer routes /metrics to the
 * callback, calling it afresh for each request. Listen binds the server and returns the port
 * actually bound.
 */
#include "monitor/metrics_server.h"

#include "core/logger_address.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>

#include <charconv>

namespace quillon::monitor {

std::optional<MetricsAddress> ParseMetricsAddress(const std::string& text, std::string& problem) {
  const std::size_t colon = text.rfind(':');
  // The message is set first and cleared only on success, so every early return leaves it
  // explaining the failure.
  problem = "--metrics needs ADDRESS:PORT with an IPv4 address and a port from 0 to 65535";
  if (colon == std::string::npos)
    return std::nullopt;
  const std::string address = text.substr(0, colon);
  const std::string portText = text.substr(colon + 1);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (portText.empty() || ec != std::errc{} || end != portText.data() + portText.size() ||
      port > 65535)
    return std::nullopt;
  QHostAddress host;
  if (!host.setAddress(QString::fromStdString(address)) ||
      host.protocol() != QAbstractSocket::IPv4Protocol)
    return std::nullopt;
  problem.clear();
  // The address is returned in the form Qt prints it, not as typed.
  return MetricsAddress{host.toString().toStdString(), static_cast<std::uint16_t>(port)};
}

MetricsServer::MetricsServer(std::function<std::string()> text)
    : server_(std::make_unique<QHttpServer>()) {
  server_->route("/metrics", [text = std::move(text)]() {
    return QHttpServerResponse("text/plain; version=0.0.4; charset=utf-8",
                               QByteArray::fromStdString(text()));
  });
}

MetricsServer::~MetricsServer() = default;

std::optional<std::uint16_t> MetricsServer::Listen(const MetricsAddress& where,
                                                   std::string& problem) {
  // Port 0 asks the system for a free port; QHttpServer::listen returns the port bound, or 0 when
  // it fails, so success is judged by that number.
  const quint16 port =
      server_->listen(QHostAddress(QString::fromStdString(where.address)), where.port);
  if (port == 0) {
    problem = "cannot listen on " + where.address + ":" + std::to_string(where.port) +
              " for /metrics (is the port in use?)";
    return std::nullopt;
  }
  return port;
}

} // namespace quillon::monitor
