#pragma once
// TcpClient over QTcpSocket, IPv4 only. Every wait suspends its caller until the socket's
// signals or a deadline resume it; no wait spins an event loop of its own.

#include "platform/tcp_client.h"
#include "platform/unique_fd.h"

#include <QTcpSocket>

#include <chrono>
#include <functional>

namespace quillon {

class QtTcpClient final : public TcpClient {
public:
  // How long Write waits for the system to take the bytes before it gives up.
  static constexpr std::chrono::milliseconds kDefaultWriteTimeout{3000};
  // The receive buffer size reported until someone sets another.
  static constexpr int kDefaultReceiveBufferSize = 32768;

  explicit QtTcpClient(std::chrono::milliseconds writeTimeout = kDefaultWriteTimeout);
  QtTcpClient(const QtTcpClient&) = delete;
  QtTcpClient& operator=(const QtTcpClient&) = delete;
  ~QtTcpClient() override;

  QCoro::Task<bool> Connect(std::string host, std::uint16_t port,
                            std::chrono::milliseconds timeout) override;
  QCoro::Task<bool> Write(std::span<const std::uint8_t> bytes) override;
  std::size_t BytesAvailable() const override;
  QCoro::Task<bool> WaitForData(std::chrono::milliseconds timeout) override;
  std::size_t Read(std::span<std::uint8_t> into) override;
  bool IsConnected() const override;
  QCoro::Task<Delivery> WaitDelivered(std::chrono::milliseconds idle) override;
  QCoro::Task<bool> WaitNoReset(std::chrono::milliseconds window) override;
  QCoro::Task<> Disconnect() override;
  // Sets the system's receive buffer (SO_RCVBUF) of the connection. Qt's own read buffer stays
  // unbounded so that a reply is never held back in the kernel while a caller waits for it.
  void SetReceiveBufferSize(int bytes) override;
  int ReceiveBufferSize() const override;
  std::string LastError() const override;

private:
  // Suspends until done() holds, the socket fails, closes or stops being usable, or the deadline
  // passes; returns done(). done() is checked first, so nothing is waited for when it holds.
  QCoro::Task<bool> WaitUntil(std::function<bool()> done, std::chrono::milliseconds timeout);
  void ApplyReceiveBufferSize();
  // True once the peer has reset the connection (sets lastError_).
  bool PeerReset();

  QTcpSocket socket_;
  // A second descriptor of the connection. Qt closes its own as soon as it reads the peer's
  // close, which would drop a reset that follows it; this one keeps the connection until
  // Disconnect, so the reset is still seen.
  UniqueFd watch_;
  std::chrono::milliseconds writeTimeout_;
  int receiveBufferSize_ = kDefaultReceiveBufferSize;
  std::string lastError_;
};

} // namespace quillon
