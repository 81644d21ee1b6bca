#include "sim/connection.h"

#include "sim/command_catalogue.h"
#include "sim/logger_core.h"
#include "sim/wire_bytes.h"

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

std::string Hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

class Connection {
public:
  Connection(UniqueFd socket, int stopFd, LoggerCore& core)
      : socket_(std::move(socket)), stopFd_(stopFd), core_(core) {}

  void Serve(std::optional<StreamExpectation> expectation);

private:
  int Fd() const { return socket_.Get(); }

  // Reads until `bytes_` holds at least n bytes; false at end of stream, deadline or stop.
  bool ReadUntil(std::size_t n, Clock::time_point deadline);
  // Reads what else arrives within kBurstGap of the last byte (up to the limit).
  void ReadBurst(std::size_t limit);
  // Takes what has already arrived, without waiting.
  void TakeArrived(std::size_t limit);

  void ServeCommand();
  void SendLog(const StreamExpectation& expectation);
  // False when the connection turned out to carry a command.
  bool ReceiveContent(const StreamExpectation& expectation);

  void JournalFrame();
  void DrainFor(milliseconds time);
  void Hold();
  void FinishAndClose();

  UniqueFd socket_;
  int stopFd_;
  LoggerCore& core_;
  std::vector<std::uint8_t> bytes_;
  bool peerClosed_ = false;
  bool stopped_ = false;
};

bool Connection::ReadUntil(std::size_t n, Clock::time_point deadline) {
  std::array<std::uint8_t, 2048> chunk{};
  while (bytes_.size() < n) {
    if (peerClosed_ || stopped_) {
      return false;
    }
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    const WaitResult wait = WaitReadable(Fd(), stopFd_, std::max(left, milliseconds{0}));
    if (wait == WaitResult::Stopped) {
      stopped_ = true;
      return false;
    }
    if (wait == WaitResult::Timeout) {
      return false;
    }
    const std::size_t room = std::min(chunk.size(), n - bytes_.size());
    const Received got = ReceiveSome(Fd(), std::span(chunk).first(room));
    bytes_.insert(bytes_.end(), chunk.begin(),
                  chunk.begin() + static_cast<std::ptrdiff_t>(got.count));
    peerClosed_ = peerClosed_ || got.closed;
  }
  return true;
}

void Connection::ReadBurst(std::size_t limit) {
  while (bytes_.size() < limit && ReadUntil(bytes_.size() + 1, Clock::now() + kBurstGap)) {
    TakeArrived(limit);
  }
}

void Connection::TakeArrived(std::size_t limit) {
  std::array<std::uint8_t, 2048> chunk{};
  while (bytes_.size() < limit && !peerClosed_) {
    const std::size_t room = std::min(chunk.size(), limit - bytes_.size());
    const Received got = ReceiveSome(Fd(), std::span(chunk).first(room));
    bytes_.insert(bytes_.end(), chunk.begin(),
                  chunk.begin() + static_cast<std::ptrdiff_t>(got.count));
    peerClosed_ = got.closed;
    if (got.count == 0) {
      return;
    }
  }
}

void Connection::JournalFrame() {
  JournalEntry entry;
  entry.kind = JournalEntry::Kind::Frame;
  entry.bytes = bytes_;
  entry.command = bytes_.size() >= 5 ? bytes_[4] : 0;
  core_.Record(std::move(entry));
}

void Connection::Serve(std::optional<StreamExpectation> expectation) {
  if (expectation && expectation->kind == StreamExpectation::Kind::SendLog) {
    const WaitResult wait = WaitReadable(Fd(), stopFd_, kSilenceBeforeStream);
    if (wait == WaitResult::Stopped) {
      return;
    }
    if (wait == WaitResult::Timeout) {
      SendLog(*expectation);
      return;
    }
    TakeArrived(kMaxCommandBytes);
    if (bytes_.empty()) {
      return; // the reader left at once: the stream is gone with it
    }
    core_.ReturnExpectation(*expectation);
  } else if (expectation) {
    if (ReceiveContent(*expectation)) {
      return;
    }
    core_.ReturnExpectation(*expectation);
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
  const Answer answer = core_.Handle(bytes_, frameLength, local);
  std::string line = Hex(code) + " " + CommandName(code) + " in " + std::to_string(bytes_.size());
  if (answer.action == Answer::Action::Drop) {
    core_.Print(line + " dropped");
    return;
  }
  if (answer.delay.count() > 0 && !SleepUnlessStopped(stopFd_, answer.delay)) {
    return;
  }
  if (answer.action == Answer::Action::Hold) {
    core_.Print(line + " not answered");
    Hold();
    return;
  }
  // The client may have gone already (commands it sends without reading): that is no error.
  SendAll(Fd(), stopFd_, answer.reply, kSendStall);
  core_.Print(line + " out " + std::to_string(answer.reply.size()));
  FinishAndClose();
}

void Connection::SendLog(const StreamExpectation& expectation) {
  const Faults faults = core_.CurrentFaults();
  if (faults.stallStream) {
    core_.Print("stream out 0 of " + std::to_string(expectation.length) + " (stalled)");
    Hold();
    return;
  }
  const std::vector<std::uint8_t> data = core_.ReadLog(expectation.start, expectation.length);
  std::size_t count = data.size();
  if (faults.streamStopAfter != 0) {
    count = std::min(count, faults.streamStopAfter);
  }
  const bool sent = SendAll(Fd(), stopFd_, std::span(data).first(count), kSendStall);
  core_.Print("stream out " + std::to_string(sent ? count : 0) + " of " +
              std::to_string(data.size()));
  if (sent && count < data.size()) {
    Hold();
    return;
  }
  FinishAndClose();
}

bool Connection::ReceiveContent(const StreamExpectation& expectation) {
  const Options& settings = core_.Settings();
  // Room for what was announced and a little more, so that an overlong stream shows in the
  // journal without letting a client fill the memory.
  const std::size_t limit = std::size_t{expectation.length} + 65536;
  bool checkedForCommand = false;
  while (bytes_.size() < limit) {
    if (!ReadUntil(bytes_.size() + 1, Clock::now() + settings.idleWait)) {
      break;
    }
    TakeArrived(limit);
    if (!checkedForCommand && bytes_.size() >= 4) {
      checkedForCommand = true;
      // Contents never begin with the frame magic; a connection that does carries a command
      // from a client that gave up on the announced transfer.
      if (std::equal(std::begin(kMagic), std::end(kMagic), bytes_.begin())) {
        return false;
      }
    }
  }
  if (stopped_) {
    return true;
  }
  const std::string outcome = core_.StoreContent(expectation, bytes_);
  core_.Print("stream in " + std::to_string(bytes_.size()) + " of " +
              std::to_string(expectation.length) + ": " + outcome);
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

void Connection::Hold() {
  DrainFor(kHoldLimit);
}

// Half-closes and waits briefly for the peer to close, so that unread bytes of the client do not
// turn the close into a reset that could destroy the reply on its way.
void Connection::FinishAndClose() {
  ::shutdown(Fd(), SHUT_WR);
  DrainFor(kLinger);
}

} // namespace

void ServeConnection(UniqueFd socket, int stopFd, LoggerCore& core,
                     std::optional<StreamExpectation> expectation) {
  Connection connection(std::move(socket), stopFd, core);
  connection.Serve(std::move(expectation));
}

} // namespace quillon::sim
