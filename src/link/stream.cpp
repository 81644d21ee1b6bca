#include "link/stream.h"

#include "link/link.h"
#include "platform/tcp_client.h"
#include "platform/wait.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace quillon {

std::string DurationText(std::chrono::milliseconds duration) {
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
  if (!error.empty())
    text += " (" + error + ")";
  return text;
}

// ---- the hold ----

std::optional<LinkHold> Link::HoldForStream() {
  if (Occupied())
    return std::nullopt;
  session_.streamHeld = true;
  cancelStream_ = false;
  return LinkHold(*this);
}

void Link::Release() {
  session_.streamHeld = false;
  cancelStream_ = false;
}

LinkHold::LinkHold(LinkHold&& other) noexcept : link_(std::exchange(other.link_, nullptr)) {}

LinkHold::~LinkHold() {
  if (link_)
    link_->Release();
}

Reply LinkHold::Send(const Request& request) {
  link_->holderSending_ = true;
  const Reply reply = link_->Send(request);
  link_->holderSending_ = false;
  return reply;
}

void LinkHold::Wait(std::chrono::milliseconds duration) {
  link_->wait_.Sleep(duration);
}

StreamResult LinkHold::SendStream(ByteSpan content, const StreamProgress& progress) {
  return link_->RunSendStream(content, progress);
}

StreamResult LinkHold::ReceiveStream(std::size_t length, std::vector<std::uint8_t>& into,
                                     const StreamProgress& progress) {
  return link_->RunReceiveStream(length, into, progress);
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

StreamResult Link::RunSendStream(ByteSpan content, const StreamProgress& progress) {
  if (session_.busy)
    return {StreamEnd::ConnectFailed, 0, "another transfer is running"};
  BusyScope busy(session_);
  if (!client_.Connect(session_.deviceIp, session_.tcpPort, timing_.connectTimeout))
    return {StreamEnd::ConnectFailed, 0, client_.LastError()};

  std::size_t offset = 0;
  while (offset < content.size()) {
    if (cancelStream_) {
      client_.Disconnect();
      return {StreamEnd::Cancelled, offset, {}};
    }
    const std::size_t n = std::min(kStreamPiece, content.size() - offset);
    if (!client_.Write(content.subspan(offset, n))) {
      const std::string error = client_.LastError();
      client_.Disconnect();
      return {client_.IsConnected() ? StreamEnd::WriteFailed : StreamEnd::ClosedEarly, offset,
              error};
    }
    if (progress)
      progress(offset, offset + n);
    offset += n;
  }
  // Written is not received: a logger that cut the stream after the last write only shows it
  // in what it acknowledged (a slow one is still taking the bytes), or, when its system
  // acknowledged bytes that the logger never read, in the reset that its close sends.
  const Delivery delivery = client_.WaitDelivered(timing_.streamIdleTimeout);
  if (delivery.end != Delivery::End::Delivered || !client_.WaitNoReset(timing_.streamEndWait)) {
    const std::string error = client_.LastError();
    client_.Disconnect();
    if (delivery.end == Delivery::End::Stalled)
      return {StreamEnd::TimedOut, offset - std::min(offset, delivery.unacknowledged),
              "no progress for " + DurationText(timing_.streamIdleTimeout)};
    return {StreamEnd::ClosedEarly, offset, error};
  }
  client_.Disconnect();
  return {StreamEnd::Complete, offset, {}};
}

StreamResult Link::RunReceiveStream(std::size_t length, std::vector<std::uint8_t>& into,
                                    const StreamProgress& progress) {
  if (session_.busy)
    return {StreamEnd::ConnectFailed, 0, "another transfer is running"};
  BusyScope busy(session_);
  if (!client_.Connect(session_.deviceIp, session_.tcpPort, timing_.connectTimeout))
    return {StreamEnd::ConnectFailed, 0, client_.LastError()};

  // The first byte may take as long as a reply.
  bool arrived = client_.BytesAvailable() > 0;
  for (int round = 0; !arrived && round < timing_.replyWaitRounds && !cancelStream_; ++round) {
    arrived = client_.WaitForData(timing_.replyWaitStep) || client_.BytesAvailable() > 0;
    if (!arrived && !client_.IsConnected())
      break;
  }
  if (cancelStream_) {
    client_.Disconnect();
    return {StreamEnd::Cancelled, 0, {}};
  }
  if (!arrived) {
    const bool closed = !client_.IsConnected();
    client_.Disconnect();
    return {closed ? StreamEnd::ClosedEarly : StreamEnd::NoData, 0, {}};
  }

  std::vector<std::uint8_t> received(length);
  std::size_t total = 0;
  using Steady = std::chrono::steady_clock;
  auto lastByte = Steady::now();
  while (total < length) {
    if (cancelStream_) {
      client_.Disconnect();
      return {StreamEnd::Cancelled, total, {}};
    }
    // Never more than length: bytes beyond the block stay unread and go with the connection.
    const std::size_t got = client_.Read(std::span(received).subspan(total));
    if (got > 0) {
      if (progress)
        progress(total, total + got);
      total += got;
      lastByte = Steady::now();
      continue;
    }
    if (!client_.IsConnected()) {
      client_.Disconnect();
      return {StreamEnd::ClosedEarly, total, {}};
    }
    const auto idle =
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - lastByte);
    if (idle >= timing_.streamIdleTimeout) {
      client_.Disconnect();
      return {StreamEnd::TimedOut, total,
              "no progress for " + DurationText(timing_.streamIdleTimeout)};
    }
    client_.WaitForData(std::min(timing_.streamIdleTimeout - idle, std::chrono::milliseconds(100)));
  }
  client_.Disconnect();
  into = std::move(received);
  return {StreamEnd::Complete, total, {}};
}

} // namespace quillon
