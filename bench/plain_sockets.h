#pragma once
// The baselines of the link benchmarks: blocking POSIX sockets doing what the utility does, with
// nothing around them.

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace quillon::bench {

// A connection to 127.0.0.1:port, closed when it goes out of scope.
class PlainConnection {
public:
  explicit PlainConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~PlainConnection() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  PlainConnection(const PlainConnection&) = delete;
  PlainConnection& operator=(const PlainConnection&) = delete;

  bool ok() const { return fd_ >= 0; }

  // Writes bytes in pieces of at most `piece`.
  bool Send(std::span<const std::uint8_t> bytes, std::size_t piece = 1024) {
    for (std::size_t at = 0; ok() && at < bytes.size(); at += piece) {
      const std::size_t n = std::min(piece, bytes.size() - at);
      if (::send(fd_, bytes.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
        return false;
    }
    return ok();
  }

  // Reads until `into` is full or the peer closes; the count read.
  std::size_t Receive(std::span<std::uint8_t> into) {
    std::size_t got = 0;
    while (ok() && got < into.size()) {
      const ssize_t n = ::recv(fd_, into.data() + got, into.size() - got, 0);
      if (n <= 0)
        break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  }

  // Waits until the peer acknowledged every byte written, as the link does before it counts a
  // send as done.
  void WaitAcknowledged() {
    int unacknowledged = 1;
    while (ok() && ::ioctl(fd_, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0)
      ::usleep(200);
  }

private:
  int fd_;
};

// One command on its own connection: true when its reply (replyBytes long) says accepted.
inline bool PlainCommand(std::uint16_t port, std::span<const std::uint8_t> frame,
                         std::size_t replyBytes = 6) {
  PlainConnection connection(port);
  std::vector<std::uint8_t> reply(std::max<std::size_t>(replyBytes, 6));
  return connection.Send(frame, frame.size()) && connection.Receive(reply) >= replyBytes &&
         reply[5] == 0x06;
}

// Milliseconds from start until now.
inline double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

inline double MedianOf(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

} // namespace quillon::bench
