/*
 * Runs bulk transfers on their own connections while a LinkHold keeps the link for the flow.
 * HoldForStream refuses when the link is occupied; otherwise it marks the stream held and clears
 * any old cancel, and destroying the hold undoes both. Each stream refuses while busy and marks
 * the session busy for its whole run. It connects to the device address, moves bytes in pieces
 * with a progress callback and checks the cancel flag between pieces. It ends with a StreamResult
 * that Describe turns into text.
 */
#include "link/stream.h"

#include "link/link.h"
#include "platform/tcp_client.h"
#include "platform/wait.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace quillon {

std::string DurationText(std::chrono::milliseconds duration) {
  // Example: 3000 ms reads "3 s", while 2500 ms reads "2500 ms".
  const auto ms = duration.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string StreamResult::Describe(std::size_t length) const {
  const std::string of = std::to_string(bytes) + " of " + std::to_string(length) + " bytes";
  std::string text;
  switch (end) {
  case StreamEnd::Complete:
    return "complete (" + of + ")";
  case StreamEnd::ConnectFailed:
    text = "the data connection could not be opened";
    break;
  case StreamEnd::NoData:
    text = "no data arrived";
    break;
  case StreamEnd::TimedOut:
    text = "the transfer stalled after " + of;
    break;
  case StreamEnd::ClosedEarly:
    // Every piece may have been written when the missing acknowledgement showed the cut.
    text = bytes >= length && length > 0 ? "the logger closed the connection before it took all " +
                                               std::to_string(length) + " bytes"
                                         : "the logger closed the connection after " + of;
    break;
  case StreamEnd::WriteFailed:
    text = "sending failed after " + of;
    break;
  case StreamEnd::Cancelled:
    return "cancelled after " + of;
  }
  // Complete and Cancelled have already returned, so only failures carry the client's error text.
  if (!error.empty())
    text += " (" + error + ")";
  return text;
}

// ---- the hold ----

std::optional<LinkHold> Link::HoldForStream() {
  if (Occupied())
    return std::nullopt;
  session_.streamHeld = true;
  // A cancel left from an earlier stream would otherwise end the new one at its first step.
  cancelStream_ = false;
  return LinkHold(*this);
}

void Link::Release() {
  session_.streamHeld = false;
  cancelStream_ = false;
}

// The moved-from hold gets a null link, so only the last owner releases in its destructor.
LinkHold::LinkHold(LinkHold&& other) noexcept : link_(std::exchange(other.link_, nullptr)) {}

LinkHold::~LinkHold() {
  if (link_)
    link_->Release();
}

QCoro::Task<Reply> LinkHold::Send(Request request) {
  // holderSending_ is true exactly while the hold's own send is awaited.
  link_->holderSending_ = true;
  const Reply reply = co_await link_->Send(std::move(request));
  link_->holderSending_ = false;
  co_return reply;
}

QCoro::Task<> LinkHold::Wait(std::chrono::milliseconds duration) {
  return link_->wait_.Sleep(duration);
}

QCoro::Task<StreamResult> LinkHold::SendStream(ByteSpan content, StreamProgress progress) {
  return link_->RunSendStream(content, std::move(progress));
}

QCoro::Task<StreamResult> LinkHold::ReceiveStream(std::size_t length,
                                                  std::vector<std::uint8_t>& into,
                                                  StreamProgress progress) {
  return link_->RunReceiveStream(length, into, std::move(progress));
}

// ---- the streams ----

namespace {

// Marks the link busy for the stream's life, so that no transaction starts on the client.
class BusyScope {
public:
  explicit BusyScope(DeviceSession& session) : session_(session) { session_.busy = true; }
  ~BusyScope() { session_.busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

private:
  DeviceSession& session_;
};

} // namespace

QCoro::Task<StreamResult> Link::RunSendStream(ByteSpan content, StreamProgress progress) {
  if (session_.busy)
    co_return StreamResult{StreamEnd::ConnectFailed, 0, "another transfer is running"};
  // From here on, every return, failures and cancels included, clears busy when the scope ends.
  BusyScope busy(session_);
  const bool connected =
      co_await client_.Connect(session_.deviceIp, session_.tcpPort, timing_.connectTimeout);
  if (!connected)
    co_return StreamResult{StreamEnd::ConnectFailed, 0, client_.LastError()};

  std::size_t offset = 0;
  while (offset < content.size()) {
    if (cancelStream_) {
      co_await client_.Disconnect();
      co_return StreamResult{StreamEnd::Cancelled, offset, {}};
    }
    // The last piece is the remainder whenever content.size() - offset falls below kStreamPiece.
    const std::size_t n = std::min(kStreamPiece, content.size() - offset);
    const bool written = co_await client_.Write(content.subspan(offset, n));
    if (!written) {
      const std::string error = client_.LastError();
      co_await client_.Disconnect();
      // A failed write with the connection still up is a send failure; with the connection gone,
      // the logger is taken to have closed it.
      co_return StreamResult{
          client_.IsConnected() ? StreamEnd::WriteFailed : StreamEnd::ClosedEarly, offset, error};
    }
    // Progress reports the range just written, before offset advances.
    if (progress)
      progress(offset, offset + n);
    offset += n;
  }
  // Written is not received: a logger that cut the stream after the last write only shows it
  // in what it acknowledged (a slow one is still taking the bytes), or, when its system
  // acknowledged bytes that the logger never read, in the reset that its close sends.
  const Delivery delivery = co_await client_.WaitDelivered(timing_.streamIdleTimeout);
  bool delivered = delivery.end == Delivery::End::Delivered;
  // The reset check runs only after full delivery; a failed delivery of either kind skips it.
  if (delivered)
    delivered = co_await client_.WaitNoReset(timing_.streamEndWait);
  if (!delivered) {
    const std::string error = client_.LastError();
    co_await client_.Disconnect();
    // A stall counts only acknowledged bytes: offset minus the unacknowledged count, floored at
    // zero.
    if (delivery.end == Delivery::End::Stalled)
      co_return StreamResult{StreamEnd::TimedOut,
                             offset - std::min(offset, delivery.unacknowledged),
                             "no progress for " + DurationText(timing_.streamIdleTimeout)};
    // Any other delivery end, or a reset after delivery, counts as the logger closing early with
    // all offset bytes written.
    co_return StreamResult{StreamEnd::ClosedEarly, offset, error};
  }
  co_await client_.Disconnect();
  co_return StreamResult{StreamEnd::Complete, offset, {}};
}

QCoro::Task<StreamResult> Link::RunReceiveStream(std::size_t length,
                                                 std::vector<std::uint8_t>& into,
                                                 StreamProgress progress) {
  if (session_.busy)
    co_return StreamResult{StreamEnd::ConnectFailed, 0, "another transfer is running"};
  BusyScope busy(session_);
  const bool connected =
      co_await client_.Connect(session_.deviceIp, session_.tcpPort, timing_.connectTimeout);
  if (!connected)
    co_return StreamResult{StreamEnd::ConnectFailed, 0, client_.LastError()};

  // The first byte may take as long as a reply.
  const bool arrived = co_await AwaitFirstBytes(cancelStream_);
  if (cancelStream_) {
    co_await client_.Disconnect();
    co_return StreamResult{StreamEnd::Cancelled, 0, {}};
  }
  if (!arrived) {
    // Nothing arrived: a dropped connection reads as ClosedEarly, a live but silent one as NoData.
    const bool closed = !client_.IsConnected();
    co_await client_.Disconnect();
    co_return StreamResult{closed ? StreamEnd::ClosedEarly : StreamEnd::NoData, 0, {}};
  }

  // Bytes go into a local buffer, so `into` changes only on completion and every early return
  // leaves it untouched.
  std::vector<std::uint8_t> received(length);
  std::size_t total = 0;
  using Steady = std::chrono::steady_clock;
  auto lastByte = Steady::now();
  while (total < length) {
    if (cancelStream_) {
      co_await client_.Disconnect();
      co_return StreamResult{StreamEnd::Cancelled, total, {}};
    }
    // Never more than length: bytes beyond the block stay unread and go with the connection.
    const std::size_t got = client_.Read(std::span(received).subspan(total));
    if (got > 0) {
      if (progress)
        progress(total, total + got);
      total += got;
      // The idle clock restarts on each received piece, so only a gap with no bytes counts toward
      // the time-out.
      lastByte = Steady::now();
      continue;
    }
    if (!client_.IsConnected()) {
      co_await client_.Disconnect();
      co_return StreamResult{StreamEnd::ClosedEarly, total, {}};
    }
    const auto idle =
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - lastByte);
    if (idle >= timing_.streamIdleTimeout) {
      co_await client_.Disconnect();
      co_return StreamResult{StreamEnd::TimedOut, total,
                             "no progress for " + DurationText(timing_.streamIdleTimeout)};
    }
    // Waits 100 ms at most, or less when less idle time remains, so the cancel flag and connection
    // are rechecked often. Example: a 5000 ms timeout with 4950 ms idle waits 50 ms.
    co_await client_.WaitForData(
        std::min(timing_.streamIdleTimeout - idle, std::chrono::milliseconds(100)));
  }
  co_await client_.Disconnect();
  into = std::move(received);
  co_return StreamResult{StreamEnd::Complete, total, {}};
}

} // namespace quillon
