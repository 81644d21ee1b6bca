#pragma once
// Keeps the logger's connections in the order they came: a new connection is served only once
// every earlier one has acted on what it received, so that a content is stored, a request is
// carried out and the raw connection it announces is expected before the next peer is answered.
// Each connection serves on its own thread; this is what makes their effects appear in order.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace quillon::sim {

class ConnectionOrder {
public:
  // What a connection is doing, as far as the ones after it are concerned.
  enum class Activity {
    Working, // reading or acting on what it received: later connections wait
    Waiting, // waiting for its peer; later connections wait only while bytes are there unread
    Done,    // acts on no further input (answered, streaming out, held on purpose)
  };

  // One connection's place in the order; it leaves the order when destroyed. A slot made
  // without an order does nothing.
  class Slot {
  public:
    Slot() = default;
    Slot(ConnectionOrder& order, std::uint64_t id) : order_(&order), id_(id) {}
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot();

    void Set(Activity activity);

  private:
    ConnectionOrder* order_ = nullptr;
    std::uint64_t id_ = 0;
  };

  // The listening socket (-1: none), and whether a connection is being taken from it: both
  // count for WaitAllSettled, since a peer that connected is not entered yet.
  void Listen(int listenerFd);
  void Accepting(bool accepting);
  // Enters a connection on socket fd, Working. The socket must stay open while the slot lives.
  Slot Enter(int fd);

  // Blocks until every entered connection is Done, or Waiting with nothing unread on its socket
  // (a peer that closed counts as unread), or until stopFd becomes readable.
  void WaitEnteredSettled(int stopFd);
  // The same, once no connection waits to be accepted or is being accepted either.
  void WaitAllSettled(int stopFd);
  // Lets the waits look at stopFd again; call after writing to it.
  void Wake();

private:
  struct Entry {
    int fd = -1;
    Activity activity = Activity::Working;
  };

  void Set(std::uint64_t id, Activity activity);
  void Leave(std::uint64_t id);
  bool EnteredSettledLocked() const;
  void WaitFor(int stopFd, bool all);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t nextId_ = 1;
  int listenerFd_ = -1;
  bool accepting_ = false;
};

} // namespace quillon::sim
