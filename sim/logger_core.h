#pragma once
// Everything the connections of one stand-in logger share, behind one lock: the device model,
// the journal, the fault knobs and the raw connection the logger expects next.

#include "sim/device_model.h"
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
  enum class Action { Reply, Hold, Drop };
  Action action = Action::Reply;
  std::vector<std::uint8_t> reply;
  std::chrono::milliseconds delay{0};
};

class LoggerCore {
public:
  explicit LoggerCore(const Options& options);

  const Options& Settings() const { return options_; }

  // Journals what arrived and carries out the request in its first frameLength bytes, under the
  // fault knobs. The journal entry and every effect (state, a reboot, the raw connection to
  // expect) appear together, before this returns.
  Answer Handle(std::span<const std::uint8_t> received, std::size_t frameLength,
                const std::array<std::uint8_t, 4>& local);

  // The raw connection expected now, if any; taking it means the next connection is that one.
  std::optional<StreamExpectation> TakeExpectation();
  // Gives an expectation back when the connection turned out to carry a command.
  void ReturnExpectation(const StreamExpectation& expectation);

  std::vector<std::uint8_t> ReadLog(std::uint32_t start, std::uint32_t length);
  // Journals a raw stream and stores it as the expectation says.
  std::string StoreContent(const StreamExpectation& expectation,
                           std::span<const std::uint8_t> content);

  void Record(JournalEntry entry);
  std::vector<JournalEntry> Journal() const;
  void ClearJournal();
  bool WaitForJournal(std::size_t count, bool framesOnly, std::chrono::milliseconds timeout) const;

  void SetFaults(const Faults& faults);
  Faults CurrentFaults() const;

  void Update(const std::function<void(DeviceState&)>& change);
  DeviceState State();
  void AdvanceTime(std::chrono::seconds elapsed);
  std::array<std::uint8_t, 1024> LogRecordTable();
  void UpdateLog(
      const std::function<void(std::span<std::uint8_t>, std::span<std::uint8_t, 1024>)>& change);

  // One console line, when the logger was asked to print them.
  void Print(const std::string& line);

private:
  void RecordLocked(JournalEntry entry);
  Answer HandleLocked(std::span<const std::uint8_t> frame,
                      const std::array<std::uint8_t, 4>& local);

  struct Pending {
    StreamExpectation expectation;
    std::chrono::steady_clock::time_point deadline;
  };

  Options options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable journalChanged_;
  DeviceModel model_;
  std::vector<JournalEntry> journal_;
  Faults faults_;
  std::optional<Pending> pending_;
  std::mutex printMutex_;
};

} // namespace quillon::sim
