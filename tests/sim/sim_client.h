#pragma once
// A tiny blocking TCP client for talking to the stand-in logger on 127.0.0.1, with deadlines on
// every wait so that a failing test never hangs.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace quillon::sim::testing {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Magic, code and payload, zero-filled up to size when size is larger.
Bytes Frame(std::uint8_t code, std::initializer_list<std::uint8_t> payload = {},
            std::size_t size = 0);
Bytes Concat(Bytes a, std::span<const std::uint8_t> b);
Bytes TextBytes(const std::string& text);
// Read_SPI_Buffer for a range of log memory (32 bytes).
Bytes ReadBlockRequest(std::uint32_t start, std::uint32_t length);
// A content header announcing name, length and byte sum: Send_File (0x5F) or Send_MCUImg (0x5A),
// 60 bytes for a settings file or 40 for a firmware image.
Bytes ContentHeader(std::uint8_t code, const std::string& name,
                    std::span<const std::uint8_t> content, std::size_t size);

struct Received {
  Bytes bytes;
  bool closed = false; // the logger closed the connection
  bool reset = false;  // ... with a reset
};

class Client {
public:
  explicit Client(std::uint16_t port);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return fd_ >= 0; }
  void Send(std::span<const std::uint8_t> bytes);
  // Reads until the logger closes, `limit` bytes arrived, or nothing came for `quiet`.
  Received Read(std::chrono::milliseconds quiet = 2000ms, std::size_t limit = SIZE_MAX);
  void Close();

private:
  int fd_ = -1;
};

// One command transaction: connect, send, read the whole reply.
Received Exchange(std::uint16_t port, std::span<const std::uint8_t> frame,
                  std::chrono::milliseconds quiet = 2000ms);
// Send-only: connect, send, close without reading.
void SendOnly(std::uint16_t port, std::span<const std::uint8_t> bytes);
// A raw connection that writes nothing and reads what arrives.
Received ReadStream(std::uint16_t port, std::chrono::milliseconds quiet = 2000ms);

// Byte sum as the utility computes it.
std::uint32_t ByteSum(std::span<const std::uint8_t> bytes);

} // namespace quillon::sim::testing
