#include "link/link.h"

#include "platform/tcp_client.h"

#include <algorithm>

namespace quillon {

namespace {
constexpr const char* kConnectTimeout = "Connect Timeout";
// How much of an over-long reply is drained before the rest is cut off with the connection.
constexpr std::size_t kMaxDrainBytes = 64 * 1024;
} // namespace

Link::Link(DeviceSession& session, DeviceRecords& records, MainStatus& status, TcpClient& client,
           NetworkInventory& inventory, const Clock& clock, const Timing& timing)
    : session_(session), records_(records), status_(status), client_(client), inventory_(inventory),
      clock_(clock), timing_(timing) {
  session_.rxTimeoutLimit = timing_.rxTimeoutLimit;
  RegisterOwnHandlers();
}

void Link::RegisterHandler(std::uint8_t code, ReplyHandler handler) {
  handlers_[code] = std::move(handler);
}

void Link::RegisterResender(std::uint8_t code, std::function<void()> resend) {
  resenders_[code] = std::move(resend);
}

void Link::SetResult(std::string text) {
  status_.result = std::move(text);
  status_.Changed();
}

bool Link::OpenTransaction() {
  if (session_.busy)
    return false; // a transaction is running: this send is dropped
  session_.busy = true;
  session_.rxTimeoutTicks = 0;
  session_.rxTimeoutLimit = timing_.rxTimeoutLimit;
  if (!client_.Connect(session_.deviceIp, session_.tcpPort, timing_.connectTimeout)) {
    SetResult(kConnectTimeout);
    session_.busy = false;
    session_.pendingCommand = 0;
    return false;
  }
  if (status_.result == kConnectTimeout)
    SetResult("");
  return true;
}

void Link::WriteFrame(std::size_t size) {
  std::copy(kMagic.begin(), kMagic.end(), frame_.begin());
  size = std::clamp<std::size_t>(size, 5, kFrameSize);
  client_.Write(std::span<const std::uint8_t>(frame_.data(), size));
}

void Link::SendCommand(std::size_t size) {
  if (!OpenTransaction())
    return;
  std::fill_n(reply_.begin(), kReplyClearBytes, std::uint8_t{0});

  // A deferred-slot command handed over in its bare 5-byte form gets its parameters back.
  const std::uint8_t code = frame_[4];
  if ((code == cmd::Set_DO || code == cmd::Set_Locator || code == cmd::Get_Device) && size == 5) {
    frame_[5] = session_.deferredParam1;
    frame_[6] = session_.deferredParam2;
    size = 7;
    Trace("Recover");
  }
  WriteFrame(size);

  bool arrived = client_.BytesAvailable() > 0;
  for (int round = 0; !arrived && round < timing_.replyWaitRounds; ++round) {
    arrived = client_.WaitForData(timing_.replyWaitStep) || client_.BytesAvailable() > 0;
    if (!arrived && !client_.IsConnected())
      break; // closed without a reply: nothing will come
  }
  if (!arrived) {
    Trace("Wait RX Timeout!");
    client_.Disconnect();
    session_.replyTimedOut = true;
    session_.busy = false;
    return;
  }

  // One read of the burst that arrived. A longer reply than the buffer holds is drained and
  // dropped (never written past the buffer); a peer that keeps sending is cut off.
  std::size_t length = 0;
  std::size_t dropped = 0;
  std::array<std::uint8_t, 4096> scratch{};
  while (client_.BytesAvailable() > 0 && dropped < kMaxDrainBytes) {
    const bool fits = length < reply_.size();
    const std::size_t got =
        fits ? client_.Read(std::span(reply_).subspan(length)) : client_.Read(scratch);
    if (got == 0)
      break;
    (fits ? length : dropped) += got;
  }
  client_.Disconnect();
  if (dropped > 0) {
    Trace("Reply longer than " + std::to_string(reply_.size()) +
          " bytes: " + std::to_string(dropped) + " bytes dropped");
  }
  if (length > 0)
    DispatchReply(length);
  session_.busy = false;
}

void Link::SendCommandNoReply(std::size_t size) {
  if (session_.busy)
    return;
  session_.replyTimedOut = false;
  if (!OpenTransaction())
    return;
  WriteFrame(size);
  client_.Disconnect();
  session_.busy = false;
}

void Link::DispatchReply(std::size_t length) {
  session_.replyTimedOut = false;
  // A reply coming back ends the run of re-sends.
  session_.retryCount = 0;
  replyLength_ = std::min(length, reply_.size());
  if (replyLength_ == 0)
    return;
  const ByteSpan reply = LastReply();
  if (!HasMagic(reply)) {
    SetResult("InValid Header package!");
    return;
  }
  if (reply.size() <= kReplyStatusByte) {
    Trace("Reply too short: " + std::to_string(reply.size()) + " bytes");
    return;
  }
  if (session_.pendingCommand == 0) {
    if (reply.size() >= 8 && reply[kReplyCommandByte] == cmd::Get_Live_Data &&
        reply[kReplyStatusByte] == kStatusAccepted) {
      records_.readings.outputBits = reply[6];
      records_.readings.inputBits = reply[7];
      UpdateStatusDisplay();
    }
    return;
  }
  if (const auto& handler = handlers_[session_.pendingCommand])
    handler(reply);
}

void Link::ResendPending() {
  switch (session_.pendingCommand) {
  case cmd::Set_Locator:
    QueueCommand(cmd::Set_Locator);
    break;
  case cmd::Get_Device:
    QueueCommand(cmd::Get_Device, 0, 0);
    break;
  default:
    if (const auto& resend = resenders_[session_.pendingCommand])
      resend();
    break;
  }
}

void Link::ResendTick() {
  if (!session_.replyTimedOut)
    return;
  session_.rxTimeoutTicks += 1;
  if (session_.rxTimeoutTicks < session_.rxTimeoutLimit)
    return;
  if (session_.retryCount < 3) {
    session_.retryCount += 1;
    ResendPending();
    SetResult("Retry transfer " + std::to_string(session_.retryCount));
  } else {
    session_.retryCount = 0;
    session_.pendingCommand = 0;
    session_.replyTimedOut = false;
    SetResult("Retry timeout, abort transfer!");
  }
  session_.rxTimeoutTicks = 0;
}

} // namespace quillon
