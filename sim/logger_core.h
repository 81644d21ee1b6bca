#pragma once
// Everything the connections of one stand-in logger share, behind one lock: the device model,
// the journal, the fault knobs and the raw connection the logger expects next.

#include "device_model.h"
#include "sim/stand_in_logger.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillon::sim {

// What a connection does with a request once it has been carried out (or not).
struct Answer {
  enum class Action { Reply, Hold, Drop, Reset };
  Action action = Action::Reply;
  std::vector<std::uint8_t> reply;
  std::chrono::milliseconds delay{0};
  std::size_t splitAt = 0; // write this many bytes, pause, then the rest (0: in one piece)
  std::chrono::milliseconds splitPause{0};
  std::optional<std::chrono::milliseconds> holdFor{}; // Hold: how long (default: the usual limit)
  std::size_t dripPiece = 0;              // write this many bytes at a time (0: all at once) ...
  std::chrono::milliseconds dripPause{0}; // ... with this pause between them
  std::optional<HostileReply> hostile{};  // the kind drawn in hostile mode, for the console
};

// The raw connection the logger expects next, with the faults of the request that announced it.
struct ExpectedStream {
  StreamExpectation expectation;
  Faults faults;
  std::optional<HostileStream> hostile{}; // the kind drawn for it in hostile mode
};

class LoggerCore {
public:
  explicit LoggerCore(const Options& options);

  const Options& Settings() const { return options_; }

  // Journals what arrived and carries out the request in its first frameLength bytes, under the
  // fault knobs. The journal entry and every effect (state, a reboot, the raw connection to
  // expect) appear together, before this returns.
  // `at` is when the request's last byte arrived, `connectedAt` when its connection came.
  Answer Handle(std::span<const std::uint8_t> received, std::size_t frameLength,
                const std::array<std::uint8_t, 4>& local, SteadyTime at, SteadyTime connectedAt);

  // The raw connection expected now, if any; taking it means the next connection is that one.
  std::optional<ExpectedStream> TakeExpectation();
  // Gives an expectation back when the connection turned out to carry a command.
  void ReturnExpectation(const ExpectedStream& expected);
  // True while a reboot keeps the logger off the network; a connection accepted then is refused,
  // and counts towards a downtime counted in connections.
  bool RefuseWhileDown(SteadyTime now);
  void EndDowntime();

  std::vector<std::uint8_t> ReadLog(std::uint32_t start, std::uint32_t length);
  // Journals a raw stream (with its times) and stores it as the expectation says.
  std::string StoreContent(const StreamExpectation& expectation, JournalEntry entry);

  void Record(JournalEntry entry);
  std::vector<JournalEntry> Journal() const;
  void ClearJournal();
  bool WaitForJournal(std::size_t count, bool framesOnly, std::chrono::milliseconds timeout) const;

  void SetFaults(const Faults& faults, const FaultTarget& target);
  void AddFaults(const Faults& faults, const FaultTarget& target);
  std::vector<AimedFaults> FaultSets() const;
  Faults CurrentFaults() const;

  void Update(const std::function<void(DeviceState&)>& change);
  DeviceState State();
  void AdvanceTime(std::chrono::seconds elapsed);
  std::array<std::uint8_t, 1024> LogRecordTable();
  void UpdateLog(
      const std::function<void(std::span<std::uint8_t>, std::span<std::uint8_t, 1024>)>& change);
  void FillLog();
  void RewriteBlock(std::uint32_t block,
                    const std::function<void(std::span<std::uint8_t>)>& change);
  std::uint32_t LogWriteOffset();

  // Hostile mode: counts a raw data connection served under its drawn kind.
  void CountHostileStream(HostileStream kind);
  HostileStats Hostility() const;

  // One console line, when the logger was asked to print them.
  void Print(const std::string& line);

private:
  void RecordLocked(JournalEntry entry);
  Answer HandleLocked(std::span<const std::uint8_t> frame,
                      const std::array<std::uint8_t, 4>& local);
  // The faults of the set this request takes (none when no set matches); counts it.
  Faults TakeFaultsLocked(std::uint8_t command);
  // Carries out a request and applies the effects that follow it (stream, reboot).
  Answer ExecuteLocked(std::span<const std::uint8_t> frame,
                       const std::array<std::uint8_t, 4>& local, const Faults& faults);
  Answer HandleHostileLocked(std::span<const std::uint8_t> frame,
                             const std::array<std::uint8_t, 4>& local);

  struct Pending {
    ExpectedStream expected;
    SteadyTime deadline;
  };

  Options options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable journalChanged_;
  DeviceModel model_;
  std::vector<JournalEntry> journal_;
  std::vector<AimedFaults> faultSets_; // firstN counts down as requests take a set
  std::optional<Pending> pending_;
  SteadyTime downUntil_{};
  std::size_t refusalsLeft_ = 0;
  std::uint64_t hostileRequests_ = 0; // numbers of the hostile draws so far
  std::uint64_t hostileStreams_ = 0;
  HostileStats hostility_;
  std::mutex printMutex_;
};

} // namespace quillon::sim
