/*
 * Wraps non-blocking POSIX socket calls so that every wait polls a stop descriptor along with the
 * socket, and a readable stop descriptor ends the wait at once. WaitFor is the poll loop shared by
 * the readable, writable and peer-gone waits. SendAll and WaitSent build on it and on
 * SleepUnlessStopped, which bounds how long a stalled peer can hold a thread. The other functions
 * set socket options or read the local address.
 */
#include "socket_io.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::sim {

namespace {

WaitResult WaitFor(int fd, short events, int stopFd, std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The remaining time is recomputed after each EINTR and rounded up, so a wait never ends a
    // fraction of a millisecond early; a negative remainder polls with 0.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = ::poll(fds, 2, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      return WaitResult::Stopped; // nothing sensible to wait on any more
    }
    // Stop is tested before the socket, so it wins even when both are ready.
    if (fds[1].revents != 0) {
      return WaitResult::Stopped;
    }
    // poll also reports POLLERR and POLLHUP without asking, so an error or hang-up on the socket
    // counts as Ready.
    if (fds[0].revents != 0) {
      return WaitResult::Ready;
    }
    if (ready == 0) {
      return WaitResult::Timeout;
    }
  }
}

} // namespace

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = fd;
}

WaitResult WaitReadable(int fd, int stopFd, std::chrono::milliseconds timeout) {
  return WaitFor(fd, POLLIN, stopFd, timeout);
}

WaitResult WaitWritable(int fd, int stopFd, std::chrono::milliseconds timeout) {
  return WaitFor(fd, POLLOUT, stopFd, timeout);
}

Received ReceiveSome(int fd, std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t n = ::recv(fd, into.data(), into.size(), MSG_DONTWAIT);
    if (n > 0) {
      return {static_cast<std::size_t>(n), false};
    }
    if (n == 0) {
      // Zero bytes is an orderly end of stream; EAGAIN only means nothing has arrived yet, and any
      // other error is reported as closed.
      return {0, true};
    }
    if (errno == EINTR) {
      continue;
    }
    return {0, errno != EAGAIN && errno != EWOULDBLOCK};
  }
}

bool SendAll(int fd, int stopFd, std::span<const std::uint8_t> bytes,
             std::chrono::milliseconds stall) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      // A partial send shrinks the span and the loop sends the rest.
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Each stall wait starts afresh, so a slow but moving peer can take longer than stall in
      // total.
      if (WaitWritable(fd, stopFd, stall) != WaitResult::Ready) {
        return false;
      }
      continue;
    }
    return false;
  }
  return true;
}

WaitResult WaitPeerGone(int fd, int stopFd, std::chrono::milliseconds timeout) {
  // POLLRDHUP fires when the peer shuts down its sending side; unread data does not trigger it.
  return WaitFor(fd, POLLRDHUP, stopFd, timeout);
}

bool WaitSent(int fd, int stopFd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int unacknowledged = 0;
    // SIOCOUTQ gives the bytes sent but not yet acknowledged; a failing ioctl is also taken as all
    // sent.
    if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline ||
        !SleepUnlessStopped(stopFd, std::chrono::milliseconds{1})) {
      return false;
    }
  }
}

void ResetOnClose(int fd) {
  // l_onoff 1 with l_linger 0 makes close send RST and drop any unsent data.
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

void SetNoDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void SetReceiveBuffer(int fd, int bytes) {
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

std::optional<std::array<std::uint8_t, 4>> LocalAddress(int fd) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
      local.sin_family != AF_INET) {
    return std::nullopt;
  }
  // Converting to host order first lets the shifts yield the octets from first to last, whatever
  // the machine's byte order.
  const std::uint32_t host = ntohl(local.sin_addr.s_addr);
  return std::array<std::uint8_t, 4>{
      static_cast<std::uint8_t>(host >> 24), static_cast<std::uint8_t>(host >> 16),
      static_cast<std::uint8_t>(host >> 8), static_cast<std::uint8_t>(host)};
}

bool SleepUnlessStopped(int stopFd, std::chrono::milliseconds time) {
  pollfd fd{stopFd, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + time;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Time already up returns true, so a zero duration returns at once without polling.
    if (left.count() <= 0) {
      return true;
    }
    const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready > 0) {
      return false;
    }
    if (ready < 0 && errno != EINTR) {
      return false;
    }
  }
}

} // namespace quillon::sim
