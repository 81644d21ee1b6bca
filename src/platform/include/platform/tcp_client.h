#pragma once
// A TCP client for one connection at a time. Every wait is awaited: the caller's coroutine is
// suspended and the event loop it returns to goes on with timer ticks, clicks and other links.

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace quillon {

// How a wait for the peer to take every byte written ended.
struct Delivery {
  enum class End {
    Delivered, // the peer acknowledged every byte
    Broken,    // the connection broke first (LastError says how): the peer took less
    Stalled,   // the count of bytes not acknowledged did not fall for the idle time
  };
  End end = End::Delivered;
  std::size_t unacknowledged = 0; // bytes written and not acknowledged when the wait ended
};

class TcpClient {
public:
  virtual ~TcpClient() = default;
  // Connects over IPv4; false on refusal, unreachable host or time-out (LastError says which).
  virtual QCoro::Task<bool> Connect(std::string host, std::uint16_t port,
                                    std::chrono::milliseconds timeout) = 0;
  // Queues the bytes and waits until they are handed to the system or the connection fails.
  // False on failure. The bytes must stay until the task ends.
  virtual QCoro::Task<bool> Write(std::span<const std::uint8_t> bytes) = 0;
  // Bytes received and not yet read.
  virtual std::size_t BytesAvailable() const = 0;
  // Waits up to timeout for received bytes. True when some are available. Returns at once when
  // bytes are already buffered, and early when the peer closes or the connection fails.
  virtual QCoro::Task<bool> WaitForData(std::chrono::milliseconds timeout) = 0;
  // Reads up to into.size() received bytes; returns how many.
  virtual std::size_t Read(std::span<std::uint8_t> into) = 0;
  // True while connected (false once the peer has closed and nothing is left to read).
  virtual bool IsConnected() const = 0;
  // Waits until the peer has acknowledged every byte written (the system holds none unsent or
  // unacknowledged), for as long as it keeps acknowledging: a slow peer is waited for, one that
  // takes nothing more for `idle` is not.
  virtual QCoro::Task<Delivery> WaitDelivered(std::chrono::milliseconds idle) = 0;
  // After WaitDelivered: gives the peer `window` to reset the connection, which is how a peer
  // that ends it with bytes it never read shows that it did not take them all (its system has
  // acknowledged them regardless). A clean close by the peer is no reset. False on a reset, at
  // once (LastError says so); true when the window passed without one.
  virtual QCoro::Task<bool> WaitNoReset(std::chrono::milliseconds window) = 0;
  // Closes gracefully (bounded) and drops whatever was received and not read.
  virtual QCoro::Task<> Disconnect() = 0;
  virtual void SetReceiveBufferSize(int bytes) = 0;
  virtual int ReceiveBufferSize() const = 0;
  virtual std::string LastError() const = 0;
};

} // namespace quillon
