#include "platform/qt_tcp_client.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <array>
#include <cerrno>
#include <coroutine>
#include <cstring>
#include <memory>
#include <utility>

namespace quillon {
namespace {

// Bounds the graceful close when the system has not yet taken every byte written.
constexpr std::chrono::milliseconds kCloseTimeout{1000};

// Suspends a coroutine until the first of: its condition holds, the socket fails, closes or
// stops being usable, the deadline passes. It resumes the coroutine once and lets go of the
// socket's signals before it does, so the coroutine may start the next wait straight away. A copy
// (the coroutine machinery may take one before it suspends) carries only what to wait for.
class SocketCondition {
public:
  SocketCondition(QTcpSocket& socket, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout)
      : socket_(&socket), done_(&done), timeout_(timeout) {}
  SocketCondition(const SocketCondition& other)
      : socket_(other.socket_), done_(other.done_), timeout_(other.timeout_) {}
  SocketCondition& operator=(const SocketCondition&) = delete;
  ~SocketCondition() { Release(); }

  bool await_ready() const { return Settled(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    waiting_ = waiting;
    const auto check = [this] {
      if (Settled())
        Resume();
    };
    const auto end = [this] { Resume(); };
    connections_ = {
        QObject::connect(socket_, &QAbstractSocket::connected, check),
        QObject::connect(socket_, &QIODevice::readyRead, check),
        QObject::connect(socket_, &QIODevice::bytesWritten, check),
        QObject::connect(socket_, &QAbstractSocket::stateChanged, check),
        QObject::connect(socket_, &QAbstractSocket::disconnected, end),
        QObject::connect(socket_, &QAbstractSocket::errorOccurred, end),
    };
    deadline_ = std::make_unique<QTimer>();
    deadline_->setSingleShot(true);
    deadline_->setTimerType(Qt::PreciseTimer);
    QObject::connect(deadline_.get(), &QTimer::timeout, end);
    deadline_->start(timeout_);
  }
  void await_resume() const {}

private:
  bool Settled() const {
    return (*done_)() || socket_->state() == QAbstractSocket::UnconnectedState;
  }
  void Release() {
    for (const auto& connection : connections_)
      QObject::disconnect(connection);
    if (deadline_)
      deadline_->stop();
  }
  void Resume() {
    if (!waiting_)
      return;
    Release();
    std::exchange(waiting_, {}).resume();
  }

  QTcpSocket* socket_;
  const std::function<bool()>* done_;
  std::chrono::milliseconds timeout_;
  std::array<QMetaObject::Connection, 6> connections_{};
  std::unique_ptr<QTimer> deadline_;
  std::coroutine_handle<> waiting_;
};

} // namespace

QtTcpClient::QtTcpClient(std::chrono::milliseconds writeTimeout) : writeTimeout_(writeTimeout) {
  // Kept here rather than in each wait: a refusal can be reported before any wait starts.
  QObject::connect(&socket_, &QAbstractSocket::errorOccurred, &socket_,
                   [this] { lastError_ = socket_.errorString().toStdString(); });
}

QtTcpClient::~QtTcpClient() {
  watch_.Reset();
  socket_.abort();
}

QCoro::Task<bool> QtTcpClient::Connect(std::string host, std::uint16_t port,
                                       std::chrono::milliseconds timeout) {
  watch_.Reset();
  socket_.abort();
  lastError_.clear();
  socket_.connectToHost(QString::fromStdString(host), port, QIODevice::ReadWrite,
                        QAbstractSocket::IPv4Protocol);
  const bool connected = co_await WaitUntil(
      [this] { return socket_.state() == QAbstractSocket::ConnectedState; }, timeout);
  if (connected) {
    ApplyReceiveBufferSize();
    watch_.Reset(::fcntl(static_cast<int>(socket_.socketDescriptor()), F_DUPFD_CLOEXEC, 0));
    co_return true;
  }
  if (lastError_.empty())
    lastError_ = "Connection timed out";
  socket_.abort();
  co_return false;
}

QCoro::Task<bool> QtTcpClient::Write(std::span<const std::uint8_t> bytes) {
  if (socket_.state() != QAbstractSocket::ConnectedState) {
    lastError_ = "Not connected";
    co_return false;
  }
  // While Qt holds nothing unsent, the bytes go to the system directly: Qt's own write path arms
  // and disarms its write notifier (and wakes the event loop) for every piece of a stream. What
  // the system cannot take, and any error, take Qt's path, which keeps order and reports.
  if (socket_.bytesToWrite() == 0 && !bytes.empty()) {
    const ssize_t sent = ::send(static_cast<int>(socket_.socketDescriptor()), bytes.data(),
                                bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0)
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
    if (bytes.empty())
      co_return true;
  }
  const auto size = static_cast<qint64>(bytes.size());
  if (socket_.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
    lastError_ = socket_.errorString().toStdString();
    co_return false;
  }
  // Hand the bytes to the system now; a wait is only needed when it cannot take them all.
  socket_.flush();
  if (socket_.bytesToWrite() == 0)
    co_return true;
  const bool handedOver =
      co_await WaitUntil([this] { return socket_.bytesToWrite() == 0; }, writeTimeout_);
  if (handedOver)
    co_return true;
  if (socket_.state() == QAbstractSocket::ConnectedState)
    lastError_ = "Write timed out";
  co_return false;
}

std::size_t QtTcpClient::BytesAvailable() const {
  return static_cast<std::size_t>(socket_.bytesAvailable());
}

QCoro::Task<bool> QtTcpClient::WaitForData(std::chrono::milliseconds timeout) {
  return WaitUntil([this] { return socket_.bytesAvailable() > 0; }, timeout);
}

std::size_t QtTcpClient::Read(std::span<std::uint8_t> into) {
  // A closed device would only complain; there is nothing to read from it.
  if (into.empty() || !socket_.isReadable())
    return 0;
  const qint64 count =
      socket_.read(reinterpret_cast<char*>(into.data()), static_cast<qint64>(into.size()));
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

bool QtTcpClient::IsConnected() const {
  return socket_.state() == QAbstractSocket::ConnectedState ||
         (socket_.isReadable() && socket_.bytesAvailable() > 0);
}

QCoro::Task<Delivery> QtTcpClient::WaitDelivered(std::chrono::milliseconds idle) {
  using Steady = std::chrono::steady_clock;
  // Bytes still queued in Qt go to the system first.
  if (socket_.bytesToWrite() > 0) {
    const bool handedOver = co_await Write({});
    if (!handedOver)
      co_return Delivery{Delivery::End::Broken, static_cast<std::size_t>(socket_.bytesToWrite())};
  }
  int fewest = -1; // the fewest bytes seen unacknowledged, and since when
  Steady::time_point fell = Steady::now();
  for (;;) {
    // A peer that closed after taking every byte has not failed the delivery: only a reset has.
    if (PeerReset())
      co_return Delivery{Delivery::End::Broken, static_cast<std::size_t>(std::max(fewest, 0))};
    int unacknowledged = 0;
    if (::ioctl(watch_.Get(), SIOCOUTQ, &unacknowledged) != 0)
      co_return Delivery{}; // the system cannot tell; the writes themselves succeeded
    if (unacknowledged == 0)
      co_return Delivery{};
    // A peer that keeps taking bytes is slow, not gone.
    if (fewest < 0 || unacknowledged < fewest) {
      fewest = unacknowledged;
      fell = Steady::now();
    } else if (Steady::now() - fell >= idle) {
      co_return Delivery{Delivery::End::Stalled, static_cast<std::size_t>(unacknowledged)};
    }
    // Let a reset or a close be noticed while the peer catches up.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  }
}

QCoro::Task<bool> QtTcpClient::WaitNoReset(std::chrono::milliseconds window) {
  const auto deadline = std::chrono::steady_clock::now() + window;
  for (;;) {
    if (PeerReset())
      co_return false;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      co_return true;
    co_await QCoro::sleepFor(std::min(left, std::chrono::milliseconds(5)));
  }
}

bool QtTcpClient::PeerReset() {
  const int fd = watch_.Get();
  int error = 0;
  socklen_t length = sizeof error;
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    lastError_ = "Not connected";
    return true;
  }
  if (error != 0) {
    // A reset after the peer's close reads as a broken pipe; it is the same reset.
    lastError_ = error == EPIPE ? std::strerror(ECONNRESET) : std::strerror(error);
    return true;
  }
  // The error may already have been taken by Qt's own read; the connection's state still shows
  // the reset. Closed without our side having closed (the watch holds it open) means reset.
  tcp_info info{};
  length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
      info.tcpi_state == TCP_CLOSE) {
    lastError_ = "Connection reset by peer";
    return true;
  }
  return false;
}

QCoro::Task<> QtTcpClient::Disconnect() {
  watch_.Reset(); // first, so that Qt's close below is the connection's end
  socket_.disconnectFromHost();
  if (socket_.state() != QAbstractSocket::UnconnectedState)
    co_await WaitUntil([this] { return socket_.state() == QAbstractSocket::UnconnectedState; },
                       kCloseTimeout);
  // Also drops whatever was received and not read, so the next connection starts clean.
  socket_.abort();
}

void QtTcpClient::SetReceiveBufferSize(int bytes) {
  if (bytes <= 0)
    return;
  receiveBufferSize_ = bytes;
  if (socket_.state() == QAbstractSocket::ConnectedState)
    ApplyReceiveBufferSize();
}

int QtTcpClient::ReceiveBufferSize() const {
  return receiveBufferSize_;
}

std::string QtTcpClient::LastError() const {
  return lastError_;
}

void QtTcpClient::ApplyReceiveBufferSize() {
  socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBufferSize_);
}

QCoro::Task<bool> QtTcpClient::WaitUntil(std::function<bool()> done,
                                         std::chrono::milliseconds timeout) {
  SocketCondition condition(socket_, done, timeout);
  co_await condition;
  co_return done();
}

} // namespace quillon
