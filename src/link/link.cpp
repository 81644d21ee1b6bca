#include "link/link.h"

#include "platform/tcp_client.h"
#include "platform/wait.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

// Every co_await in the link stands in a statement of its own (`x = co_await f();`): GCC 12
// resumes a freed frame when the await sits inside an if or while condition.

namespace quillon {

namespace {
// How much of an over-long reply is drained before the rest is cut off with the connection.
constexpr std::size_t kMaxDrainBytes = 64 * 1024;
// The shortest reply that says anything: magic, command, status.
constexpr std::size_t kStatusReplyBytes = kReplyStatusByte + 1;

std::string Hex2(std::uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Sent in the 5-byte form, these deferred-slot commands get their parameter bytes back.
bool TravelsThroughSlot(std::uint8_t code) {
  const CommandInfo* info = FindCommand(code);
  return info && info->via == Via::Deferred;
}
} // namespace

Link::Link(DeviceRecords& records, TcpClient& client, NetworkInventory& inventory,
           const Clock& clock, const Timing& timing, Wait& wait)
    : records_(records), client_(client), inventory_(inventory), clock_(clock), timing_(timing),
      wait_(wait) {
  session_.rxTimeoutLimit = timing_.rxTimeoutLimit;
  RegisterOwnHandlers();
}

void Link::RegisterHandler(std::uint8_t code, ReplyHandler handler) {
  handlers_[code] = std::move(handler);
}

void Link::UseAddress(std::string deviceIp, std::string subnetPrefix) {
  session_.deviceIp = std::move(deviceIp);
  session_.subnetPrefix = std::move(subnetPrefix);
}

bool Link::StartSession() {
  if (session_.activated)
    return false;
  session_.activated = true;
  session_.pendingCommand = 0;
  session_.retryCount = 0;
  session_.rxTimeoutTicks = 0;
  session_.replyTimedOut = false;
  return true;
}

QCoro::Task<Reply> Link::Send(Request request) {
  const auto refused = [](OutcomeKind kind) { return Reply{Outcome::Of(kind), {}}; };
  const CommandInfo* row = FindCommand(request.code);
  if (!row || !request.build)
    co_return refused(OutcomeKind::NotBuilt);
  if (Occupied())
    co_return refused(OutcomeKind::Busy);
  if (row->checksHost && !CheckHostLink())
    co_return refused(OutcomeKind::HostCheckFailed);
  if (row->needsIdle && session_.pendingCommand != 0)
    co_return refused(OutcomeKind::Pending);
  if (row->restartsRetries)
    session_.retryCount = 0;

  Outcome outcome = co_await Exchange(request, *row);
  if (row->resetsSupervision)
    session_.supervisionTicks = 0;
  if (row->resend == Resend::Owner && outcome.kind == OutcomeKind::NoReply) {
    // The re-send timer decides when; the owner's call sends it again and reads its reply.
    int stepsLeft = 4 * (timing_.rxTimeoutLimit + 1) + 4;
    while (outcome.kind == OutcomeKind::NoReply) {
      const bool due = co_await AwaitResend(request.code, stepsLeft);
      if (!due)
        break;
      if (request.beforeResend)
        request.beforeResend(session_.retryCount);
      if (Occupied())
        continue; // dropped like any overlapping send; the timer counts down again
      resending_ = true;
      outcome = co_await Exchange(request, *row);
      resending_ = false;
    }
    resendDue_ = false;
    // Given up: no later re-send may act behind the owner's back.
    if (outcome.kind == OutcomeKind::NoReply && session_.pendingCommand == request.code)
      Abandon(request.code);
  }
  const bool ran = outcome.kind != OutcomeKind::NotBuilt;
  if (ran && !outcome.ok() && (row->failureAbandons || request.once))
    Abandon(request.code);
  if (request.refusalSettles && outcome.kind == OutcomeKind::Refused &&
      session_.pendingCommand == request.code)
    session_.pendingCommand = 0;
  const bool answered = outcome.kind == OutcomeKind::Accepted ||
                        outcome.kind == OutcomeKind::Refused ||
                        outcome.kind == OutcomeKind::BadReply;
  co_return Reply{outcome, answered ? LastReply() : ByteSpan{}};
}

QCoro::Task<Outcome> Link::Exchange(const Request& request, const CommandInfo& row) {
  const Outcome outcome = co_await RunExchange(request, row);
  const std::size_t secretEnd = std::min(request.secretAt + request.secretLength, frame_.size());
  if (request.secretAt < secretEnd)
    WipeBytes(std::span(frame_).subspan(request.secretAt, secretEnd - request.secretAt));
  co_return outcome;
}

QCoro::Task<Outcome> Link::RunExchange(const Request& request, const CommandInfo& row) {
  const std::size_t size = request.build(frame_);
  if (size == 0)
    co_return Outcome::Of(OutcomeKind::NotBuilt);
  resendDue_ = false;
  // Nothing answers a send-only command, so nothing is left pending for it.
  const bool readsReply = row.via != Via::NoReply && !request.sendOnly;
  session_.pendingCommand = readsReply ? request.code : 0;
  if (!readsReply) {
    const Outcome sent = co_await RunSendOnly(size);
    co_return sent;
  }
  const std::optional<Outcome> failed = co_await OpenTransaction();
  if (failed)
    co_return *failed;
  const Outcome outcome = co_await RunTransaction(size);
  inFlight_ = 0;
  session_.busy = false;
  co_return outcome;
}

QCoro::Task<bool> Link::AwaitResend(std::uint8_t code, int& stepsLeft) {
  for (; stepsLeft > 0; --stepsLeft) {
    if (cancelReplyWait_ || !session_.replyTimedOut || session_.pendingCommand != code)
      co_return false;
    if (resendDue_) {
      resendDue_ = false;
      co_return true;
    }
    co_await wait_.Sleep(timing_.resendInterval);
  }
  co_return false;
}

QCoro::Task<std::optional<Outcome>> Link::OpenTransaction() {
  session_.busy = true;
  cancelReplyWait_ = false;
  session_.rxTimeoutTicks = 0;
  session_.rxTimeoutLimit = timing_.rxTimeoutLimit;
  const bool connected =
      co_await client_.Connect(session_.deviceIp, session_.tcpPort, timing_.connectTimeout);
  if (!connected) {
    emit facts_.connectFailed();
    session_.busy = false;
    session_.pendingCommand = 0;
    co_return Outcome::Of(OutcomeKind::NotConnected);
  }
  emit facts_.connected();
  co_return std::nullopt;
}

QCoro::Task<bool> Link::WriteFrame(std::size_t size) {
  std::copy(kMagic.begin(), kMagic.end(), frame_.begin());
  size = std::clamp<std::size_t>(size, 5, kFrameSize);
  return client_.Write(std::span<const std::uint8_t>(frame_.data(), size));
}

QCoro::Task<bool> Link::AwaitFirstBytes(const bool& cancelled) {
  if (client_.BytesAvailable() > 0)
    co_return true;
  for (int round = 0; round < timing_.replyWaitRounds && !cancelled; ++round) {
    const bool arrived = co_await client_.WaitForData(timing_.replyWaitStep);
    if (arrived || client_.BytesAvailable() > 0)
      co_return true;
    if (!client_.IsConnected())
      break; // closed without a reply: nothing will come
  }
  co_return false;
}

QCoro::Task<Outcome> Link::RunTransaction(std::size_t size) {
  std::fill_n(reply_.begin(), kReplyClearBytes, std::uint8_t{0});

  // A deferred-slot command handed over in its bare 5-byte form gets its parameters back.
  const std::uint8_t code = frame_[4];
  if (TravelsThroughSlot(code) && size == 5) {
    frame_[5] = session_.deferredParam1;
    frame_[6] = session_.deferredParam2;
    size = 7;
    Trace("Recover");
  }
  inFlight_ = code;
  const bool written = co_await WriteFrame(size);
  if (!written) {
    Trace("Write failed: " + client_.LastError());
    co_await client_.Disconnect();
    session_.pendingCommand = 0;
    co_return Outcome::Of(OutcomeKind::WriteFailed);
  }

  const bool arrived = co_await AwaitFirstBytes(cancelReplyWait_);
  if (!arrived && cancelReplyWait_) {
    Trace("Reply wait cancelled");
    co_await client_.Disconnect();
    co_return Outcome::Of(OutcomeKind::NoReply);
  }
  if (!arrived) {
    Trace("Wait RX Timeout!");
    co_await client_.Disconnect();
    session_.replyTimedOut = true;
    co_return Outcome::Of(OutcomeKind::NoReply);
  }

  const std::size_t length = co_await ReadReply(code);
  co_await client_.Disconnect();
  if (length == 0)
    co_return Outcome::Of(OutcomeKind::NoReply);
  co_return DispatchReply(length);
}

QCoro::Task<std::size_t> Link::ReadReply(std::uint8_t code) {
  // The length an accepted reply to this command has; a refusal ends with its status byte.
  const CommandInfo* info = FindCommand(code);
  const std::size_t expected = info && info->replyBytes > 0 ? info->replyBytes : kStatusReplyBytes;
  const auto complete = [&](std::size_t length) {
    if (length >= expected)
      return true;
    return length >= kStatusReplyBytes && reply_[kReplyStatusByte] != kStatusAccepted;
  };

  std::size_t length = 0;
  std::size_t dropped = 0;
  std::array<std::uint8_t, 4096> scratch{};
  for (;;) {
    // Take what has arrived. A longer reply than the buffer holds is drained and dropped (never
    // written past the buffer); a peer that keeps sending is cut off.
    while (client_.BytesAvailable() > 0 && dropped < kMaxDrainBytes) {
      const bool fits = length < reply_.size();
      const std::size_t got =
          fits ? client_.Read(std::span(reply_).subspan(length)) : client_.Read(scratch);
      if (got == 0)
        break;
      (fits ? length : dropped) += got;
    }
    if (complete(length) || dropped >= kMaxDrainBytes || !client_.IsConnected())
      break;
    // The rest of a reply split on its way may follow; a short gap ends it.
    const bool more = co_await client_.WaitForData(timing_.replyPieceGap);
    if (!more && client_.BytesAvailable() == 0)
      break;
  }
  if (dropped > 0) {
    Trace("Reply longer than " + std::to_string(reply_.size()) +
          " bytes: " + std::to_string(dropped) + " bytes dropped");
  }
  co_return length;
}

void Link::Abandon(std::uint8_t code) {
  if (session_.pendingCommand == code)
    session_.pendingCommand = 0;
  session_.replyTimedOut = false;
}

QCoro::Task<Outcome> Link::RunSendOnly(std::size_t size) {
  session_.replyTimedOut = false;
  const std::optional<Outcome> failed = co_await OpenTransaction();
  if (failed)
    co_return *failed;
  const bool written = co_await WriteFrame(size);
  if (!written)
    Trace("Write failed: " + client_.LastError());
  co_await client_.Disconnect();
  session_.busy = false;
  co_return Outcome::Of(written ? OutcomeKind::Sent : OutcomeKind::WriteFailed);
}

Outcome Link::DispatchReceived(ByteSpan bytes) {
  const std::size_t n = std::min(bytes.size(), reply_.size());
  std::copy_n(bytes.begin(), n, reply_.begin());
  return DispatchReply(n);
}

Outcome Link::DispatchReply(std::size_t length) {
  session_.replyTimedOut = false;
  // A reply coming back ends the run of re-sends.
  session_.retryCount = 0;
  replyLength_ = std::min(length, reply_.size());
  if (replyLength_ == 0)
    return Outcome::Of(OutcomeKind::NoReply);
  const ByteSpan reply = LastReply();
  if (!HasMagic(reply)) {
    emit facts_.replyWithoutMagic();
    return Outcome::Of(OutcomeKind::BadReply);
  }
  if (reply.size() <= kReplyStatusByte) {
    Trace("Reply too short: " + std::to_string(reply.size()) + " bytes");
    return Outcome::Of(OutcomeKind::BadReply);
  }
  const std::uint8_t code = reply[kReplyCommandByte];
  const std::uint8_t status = reply[kReplyStatusByte];
  const std::uint8_t pending = session_.pendingCommand;
  // A reply answers the pending command only when it carries that code and that code is the one
  // this transaction wrote; anything else is handled as a reply with nothing pending.
  const bool answers = pending != 0 && code == pending && (inFlight_ == 0 || inFlight_ == pending);
  if (!answers) {
    if (pending != 0)
      Trace("Reply to 0x" + Hex2(code) + " while 0x" + Hex2(pending) + " waits: not handled");
    if (reply.size() >= 8 && code == cmd::Get_Live_Data && status == kStatusAccepted) {
      records_.readings.outputBits = reply[6];
      records_.readings.inputBits = reply[7];
      PublishRecords();
    }
    // With nothing pending (given up, or a command sent that way) a reply that carries the code
    // just written still tells whether the logger took it.
    if (pending == 0 && inFlight_ != 0 && code == inFlight_)
      return Outcome::Of(status == kStatusAccepted ? OutcomeKind::Accepted : OutcomeKind::Refused,
                         status);
    return Outcome::Of(OutcomeKind::BadReply, status);
  }
  if (const auto& handler = handlers_[pending])
    handler(reply);
  const CommandInfo* row = FindCommand(pending);
  const bool accepted = status == kStatusAccepted;
  // An accepted reply too short for its layout was not taken by its handler.
  const bool complete = accepted && (!row || reply.size() >= row->replyBytes);
  if (row) {
    const bool settles = row->settle == Settle::Always ||
                         (row->settle == Settle::Accepted && accepted) ||
                         (row->settle == Settle::Complete && complete);
    if (settles && session_.pendingCommand == pending)
      session_.pendingCommand = 0;
    // A refused command that travels through the slot goes there again.
    if (!accepted && row->resend == Resend::Slot)
      ResendPending();
  }
  if (!accepted)
    return Outcome::Of(OutcomeKind::Refused, status);
  return Outcome::Of(complete ? OutcomeKind::Accepted : OutcomeKind::BadReply, status);
}

void Link::ResendPending() {
  const CommandInfo* row = FindCommand(session_.pendingCommand);
  if (!row)
    return;
  switch (row->resend) {
  case Resend::Slot:
    if (row->zeroParams)
      QueueCommand(row->code, 0, 0);
    else
      QueueCommand(row->code);
    break;
  case Resend::Owner:
    resendDue_ = true;
    break;
  case Resend::Never:
    break;
  }
}

void Link::ResendTick() {
  if (!session_.replyTimedOut || session_.streamHeld || resendDue_ || resending_)
    return;
  session_.rxTimeoutTicks += 1;
  if (session_.rxTimeoutTicks < session_.rxTimeoutLimit)
    return;
  if (session_.retryCount < 3) {
    session_.retryCount += 1;
    // Shown first: a re-send answered at once may put its own result in its place.
    emit facts_.resending(session_.retryCount);
    ResendPending();
  } else {
    session_.retryCount = 0;
    session_.pendingCommand = 0;
    session_.replyTimedOut = false;
    emit facts_.resendAbandoned();
  }
  session_.rxTimeoutTicks = 0;
}

} // namespace quillon
