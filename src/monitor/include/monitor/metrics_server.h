#pragma once
// /metrics over HTTP for a Prometheus server to scrape: the text comes from a function called
// at each request, in the event loop.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QHttpServer;

namespace quillon::monitor {

// "ADDRESS:PORT" with an IPv4 address and a port from 0 (any free one) to 65535.
struct MetricsAddress {
  std::string address;
  std::uint16_t port = 0;
};
// Nothing, and why in problem, when the text is no such address.
std::optional<MetricsAddress> ParseMetricsAddress(const std::string& text, std::string& problem);

class MetricsServer {
public:
  explicit MetricsServer(std::function<std::string()> text);
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // The port it listens on; nothing (and why) when it cannot.
  std::optional<std::uint16_t> Listen(const MetricsAddress& where, std::string& problem);

private:
  std::unique_ptr<QHttpServer> server_;
};

} // namespace quillon::monitor
