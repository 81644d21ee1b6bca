/*
 * Builds the byte frames the tests send and carries them over loopback TCP. Frame lays down four
 * fixed magic bytes, the command code and a payload; the request builders append big-endian fields
 * and zero-fill to a set length. Client owns one descriptor, with -1 meaning closed, so after a
 * failed connect Send and Read do nothing. Exchange, SendOnly and ReadStream each open a fresh
 * connection, which the destructor closes when they return.
 */
#include "sim_client.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <numeric>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::sim::testing {

Bytes Frame(std::uint8_t code, std::initializer_list<std::uint8_t> payload, std::size_t size) {
  // Never shorter than head plus payload: Frame(0x21, {0, 0}) is 7 bytes, while a size of 32
  // zero-fills the rest.
  Bytes frame(std::max(size, payload.size() + 5), 0);
  const std::array<std::uint8_t, 5> head{0x5A, 0x35, 0x77, 0xA5, code};
  std::copy(head.begin(), head.end(), frame.begin());
  std::copy(payload.begin(), payload.end(), frame.begin() + 5);
  return frame;
}

Bytes Concat(Bytes a, std::span<const std::uint8_t> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes TextBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

namespace {

void AppendBe32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

} // namespace

Bytes ReadBlockRequest(std::uint32_t start, std::uint32_t length) {
  // 5 head bytes plus start and length make 13, then zero-fill to 32, so ReadBlockRequest(0,
  // 0x10000) equals Frame(0x58, {0,0,0,0, 0,1,0,0}, 32).
  Bytes frame = Frame(0x58);
  AppendBe32(frame, start);
  AppendBe32(frame, length);
  frame.resize(32, 0);
  return frame;
}

Bytes ContentHeader(std::uint8_t code, const std::string& name,
                    std::span<const std::uint8_t> content, std::size_t size) {
  Bytes frame = Frame(code);
  AppendBe32(frame, static_cast<std::uint32_t>(content.size()));
  AppendBe32(frame, ByteSum(content));
  frame.insert(frame.end(), {0, 0, 0, static_cast<std::uint8_t>(name.size())});
  frame.insert(frame.end(), name.begin(), name.end());
  // Head 5, length 4, sum 4, name length 4, then the name, zero-filled to size, e.g. 60 for a
  // settings file.
  frame.resize(size, 0);
  return frame;
}

Client::Client(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Close();
  }
}

Client::~Client() {
  Close();
}

void Client::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void Client::Send(std::span<const std::uint8_t> bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; an
    // error or zero return stops with the rest unsent.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      return;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

Received Client::Read(std::chrono::milliseconds quiet, std::size_t limit) {
  Received received;
  std::uint8_t chunk[65536];
  while (fd_ >= 0 && received.bytes.size() < limit) {
    pollfd p{fd_, POLLIN, 0};
    // The quiet window restarts on each poll; a timeout returns what arrived, with closed still
    // false.
    if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) {
      return received;
    }
    // Capping each recv at what is left of limit keeps the result at most limit bytes, so a test
    // can stop exactly at a split point.
    const std::size_t room = std::min(sizeof chunk, limit - received.bytes.size());
    const ssize_t n = ::recv(fd_, chunk, room, 0);
    if (n <= 0) {
      received.closed = true;
      // An orderly close (recv 0) sets only closed; reset also needs recv to fail with ECONNRESET.
      received.reset = n < 0 && errno == ECONNRESET;
      return received;
    }
    received.bytes.insert(received.bytes.end(), chunk, chunk + n);
  }
  return received;
}

Received Exchange(std::uint16_t port, std::span<const std::uint8_t> frame,
                  std::chrono::milliseconds quiet) {
  Client client(port);
  client.Send(frame);
  return client.Read(quiet);
}

void SendOnly(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  Client client(port);
  client.Send(bytes);
}

Received ReadStream(std::uint16_t port, std::chrono::milliseconds quiet) {
  Client client(port);
  return client.Read(quiet);
}

std::uint32_t ByteSum(std::span<const std::uint8_t> bytes) {
  // A uint32 zero start makes each byte add unsigned, wrapping modulo 2^32.
  return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

} // namespace quillon::sim::testing
