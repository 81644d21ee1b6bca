#pragma once
// The outcome of a raw data connection (file content, firmware image, log memory).

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace quillon {

// Content goes out in pieces of at most this many bytes.
inline constexpr std::size_t kStreamPiece = 1024;

enum class StreamEnd {
  Complete,      // every byte moved
  ConnectFailed, // the data connection could not be opened
  NoData,        // a receive got no first byte in time
  TimedOut,      // no byte moved for the stream's idle time-out
  ClosedEarly,   // the peer closed or reset the connection before the end
  WriteFailed,   // a piece could not be written
  Cancelled,     // the operator closed the window
};

struct StreamResult {
  StreamEnd end = StreamEnd::Complete;
  std::size_t bytes = 0; // bytes moved before it ended
  std::string error;     // the socket's own text where there is one

  bool ok() const { return end == StreamEnd::Complete; }
  // "the logger closed the connection after 1024 of 65536 bytes"
  std::string Describe(std::size_t length) const;
};

// "10 s", or "300 ms" for a time that is no whole number of seconds.
std::string DurationText(std::chrono::milliseconds duration);

// Called after each piece or read: the bytes [start, end) just moved.
using StreamProgress = std::function<void(std::size_t start, std::size_t end)>;

} // namespace quillon
