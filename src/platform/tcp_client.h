#pragma once
// A TCP client for one connection at a time. Every wait keeps the event loop running, so timer
// ticks and clicks are handled while a transaction waits.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace quillon {

class TcpClient {
public:
  virtual ~TcpClient() = default;
  // Connects over IPv4; false on refusal, unreachable host or time-out (LastError says which).
  virtual bool Connect(const std::string& host, std::uint16_t port,
                       std::chrono::milliseconds timeout) = 0;
  // Queues the bytes and waits, processing events, until they are handed to the system or the
  // connection fails. False on failure.
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
  // Bytes received and not yet read.
  virtual std::size_t BytesAvailable() const = 0;
  // Waits up to timeout for received bytes, processing events. True when some are available.
  // Returns at once when bytes are already buffered, and early when the peer closes.
  virtual bool WaitForData(std::chrono::milliseconds timeout) = 0;
  // Reads up to into.size() received bytes; returns how many.
  virtual std::size_t Read(std::span<std::uint8_t> into) = 0;
  // True while connected (false once the peer has closed and nothing is left to read).
  virtual bool IsConnected() const = 0;
  // Waits, processing events, until the peer has acknowledged every byte written (the system
  // holds none unsent or unacknowledged). False when the connection broke first or the time ran
  // out: a peer that reset or closed part-way took less than was written.
  virtual bool WaitDelivered(std::chrono::milliseconds timeout) = 0;
  // After WaitDelivered: gives the peer `window` to reset the connection, which is how a peer
  // that ends it with bytes it never read shows that it did not take them all (its system has
  // acknowledged them regardless). A clean close by the peer is no reset. False on a reset, at
  // once (LastError says so); true when the window passed without one.
  virtual bool WaitNoReset(std::chrono::milliseconds window) = 0;
  virtual void Disconnect() = 0;
  virtual void SetReceiveBufferSize(int bytes) = 0;
  virtual int ReceiveBufferSize() const = 0;
  virtual std::string LastError() const = 0;
};

} // namespace quillon
