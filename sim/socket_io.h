#pragma once
// Thin POSIX socket helpers. Every wait also watches a stop descriptor, so that a logger being
// destroyed never waits for a client.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace quillon::sim {

// Owns one file descriptor.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset(std::exchange(other.fd_, -1));
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset(int fd = -1);

private:
  int fd_ = -1;
};

enum class WaitResult { Ready, Timeout, Stopped };

// Waits until fd is readable (data or end of stream) or writable.
WaitResult WaitReadable(int fd, int stopFd, std::chrono::milliseconds timeout);
WaitResult WaitWritable(int fd, int stopFd, std::chrono::milliseconds timeout);

// Outcome of a receive on a non-blocking socket.
struct Received {
  std::size_t count = 0;
  bool closed = false; // end of stream or error
};
Received ReceiveSome(int fd, std::span<std::uint8_t> into);

// Sends all bytes, waiting at most `stall` for the peer to make room each time. False when the
// peer went away, stalled or the logger stopped. Never raises SIGPIPE.
bool SendAll(int fd, int stopFd, std::span<const std::uint8_t> bytes,
             std::chrono::milliseconds stall);

// Waits until the peer has closed or reset its side, without reading what it sent.
WaitResult WaitPeerGone(int fd, int stopFd, std::chrono::milliseconds timeout);

// Waits until the peer has acknowledged every byte written; false on timeout or stop.
bool WaitSent(int fd, int stopFd, std::chrono::milliseconds timeout);

// Makes closing fd reset the connection (RST) instead of closing it in order (FIN).
void ResetOnClose(int fd);

// Sends each write at once: a reply or stream piece must not wait for the one before.
void SetNoDelay(int fd);

// Sets the system's receive buffer of fd (the system may round it up).
void SetReceiveBuffer(int fd, int bytes);

// The local IPv4 address of a connected socket, first octet first.
std::optional<std::array<std::uint8_t, 4>> LocalAddress(int fd);

// Sleeps for the time given, or less when the logger stops; false when it stopped.
bool SleepUnlessStopped(int stopFd, std::chrono::milliseconds time);

} // namespace quillon::sim
