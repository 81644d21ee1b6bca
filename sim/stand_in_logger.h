#pragma once
// The stand-in logger: a device model served on one TCP port, in a thread of its own.
// Tests run it in-process on 127.0.0.1, read its journal and turn its fault knobs.

#include "sim/device_state.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillon::sim {

// One thing the logger received: a command frame, or the bytes of a raw data connection.
struct JournalEntry {
  enum class Kind { Frame, Stream };
  Kind kind = Kind::Frame;
  std::vector<std::uint8_t> bytes; // a frame as received; for a stream, all its bytes
  std::uint8_t command = 0;        // frame byte 4 (0 for streams or frames shorter than 5)
};

// Knobs that make the logger misbehave. All off by default.
struct Faults {
  bool noReply = false;                    // accept, read, never answer (connection held open)
  bool wrongMagic = false;                 // answer with a corrupted magic
  std::optional<std::uint8_t> status;      // answer every command with this status instead of 06
  std::chrono::milliseconds replyDelay{0}; // wait before answering
  std::size_t truncateReplyTo = 0;         // cut every reply to this many bytes (0 = off)
  std::size_t padReplyTo = 0;              // pad every reply with zeros to this length (0 = off)
  bool dropConnection = false;             // close command connections without answering
  bool refuseRead = false;                 // refuse Read_SPI_Buffer (status 0x15)
  bool stallStream = false;                // accept Read_SPI_Buffer but never stream
  std::size_t streamStopAfter = 0;         // stream this many bytes then hold the line (0 = off)
};

struct Options {
  std::string listenAddress = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port (tests)
  int model = 10;          // 1 = QN-20S-TH, 10 = QN-22S-THL
  bool printLines = false; // one line per handled command on standard output

  // Server timings (tests shorten them) and the journal's bound.
  std::chrono::milliseconds frameWait{500};    // a request that has begun must be whole by then
  std::chrono::milliseconds idleWait{5000};    // a new connection must begin talking by then
  std::chrono::milliseconds streamWait{10000}; // a raw data connection must follow its request
  std::size_t journalLimit = 0;                // keep only the newest entries (0 = keep all)
};

class StandInLogger {
public:
  explicit StandInLogger(Options options);
  ~StandInLogger(); // stops the thread
  StandInLogger(const StandInLogger&) = delete;
  StandInLogger& operator=(const StandInLogger&) = delete;

  // Binds and starts serving; false (with Error()) when the address cannot be bound.
  bool Start();
  void Stop();
  std::uint16_t Port() const;
  std::string Error() const;

  std::vector<JournalEntry> Journal() const;
  std::vector<JournalEntry> Frames() const; // the frames only
  void ClearJournal();
  // Blocks (without events) until at least count frames are in the journal or the timeout ends.
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
  // The same for entries of both kinds (a stream is journalled when its connection ends).
  bool WaitForEntries(std::size_t count, std::chrono::milliseconds timeout) const;

  void SetFaults(const Faults& faults);
  Faults CurrentFaults() const;

  // Reads or changes the device model under the logger's lock.
  void Update(const std::function<void(DeviceState&)>& change);
  DeviceState State() const;

  // Lets device time pass at once: the clock moves on and the samples due are logged.
  void AdvanceTime(std::chrono::seconds elapsed);

  // The 8 MB log memory and its 1024-byte table of block start stamps.
  std::vector<std::uint8_t> ReadLogMemory(std::uint32_t start, std::uint32_t length) const;
  std::array<std::uint8_t, 1024> LogRecordTable() const;
  // Changes log memory and table in place; logging carries on after the last record found.
  void UpdateLog(const std::function<void(std::span<std::uint8_t> memory,
                                          std::span<std::uint8_t, 1024> table)>& change);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace quillon::sim
