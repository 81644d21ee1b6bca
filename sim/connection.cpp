#include "connection.h"

#include "command_catalogue.h"
#include "log_memory.h"
#include "wire_bytes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sys/socket.h>

namespace quillon::sim {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A client writes a whole request at once; this is how long the logger looks for a longer form
// of a request, or for the rest of a garbage burst, before it goes on with what it has.
constexpr milliseconds kBurstGap{20};
// A raw log connection stays silent; a client that talks within this time is sending a command.
constexpr milliseconds kSilenceBeforeStream{50};
// How long the logger keeps a connection it was told to hold (no reply, stalled stream).
constexpr milliseconds kHoldLimit{30'000};
// How long a peer may keep its window shut before a send is given up.
constexpr milliseconds kSendStall{10'000};
// How long the logger waits for the peer to close after the logger has finished.
constexpr milliseconds kLinger{1'000};
constexpr std::size_t kMaxCommandBytes = 4096;
// Room past an announced content, so that an overlong stream shows in the journal without
// letting a client fill the memory.
constexpr std::size_t kContentSlack = 65536;
constexpr std::uint8_t kWriteBackByte = 0xEE;
// Bounds of the knobs that make the logger produce bytes or wait, so that no setting can exhaust
// the memory or overflow a deadline.
constexpr std::size_t kMaxKnobBytes = kLogMemorySize;
constexpr milliseconds kLongestPause = std::chrono::hours{24};
// A logger that reads at a rate takes what is due about every 20 ms.
constexpr std::size_t kSlowReadsPerSecond = 50;

std::string Hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// How a raw stream misbehaves, worked out from the faults of the request that announced it.
struct StreamPlan {
  std::size_t end = 0; // bytes to move at most
  bool cut = false;    // the logger ends the connection itself once `end` bytes moved ...
  bool reset = false;  // ... with a reset rather than a close
  std::optional<std::size_t> stallAt;
  milliseconds stallFor = kForever;
  std::size_t chunk = 0;
  milliseconds chunkPause{0};
  std::size_t readRate = 0; // bytes a second, received streams only (0 = as fast as they come)
};

StreamPlan PlanStream(const Faults& faults, std::size_t length, bool outgoing) {
  StreamPlan plan;
  plan.end = length;
  if (faults.streamCloseAfter || faults.streamResetAfter) {
    const std::size_t closeAt = faults.streamCloseAfter.value_or(SIZE_MAX);
    const std::size_t resetAt = faults.streamResetAfter.value_or(SIZE_MAX);
    plan.cut = true;
    plan.reset = resetAt <= closeAt;
    plan.end = std::min({length, closeAt, resetAt});
  }
  plan.stallAt = faults.streamStallAt;
  plan.stallFor = faults.streamStallFor;
  plan.chunk = faults.streamChunk;
  plan.chunkPause = faults.streamChunkPause;
  if (!outgoing)
    plan.readRate = faults.streamReadRate;
  return plan;
}

class Connection {
public:
  Connection(UniqueFd socket, int stopFd, LoggerCore& core, SteadyTime acceptedAt,
             ConnectionOrder::Slot slot)
      : socket_(std::move(socket)), slot_(std::move(slot)), stopFd_(stopFd), core_(core),
        acceptedAt_(acceptedAt), lastArrival_(acceptedAt) {
    // A hostile logger keeps no connection longer than its mode allows, whatever the peer does.
    if (const auto& hostile = core.Settings().hostile) {
      const milliseconds bound = std::max(hostile->longestHold, milliseconds{0});
      holdLimit_ = std::min(holdLimit_, bound);
      sendStall_ = std::min(sendStall_, std::max(bound, milliseconds{1}));
    }
  }

  void Serve(std::optional<ExpectedStream> expected);

private:
  int Fd() const { return socket_.Get(); }
  // Waits for the socket to become readable; meanwhile later connections are served unless a
  // complete request is still to be acted on.
  WaitResult WaitForPeer(milliseconds timeout);

  // Reads until `bytes_` holds at least n bytes; false at end of stream, deadline or stop.
  bool ReadUntil(std::size_t n, Clock::time_point deadline);
  // Reads what else arrives within kBurstGap of the last byte (up to the limit).
  void ReadBurst(std::size_t limit);
  // Takes what has already arrived, without waiting.
  void TakeArrived(std::size_t limit);

  void Append(std::span<const std::uint8_t> chunk, const Received& got);

  void ServeCommand();
  bool SendReply(const Answer& answer);
  void SendLog(const ExpectedStream& expected);
  // False when the connection turned out to carry a command.
  bool ReceiveContent(const ExpectedStream& expected);

  JournalEntry Entry(JournalEntry::Kind kind, SteadyTime at) const;
  void JournalFrame();
  // Waits (at most a day); false when the logger stops meanwhile.
  bool Pause(milliseconds time);
  void DrainFor(milliseconds time);
  void Hold(milliseconds time);
  void FinishAndClose();
  void ResetNow();

  UniqueFd socket_;
  ConnectionOrder::Slot slot_; // leaves the order before the socket closes
  int stopFd_;
  LoggerCore& core_;
  SteadyTime acceptedAt_;
  SteadyTime lastArrival_; // when bytes last came in
  std::vector<std::uint8_t> bytes_;
  bool peerClosed_ = false;
  bool stopped_ = false;
  bool requestPending_ = false; // a complete request is in bytes_, not yet acted on
  milliseconds holdLimit_ = kHoldLimit;
  milliseconds sendStall_ = kSendStall;
};

bool Connection::ReadUntil(std::size_t n, Clock::time_point deadline) {
  std::array<std::uint8_t, 2048> chunk{};
  while (bytes_.size() < n) {
    if (peerClosed_ || stopped_) {
      return false;
    }
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    const WaitResult wait = WaitForPeer(std::max(left, milliseconds{0}));
    if (wait == WaitResult::Stopped) {
      stopped_ = true;
      return false;
    }
    if (wait == WaitResult::Timeout) {
      return false;
    }
    const std::size_t room = std::min(chunk.size(), n - bytes_.size());
    Append(chunk, ReceiveSome(Fd(), std::span(chunk).first(room)));
  }
  return true;
}

WaitResult Connection::WaitForPeer(milliseconds timeout) {
  slot_.Set(requestPending_ ? ConnectionOrder::Activity::Working
                            : ConnectionOrder::Activity::Waiting);
  const WaitResult wait = WaitReadable(Fd(), stopFd_, timeout);
  slot_.Set(ConnectionOrder::Activity::Working);
  return wait;
}

void Connection::Append(std::span<const std::uint8_t> chunk, const Received& got) {
  bytes_.insert(bytes_.end(), chunk.begin(),
                chunk.begin() + static_cast<std::ptrdiff_t>(got.count));
  peerClosed_ = peerClosed_ || got.closed;
  if (got.count > 0) {
    lastArrival_ = Clock::now();
  }
}

void Connection::ReadBurst(std::size_t limit) {
  requestPending_ = true; // what the burst brings is taken as one request
  while (bytes_.size() < limit && ReadUntil(bytes_.size() + 1, Clock::now() + kBurstGap)) {
    TakeArrived(limit);
  }
}

void Connection::TakeArrived(std::size_t limit) {
  std::array<std::uint8_t, 2048> chunk{};
  while (bytes_.size() < limit && !peerClosed_) {
    const std::size_t room = std::min(chunk.size(), limit - bytes_.size());
    const Received got = ReceiveSome(Fd(), std::span(chunk).first(room));
    Append(chunk, got);
    if (got.count == 0) {
      return;
    }
  }
}

JournalEntry Connection::Entry(JournalEntry::Kind kind, SteadyTime at) const {
  JournalEntry entry;
  entry.kind = kind;
  entry.at = at;
  entry.connectedAt = acceptedAt_;
  return entry;
}

void Connection::JournalFrame() {
  JournalEntry entry = Entry(JournalEntry::Kind::Frame, lastArrival_);
  entry.bytes = bytes_;
  entry.command = bytes_.size() >= 5 ? bytes_[4] : 0;
  core_.Record(std::move(entry));
}

void Connection::Serve(std::optional<ExpectedStream> expected) {
  const auto countHostile = [&] {
    if (expected && expected->hostile) {
      core_.CountHostileStream(*expected->hostile);
    }
  };
  if (expected && expected->faults.refuseStream) {
    countHostile();
    core_.Record(Entry(JournalEntry::Kind::Refused, Clock::now()));
    core_.Print("stream refused");
    return;
  }
  if (expected && expected->expectation.kind == StreamExpectation::Kind::SendLog) {
    const WaitResult wait = WaitForPeer(kSilenceBeforeStream);
    if (wait == WaitResult::Stopped) {
      return;
    }
    if (wait == WaitResult::Timeout) {
      countHostile();
      SendLog(*expected);
      return;
    }
    TakeArrived(kMaxCommandBytes);
    if (bytes_.empty()) {
      return; // the reader left at once: the stream is gone with it
    }
    core_.ReturnExpectation(*expected);
  } else if (expected) {
    if (ReceiveContent(*expected)) {
      countHostile();
      return;
    }
    core_.ReturnExpectation(*expected);
  }
  ServeCommand();
}

void Connection::ServeCommand() {
  const Options& settings = core_.Settings();
  if (!ReadUntil(1, Clock::now() + settings.idleWait)) {
    return; // closed at once, or never talked
  }
  const Clock::time_point deadline = Clock::now() + settings.frameWait;
  const auto magicSoFar = [&] {
    const std::size_t n = std::min<std::size_t>(bytes_.size(), 4);
    return std::equal(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n),
                      std::begin(kMagic));
  };
  while (bytes_.size() < 4 && magicSoFar() && ReadUntil(bytes_.size() + 1, deadline)) {
  }
  if (!magicSoFar()) {
    ReadBurst(kMaxCommandBytes);
    JournalFrame();
    core_.Print("?? wrong magic, " + std::to_string(bytes_.size()) + " bytes in, closed");
    return;
  }
  const bool sized = ReadUntil(5, deadline) && ReadUntil(BytesToSize(bytes_[4]), deadline);
  if (!sized) {
    if (!stopped_) {
      JournalFrame();
      core_.Print("?? truncated request, " + std::to_string(bytes_.size()) + " bytes in, closed");
    }
    return;
  }
  const std::uint8_t code = bytes_[4];
  const auto size = SizeOfRequest(bytes_);
  std::size_t frameLength = 0;
  if (!size) {
    ReadBurst(kMaxCommandBytes); // unknown: take the burst as the request
    frameLength = bytes_.size();
  } else {
    if (!ReadUntil(size->shortest, deadline)) {
      if (!stopped_) {
        JournalFrame();
        core_.Print(Hex(code) + " " + CommandName(code) + " truncated, " +
                    std::to_string(bytes_.size()) + " bytes in, closed");
      }
      return;
    }
    requestPending_ = true;
    if (size->longest > bytes_.size()) {
      ReadBurst(size->longest);
      if (bytes_.size() > size->shortest) {
        ReadUntil(size->longest, deadline);
      }
    }
    frameLength = bytes_.size() >= size->longest ? size->longest : size->shortest;
    TakeArrived(kMaxCommandBytes); // anything sent along is journalled, and ignored
  }

  const auto local = LocalAddress(Fd()).value_or(std::array<std::uint8_t, 4>{127, 0, 0, 1});
  const Answer answer = core_.Handle(bytes_, frameLength, local, lastArrival_, acceptedAt_);
  slot_.Set(ConnectionOrder::Activity::Done); // what follows is the answer only
  std::string line = Hex(code) + " " + CommandName(code) + " in " + std::to_string(bytes_.size());
  if (answer.hostile) {
    line += std::string(" [") + HostileReplyName(*answer.hostile) + "]";
  }
  if (answer.action == Answer::Action::Drop) {
    core_.Print(line + " dropped");
    return;
  }
  if (answer.action == Answer::Action::Reset) {
    core_.Print(line + " reset");
    ResetNow();
    return;
  }
  if (answer.delay.count() > 0 && !Pause(answer.delay)) {
    return;
  }
  if (answer.action == Answer::Action::Hold) {
    core_.Print(line + " not answered");
    Hold(answer.holdFor.value_or(holdLimit_));
    return;
  }
  // The client may have gone already (commands it sends without reading): that is no error.
  if (!SendReply(answer) && stopped_) {
    return;
  }
  core_.Print(line + " out " + std::to_string(answer.reply.size()));
  FinishAndClose();
}

bool Connection::SendReply(const Answer& answer) {
  std::span<const std::uint8_t> reply(answer.reply);
  if (answer.dripPiece > 0) {
    while (!reply.empty()) {
      const std::size_t piece = std::min(answer.dripPiece, reply.size());
      if (!SendAll(Fd(), stopFd_, reply.first(piece), sendStall_)) {
        return false;
      }
      reply = reply.subspan(piece);
      if (!reply.empty() && !Pause(answer.dripPause)) {
        return false;
      }
    }
    return true;
  }
  if (answer.splitAt > 0 && answer.splitAt < reply.size()) {
    if (!SendAll(Fd(), stopFd_, reply.first(answer.splitAt), sendStall_) ||
        !Pause(answer.splitPause)) {
      return false;
    }
    reply = reply.subspan(answer.splitAt);
  }
  return SendAll(Fd(), stopFd_, reply, sendStall_);
}

void Connection::SendLog(const ExpectedStream& expected) {
  slot_.Set(ConnectionOrder::Activity::Done); // nothing the reader sends is acted on
  const StreamExpectation& expectation = expected.expectation;
  const std::size_t wanted =
      std::size_t{expectation.length} + std::min(expected.faults.streamExtra, kMaxKnobBytes);
  // Extra bytes are the memory that follows the range, and zeros past its end.
  const std::size_t from =
      std::min<std::size_t>(expectation.start + std::min(expected.faults.streamShift, kMaxKnobBytes),
                            kLogMemorySize);
  const std::size_t inMemory = std::min<std::size_t>(wanted, kLogMemorySize - from);
  std::vector<std::uint8_t> data =
      core_.ReadLog(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(inMemory));
  data.resize(wanted, 0);
  const StreamPlan plan = PlanStream(expected.faults, wanted, true);

  std::size_t sent = 0;
  SteadyTime lastWrite = acceptedAt_;
  const auto journal = [&](const std::string& note) {
    JournalEntry entry = Entry(JournalEntry::Kind::SentStream, lastWrite);
    entry.sentBytes = sent;
    core_.Record(std::move(entry));
    core_.Print("stream out " + std::to_string(sent) + " of " + std::to_string(expectation.length) +
                note);
  };
  bool stalled = false;
  for (;;) {
    if (plan.stallAt && !stalled && sent == *plan.stallAt) {
      stalled = true;
      if (plan.stallFor == kForever) {
        journal(" (stalled)");
        Hold(holdLimit_);
        return;
      }
      if (!Pause(plan.stallFor)) {
        return;
      }
    }
    if (sent >= plan.end) {
      break;
    }
    std::size_t next = plan.end;
    if (plan.chunk != 0) {
      next = std::min(next, sent + plan.chunk);
    }
    if (plan.stallAt && !stalled && *plan.stallAt > sent) {
      next = std::min(next, *plan.stallAt);
    }
    if (!SendAll(Fd(), stopFd_, std::span(data).subspan(sent, next - sent), sendStall_)) {
      journal(" (reader gone)");
      return;
    }
    sent = next;
    lastWrite = Clock::now();
    if (plan.chunk != 0 && sent < plan.end && !Pause(plan.chunkPause)) {
      return;
    }
  }
  if (plan.cut && plan.reset) {
    journal(" (reset)");
    WaitSent(Fd(), stopFd_, sendStall_); // what was written must arrive before the reset
    ResetNow();
    return;
  }
  journal(plan.cut ? " (closed)" : "");
  FinishAndClose();
}

bool Connection::ReceiveContent(const ExpectedStream& expected) {
  const StreamExpectation& expectation = expected.expectation;
  const Options& settings = core_.Settings();
  const StreamPlan plan =
      PlanStream(expected.faults, std::size_t{expectation.length} + kContentSlack, false);
  if (expected.faults.streamWriteBack != 0) {
    const std::vector<std::uint8_t> junk(std::min(expected.faults.streamWriteBack, kMaxKnobBytes),
                                         kWriteBackByte);
    SendAll(Fd(), stopFd_, junk, kLinger); // the sender need not read it
  }
  bool checkedForCommand = false;
  bool stalled = false;
  std::size_t pieceStart = 0;
  const Clock::time_point began = Clock::now();
  while (bytes_.size() < plan.end) {
    if (plan.stallAt && !stalled && bytes_.size() == *plan.stallAt) {
      stalled = true;
      if (plan.stallFor == kForever) {
        // Reads nothing more; what the sender wrote meanwhile is lost with the connection.
        slot_.Set(ConnectionOrder::Activity::Done);
        if (WaitPeerGone(Fd(), stopFd_, holdLimit_) == WaitResult::Stopped) {
          return true;
        }
        break;
      }
      if (!Pause(plan.stallFor)) {
        return true;
      }
    }
    std::size_t target = plan.end;
    if (plan.chunk != 0) {
      target = std::min(target, pieceStart + plan.chunk);
    }
    if (plan.stallAt && !stalled && *plan.stallAt > bytes_.size()) {
      target = std::min(target, *plan.stallAt);
    }
    if (plan.readRate != 0) {
      // Nothing is read before it is due at the rate; then one slice of it.
      const auto due =
          began + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(double(bytes_.size()) / double(plan.readRate)));
      if (const auto now = Clock::now();
          due > now && !Pause(std::chrono::ceil<milliseconds>(due - now))) {
        return true;
      }
      const std::size_t slice = std::max<std::size_t>(plan.readRate / kSlowReadsPerSecond, 1);
      target = std::min(target, bytes_.size() + slice);
    }
    if (!ReadUntil(bytes_.size() + 1, Clock::now() + settings.idleWait)) {
      break;
    }
    TakeArrived(target);
    if (!checkedForCommand && bytes_.size() >= 4) {
      checkedForCommand = true;
      // Contents never begin with the frame magic; a connection that does carries a command
      // from a client that gave up on the announced transfer.
      if (std::equal(std::begin(kMagic), std::end(kMagic), bytes_.begin())) {
        return false;
      }
    }
    if (plan.chunk != 0 && bytes_.size() == pieceStart + plan.chunk) {
      pieceStart = bytes_.size();
      if (!Pause(plan.chunkPause)) {
        return true;
      }
    }
  }
  if (stopped_) {
    return true;
  }
  const std::size_t received = bytes_.size();
  JournalEntry entry =
      Entry(JournalEntry::Kind::Stream, received == 0 ? acceptedAt_ : lastArrival_);
  entry.bytes = std::move(bytes_);
  const std::string outcome = core_.StoreContent(expectation, std::move(entry));
  slot_.Set(ConnectionOrder::Activity::Done);
  const bool cut = plan.cut && received >= plan.end;
  core_.Print("stream in " + std::to_string(received) + " of " +
              std::to_string(expectation.length) + ": " + outcome +
              (cut ? (plan.reset ? " (reset)" : " (closed)") : ""));
  if (cut && plan.reset) {
    ResetNow();
  } else if (cut) {
    ::shutdown(Fd(), SHUT_WR); // a close: what the sender still writes is refused
  }
  return true;
}

bool Connection::Pause(milliseconds time) {
  if (!SleepUnlessStopped(stopFd_, std::clamp(time, milliseconds{0}, kLongestPause))) {
    stopped_ = true;
    return false;
  }
  return true;
}

// Reads and discards until the peer leaves, the time is up or the logger stops.
void Connection::DrainFor(milliseconds time) {
  const Clock::time_point until = Clock::now() + time;
  std::array<std::uint8_t, 2048> chunk{};
  while (!peerClosed_ && Clock::now() < until) {
    const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
    if (WaitReadable(Fd(), stopFd_, left) != WaitResult::Ready) {
      return;
    }
    peerClosed_ = ReceiveSome(Fd(), chunk).closed;
  }
}

void Connection::Hold(milliseconds time) {
  DrainFor(std::min(time, holdLimit_));
}

void Connection::ResetNow() {
  ResetOnClose(Fd());
  socket_.Reset();
}

// Half-closes and waits briefly for the peer to close, so that unread bytes of the client do not
// turn the close into a reset that could destroy the reply on its way.
void Connection::FinishAndClose() {
  ::shutdown(Fd(), SHUT_WR);
  DrainFor(kLinger);
}

} // namespace

void ServeConnection(UniqueFd socket, int stopFd, LoggerCore& core,
                     std::optional<ExpectedStream> expected, SteadyTime acceptedAt,
                     ConnectionOrder::Slot slot) {
  SetNoDelay(socket.Get());
  Connection connection(std::move(socket), stopFd, core, acceptedAt, std::move(slot));
  connection.Serve(std::move(expected));
}

} // namespace quillon::sim
