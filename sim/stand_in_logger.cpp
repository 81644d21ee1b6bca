#include "sim/stand_in_logger.h"

#include "connection.h"
#include "logger_core.h"
#include "socket_io.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quillon::sim {

namespace {

// More simultaneous connections than a utility ever opens; beyond it new ones are closed at once.
constexpr std::size_t kMaxConnections = 64;
constexpr std::chrono::milliseconds kReapPeriod{200};
// The receive buffer of every connection while a fault set reads at a rate: a small device's
// window, so that what it has not read is not acknowledged either. It must be in place before a
// connection is opened, since the window a connection opens with never shrinks.
constexpr int kSlowReceiveBuffer = 4096;

// Marks the time from taking a connection off the listener to entering it in the order.
class AcceptingScope {
public:
  explicit AcceptingScope(ConnectionOrder& order) : order_(order) { order_.Accepting(true); }
  ~AcceptingScope() { order_.Accepting(false); }
  AcceptingScope(const AcceptingScope&) = delete;
  AcceptingScope& operator=(const AcceptingScope&) = delete;

private:
  ConnectionOrder& order_;
};

} // namespace

struct StandInLogger::Impl {
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  explicit Impl(Options options) : core(options) {}

  void AcceptLoop();
  void ReapFinished(bool all);
  // Gives the connections to come a small receive window while a fault set reads at a rate.
  // The caller holds controlMutex.
  void MatchReceiveWindow();
  void SetFaults(const Faults& faults, const FaultTarget& target, bool replace);
  // Waits until what the connections so far received has taken effect (see ConnectionOrder).
  void Settle();

  LoggerCore core;
  ConnectionOrder order;
  mutable std::mutex controlMutex; // Start and Stop, and the listener's receive window
  std::string error;
  std::uint16_t port = 0;
  UniqueFd listener;
  UniqueFd stopRead;
  UniqueFd stopWrite;
  std::thread acceptor;
  std::list<Worker> workers;  // touched by the acceptor thread only, and by Stop after joining it
  int usualReceiveBuffer = 0; // the listener's own, as the system reports it (twice what is set)
  bool smallWindow = false;
};

void StandInLogger::Impl::MatchReceiveWindow() {
  const std::vector<AimedFaults> sets = core.FaultSets();
  const bool slow = std::any_of(sets.begin(), sets.end(), [](const AimedFaults& set) {
    return set.faults.streamReadRate != 0;
  });
  if (!listener.Valid() || slow == smallWindow) {
    return;
  }
  SetReceiveBuffer(listener.Get(), slow ? kSlowReceiveBuffer : usualReceiveBuffer / 2);
  smallWindow = slow;
}

void StandInLogger::Impl::SetFaults(const Faults& faults, const FaultTarget& target, bool replace) {
  std::lock_guard lock(controlMutex);
  if (replace) {
    core.SetFaults(faults, target);
  } else {
    core.AddFaults(faults, target);
  }
  MatchReceiveWindow();
}

void StandInLogger::Impl::Settle() {
  int stopFd = -1;
  {
    std::lock_guard lock(controlMutex);
    if (!acceptor.joinable() || core.Settings().hostile) {
      return;
    }
    stopFd = stopRead.Get();
  }
  order.WaitAllSettled(stopFd);
}

void StandInLogger::Impl::ReapFinished(bool all) {
  for (auto it = workers.begin(); it != workers.end();) {
    if (all || it->done->load()) {
      it->thread.join();
      it = workers.erase(it);
    } else {
      ++it;
    }
  }
}

void StandInLogger::Impl::AcceptLoop() {
  for (;;) {
    const WaitResult wait = WaitReadable(listener.Get(), stopRead.Get(), kReapPeriod);
    ReapFinished(false);
    if (wait == WaitResult::Stopped) {
      return;
    }
    if (wait == WaitResult::Timeout) {
      continue;
    }
    const AcceptingScope accepting(order);
    UniqueFd socket(::accept4(listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket.Valid()) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        SleepUnlessStopped(stopRead.Get(), kReapPeriod); // out of descriptors: let some close
      }
      continue;
    }
    if (workers.size() >= kMaxConnections) {
      continue; // closed by the UniqueFd
    }
    const SteadyTime acceptedAt = std::chrono::steady_clock::now();
    // What earlier connections received takes effect first: a content is stored, a request
    // carried out (a restart included) and its raw connection expected. A hostile logger serves
    // connections as they come.
    const bool hostile = core.Settings().hostile.has_value();
    if (!hostile) {
      order.WaitEnteredSettled(stopRead.Get());
    }
    if (core.RefuseWhileDown(acceptedAt)) {
      // A restarting logger has no server yet: the connection fails at once.
      ResetOnClose(socket.Get());
      socket.Reset();
      JournalEntry entry{JournalEntry::Kind::Refused, {}, 0};
      entry.at = std::chrono::steady_clock::now();
      entry.connectedAt = acceptedAt;
      core.Record(std::move(entry));
      core.Print("connection reset (restarting)");
      continue;
    }
    // The raw connection a command announced is the next one accepted, in accept order.
    auto expected = core.TakeExpectation();
    auto done = std::make_shared<std::atomic<bool>>(false);
    const int stopFd = stopRead.Get();
    ConnectionOrder::Slot slot = hostile ? ConnectionOrder::Slot{} : order.Enter(socket.Get());
    workers.push_back(Worker{std::thread([this, stopFd, done, fd = std::move(socket), expected,
                                          acceptedAt, slot = std::move(slot)]() mutable {
                               ServeConnection(std::move(fd), stopFd, core, std::move(expected),
                                               acceptedAt, std::move(slot));
                               done->store(true);
                             }),
                             done});
  }
}

StandInLogger::StandInLogger(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

StandInLogger::~StandInLogger() {
  Stop();
}

bool StandInLogger::Start() {
  std::lock_guard lock(impl_->controlMutex);
  if (impl_->acceptor.joinable()) {
    return true;
  }
  const Options& options = impl_->core.Settings();
  const std::string where = options.listenAddress + ":" + std::to_string(options.port);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  if (::inet_pton(AF_INET, options.listenAddress.c_str(), &address.sin_addr) != 1) {
    impl_->error = "not an IPv4 address: " + options.listenAddress;
    return false;
  }
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener.Valid()) {
    impl_->error = std::string("cannot create a socket: ") + std::strerror(errno);
    return false;
  }
  const int reuse = 1;
  ::setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.Get(), 16) != 0) {
    impl_->error = "cannot listen on " + where + ": " + std::strerror(errno);
    return false;
  }
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&bound), &size);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    impl_->error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  impl_->stopRead.Reset(pipeFds[0]);
  impl_->stopWrite.Reset(pipeFds[1]);
  int usual = 0;
  socklen_t usualSize = sizeof usual;
  ::getsockopt(listener.Get(), SOL_SOCKET, SO_RCVBUF, &usual, &usualSize);
  impl_->usualReceiveBuffer = usual;
  impl_->smallWindow = false;
  impl_->order.Listen(listener.Get());
  impl_->listener = std::move(listener);
  impl_->port = ntohs(bound.sin_port);
  impl_->error.clear();
  impl_->acceptor = std::thread([this] { impl_->AcceptLoop(); });
  impl_->MatchReceiveWindow();
  return true;
}

void StandInLogger::Stop() {
  std::lock_guard lock(impl_->controlMutex);
  if (!impl_->acceptor.joinable()) {
    return;
  }
  // The stop pipe stays readable once written, so every wait of every connection ends.
  const char stop = 's';
  while (::write(impl_->stopWrite.Get(), &stop, 1) < 0 && errno == EINTR) {
  }
  impl_->order.Wake();
  impl_->acceptor.join();
  impl_->ReapFinished(true);
  impl_->order.Listen(-1);
  impl_->listener.Reset();
  impl_->stopRead.Reset();
  impl_->stopWrite.Reset();
}

std::uint16_t StandInLogger::Port() const {
  std::lock_guard lock(impl_->controlMutex);
  return impl_->port;
}

std::string StandInLogger::Error() const {
  std::lock_guard lock(impl_->controlMutex);
  return impl_->error;
}

std::vector<JournalEntry> StandInLogger::Journal() const {
  impl_->Settle();
  return impl_->core.Journal();
}

std::vector<JournalEntry> StandInLogger::Frames() const {
  impl_->Settle();
  std::vector<JournalEntry> frames = impl_->core.Journal();
  std::erase_if(frames, [](const JournalEntry& e) { return e.kind != JournalEntry::Kind::Frame; });
  return frames;
}

void StandInLogger::ClearJournal() {
  impl_->core.ClearJournal();
}

bool StandInLogger::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
  return impl_->core.WaitForJournal(count, true, timeout);
}

bool StandInLogger::WaitForEntries(std::size_t count, std::chrono::milliseconds timeout) const {
  return impl_->core.WaitForJournal(count, false, timeout);
}

void StandInLogger::SetFaults(const Faults& faults, const FaultTarget& target) {
  impl_->SetFaults(faults, target, true);
}

void StandInLogger::AddFaults(const Faults& faults, const FaultTarget& target) {
  impl_->SetFaults(faults, target, false);
}

void StandInLogger::ClearFaults() {
  impl_->SetFaults({}, {}, true);
}

std::vector<AimedFaults> StandInLogger::FaultSets() const {
  return impl_->core.FaultSets();
}

Faults StandInLogger::CurrentFaults() const {
  return impl_->core.CurrentFaults();
}

HostileStats StandInLogger::Hostility() const {
  return impl_->core.Hostility();
}

void StandInLogger::Update(const std::function<void(DeviceState&)>& change) {
  impl_->core.Update(change);
}

DeviceState StandInLogger::State() const {
  impl_->Settle();
  return impl_->core.State();
}

void StandInLogger::EndDowntime() {
  impl_->core.EndDowntime();
}

void StandInLogger::AdvanceTime(std::chrono::seconds elapsed) {
  impl_->core.AdvanceTime(elapsed);
}

std::vector<std::uint8_t> StandInLogger::ReadLogMemory(std::uint32_t start,
                                                       std::uint32_t length) const {
  if (start > kLogMemorySize || length > kLogMemorySize - start) {
    return {};
  }
  impl_->Settle();
  return impl_->core.ReadLog(start, length);
}

std::array<std::uint8_t, 1024> StandInLogger::LogRecordTable() const {
  impl_->Settle();
  return impl_->core.LogRecordTable();
}

void StandInLogger::FillLog() {
  impl_->core.FillLog();
}

bool StandInLogger::RewriteBlock(std::uint32_t block,
                                 const std::function<void(std::span<std::uint8_t>)>& change) {
  if (block >= kBlockCount) {
    return false;
  }
  impl_->core.RewriteBlock(block, change);
  return true;
}

std::uint32_t StandInLogger::LogWriteOffset() const {
  impl_->Settle();
  return impl_->core.LogWriteOffset();
}

void StandInLogger::UpdateLog(
    const std::function<void(std::span<std::uint8_t>, std::span<std::uint8_t, 1024>)>& change) {
  impl_->core.UpdateLog(change);
}

} // namespace quillon::sim
