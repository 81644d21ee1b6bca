/*
 * Each connection's place in the order lives in a map keyed by an increasing id and guarded by one
 * mutex. Slots move their place along and leave the map when destroyed. Every Set, Leave,
 * Accepting and Wake notifies the condition variable. The waits then re-run a predicate that polls
 * the sockets without blocking. A socket turning readable notifies nobody, so the predicate looks
 * at it again only on the next notification.
 */
#include "connection_order.h"

#include <poll.h>
#include <utility>

namespace quillon::sim {

namespace {

// True when a read on fd would not block: bytes, a close or an error are there.
bool Readable(int fd) {
  // A zero timeout makes poll return at once, and a positive result means the descriptor reported
  // an event. Pending bytes, a hang-up and an error all count.
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

} // namespace

// The moved-from slot keeps a null order, so its Set and its destructor do nothing.
ConnectionOrder::Slot::Slot(Slot&& other) noexcept
    : order_(std::exchange(other.order_, nullptr)), id_(other.id_) {}

ConnectionOrder::Slot& ConnectionOrder::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    // The slot being overwritten leaves its own place first. Otherwise that entry would stay in
    // the map and could hold every wait.
    if (order_ != nullptr) {
      order_->Leave(id_);
    }
    order_ = std::exchange(other.order_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

ConnectionOrder::Slot::~Slot() {
  if (order_ != nullptr) {
    order_->Leave(id_);
  }
}

void ConnectionOrder::Slot::Set(Activity activity) {
  if (order_ != nullptr) {
    order_->Set(id_, activity);
  }
}

ConnectionOrder::Slot ConnectionOrder::Enter(int fd) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = nextId_++;
  entries_[id] = Entry{fd, Activity::Working};
  return Slot(*this, id);
}

void ConnectionOrder::Set(std::uint64_t id, Activity activity) {
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(id);
    // An id that already left, or an unchanged activity, returns without notifying.
    if (it == entries_.end() || it->second.activity == activity) {
      return;
    }
    it->second.activity = activity;
  }
  changed_.notify_all();
}

void ConnectionOrder::Leave(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    entries_.erase(id);
  }
  changed_.notify_all();
}

// The caller must hold mutex_. A Waiting entry with unread bytes counts as unsettled because those
// bytes still have to be acted on.
bool ConnectionOrder::EnteredSettledLocked() const {
  for (const auto& [id, entry] : entries_) {
    if (entry.activity == Activity::Working ||
        (entry.activity == Activity::Waiting && Readable(entry.fd))) {
      return false;
    }
  }
  return true;
}

void ConnectionOrder::WaitFor(int stopFd, bool all) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    if (Readable(stopFd)) {
      return true;
    }
    // With no listener (-1), only accepting_ decides. With a listener, a peer queued on it also
    // keeps the wait going.
    const bool acceptDone = !accepting_ && (listenerFd_ < 0 || !Readable(listenerFd_));
    return (!all || acceptDone) && EnteredSettledLocked();
  });
}

void ConnectionOrder::WaitEnteredSettled(int stopFd) {
  WaitFor(stopFd, false);
}

void ConnectionOrder::WaitAllSettled(int stopFd) {
  WaitFor(stopFd, true);
}

void ConnectionOrder::Listen(int listenerFd) {
  std::lock_guard lock(mutex_);
  listenerFd_ = listenerFd;
}

void ConnectionOrder::Accepting(bool accepting) {
  {
    std::lock_guard lock(mutex_);
    accepting_ = accepting;
  }
  changed_.notify_all();
}

void ConnectionOrder::Wake() {
  // Notifying under the lock means a waiter is either about to check its predicate, and will see
  // stopFd, or already asleep and gets woken.
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

} // namespace quillon::sim
