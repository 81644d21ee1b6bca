#pragma once
// The stand-in logger: a device model served on one TCP port, in a thread of its own.
// Tests run it in-process on 127.0.0.1, read its journal and turn its fault knobs, each of which
// can be aimed at one command and at its first few requests.

#include "sim/device_state.h"
#include "sim/hostile.h"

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

using SteadyTime = std::chrono::steady_clock::time_point;

// One thing that happened on a connection: a command frame, the content of a raw connection, a
// log stream the logger sent, or a connection it closed at once.
struct JournalEntry {
  enum class Kind {
    Frame,      // a command request, as received
    Stream,     // the content of a raw connection to the logger (file or firmware)
    SentStream, // a raw log connection the logger wrote to; `bytes` stays empty, see `sentBytes`
    Refused,    // a connection closed on accept (reboot downtime, refused raw connection)
  };
  Kind kind = Kind::Frame;
  std::vector<std::uint8_t> bytes; // a frame as received; for a stream, all its bytes
  std::uint8_t command = 0;        // frame byte 4 (0 for the other kinds or frames shorter than 5)
  std::size_t sentBytes = 0;       // SentStream: the bytes written before it ended
  // Frame: when its last byte arrived. Stream: when its last byte arrived (when it was accepted
  // if none came). SentStream: when its last byte was written. Refused: when it was closed.
  SteadyTime at{};
  SteadyTime connectedAt{}; // when the connection that carried it was accepted
};

// A stall that does not end: the logger holds the line until the peer leaves or it stops (or
// 30 s have passed).
inline constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();

// Knobs that make the logger misbehave. All off by default. Which requests a set applies to is
// its FaultTarget's business (every request unless aimed).
struct Faults {
  // The command reply.
  bool noReply = false;                    // accept, read, never answer (connection held open)
  bool wrongMagic = false;                 // answer with a corrupted magic
  std::optional<std::uint8_t> status{};    // answer with this status instead of 06 (not acted on)
  std::chrono::milliseconds replyDelay{0}; // wait before answering
  std::size_t truncateReplyTo = 0;         // cut the reply to this many bytes (0 = off)
  std::size_t padReplyTo = 0;              // pad the reply with zeros to this length (0 = off)
  bool dropConnection = false;             // close the connection without answering (not acted on)
  bool refuseRead = false;                 // refuse Read_SPI_Buffer (status 0x15)
  // Write the reply in two pieces: its first splitReplyAt bytes, a pause of splitPause, then
  // the rest (0 = off; a reply not longer than that goes whole).
  std::size_t splitReplyAt = 0;
  std::chrono::milliseconds splitPause{0};
  bool wrongChecksum = false; // Get_MCUImg_CheckSum (0x25) reports the image's sum plus 1
  // After a request that restarts the logger (M4_Reset, a committed image, Set_WiFi_Mode,
  // Kill_Flash_Config), new connections are closed on accept (reset) for this long.
  std::chrono::milliseconds rebootDowntime{0};
  // The same downtime counted in connections: the next N are reset on accept, then the logger
  // answers again (0 = off). With both set, it is down while either lasts.
  std::size_t rebootRefusals = 0;

  // The raw data connection that follows the request: the log stream after Read_SPI_Buffer
  // (logger -> PC) or the content after Send_File / Send_MCUImg (PC -> logger). It takes the
  // faults of the set its announcing request took, so aim a counted set at 0x58, 0x5F or 0x5A
  // (otherwise any request spends it). Offsets count the stream's bytes from 0. A received
  // stream that is cut leaves what the sender still writes unread: its writes then fail.
  // (A request refused with `status` announces no stream: what its client then sends comes as
  // an ordinary connection, journalled as a Frame without the magic, and is closed.)
  bool refuseStream = false;                     // close the raw connection on accept
  std::optional<std::size_t> streamCloseAfter{}; // close (FIN) after N bytes sent / received
  std::optional<std::size_t> streamResetAfter{}; // reset (RST) after N bytes sent / received
  std::optional<std::size_t> streamStallAt{};    // stop sending / reading at byte offset N ...
  std::chrono::milliseconds streamStallFor = kForever; // ... for this long, then go on
  std::size_t streamExtra = 0; // log stream: M (up to 8 MB) bytes more than asked: the memory
                               // that follows, zeros past its end
  // Log stream: the memory from this many bytes further on than asked (0 = off), zeros past its
  // end, as when the logger served another reader's request on this connection: one block
  // (65536) sends the next block's bytes under this one's request.
  std::size_t streamShift = 0;
  std::size_t streamChunk = 0; // send / read in pieces of at most P bytes (0 = off) ...
  std::chrono::milliseconds streamChunkPause{0}; // ... with this pause between the pieces
  std::size_t streamWriteBack = 0; // content stream: write this many bytes (0xEE, up to 8 MB)
                                   // to the sender as it connects
  // Content stream: read at most this many bytes a second (0 = off), as a logger on a busy Wi-Fi
  // link or one writing its flash does. While such a set is there, new connections get a small
  // receive window, so the sender sees its bytes acknowledged as slowly as they are read.
  std::size_t streamReadRate = 0;

  bool operator==(const Faults&) const = default;
};

// Which requests a fault set applies to. The default aims at every request, for ever.
struct FaultTarget {
  std::optional<std::uint8_t> command{}; // only requests with this command code
  std::optional<unsigned> firstN{};      // only the first N requests taken, then the set is spent

  bool operator==(const FaultTarget&) const = default;
};

struct AimedFaults {
  Faults faults;
  FaultTarget target; // as reported by FaultSets(), firstN counts the requests left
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

  // Hostile mode (sim/hostile.h): every request and raw data connection misbehaves as drawn
  // from the seed; the fault sets are then not used. Set journalLimit for a long run.
  std::optional<HostileMode> hostile{};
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

  // The readers below (journal, state, log memory) first wait until what the connections so far
  // received has taken effect: a request sent is carried out and a content sent whole is stored
  // once its sender closed. A connection waiting for its peer, or held on purpose, is not waited
  // for. (Not in hostile mode, which serves connections as they come.)
  std::vector<JournalEntry> Journal() const;
  std::vector<JournalEntry> Frames() const; // the frames only
  void ClearJournal();
  // Blocks (without events) until at least count frames are in the journal or the timeout ends.
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
  // The same for entries of every kind (a stream is journalled when its connection ends).
  bool WaitForEntries(std::size_t count, std::chrono::milliseconds timeout) const;

  // Fault sets. Each complete request (garbage and broken frames do not count) takes at most
  // one set: the first, in the order added, that is aimed at its command and has requests left;
  // failing that, the first such set aimed at every command. Only the set taken counts the
  // request; a spent set no longer applies, and the logger behaves normally again (unless a
  // later set matches). A set aimed at a command with no faults answers that many requests
  // normally before later sets apply.
  //   SetFaults(f)                                      every request, as before
  //   SetFaults({.status = 0x15}, {.command = 0xD7})    refuse Set_Func_Cfg only
  //   SetFaults({.noReply = true}, {.command = 0x25, .firstN = 1})
  //                                   silent for the first checksum query, answer the re-send
  // Replaces all sets with this one; SetFaults({}) clears them.
  void SetFaults(const Faults& faults, const FaultTarget& target = {});
  // Adds one set after those already there.
  void AddFaults(const Faults& faults, const FaultTarget& target = {});
  void ClearFaults();
  // The sets in the order added; spent sets stay, with firstN at 0.
  std::vector<AimedFaults> FaultSets() const;
  // The first set aimed at every request without a count (what SetFaults(f) set), else none.
  Faults CurrentFaults() const;

  // What the hostile mode has done so far (all zero when it is off): requests by the kind of
  // answer they were given, raw data connections by how they went.
  HostileStats Hostility() const;

  // Reads or changes the device model under the logger's lock.
  void Update(const std::function<void(DeviceState&)>& change);
  DeviceState State() const;

  // Ends a restart's downtime now (rebootDowntime, rebootRefusals): the next connection is
  // served. A test brings the logger back at the step it chooses.
  void EndDowntime();

  // Lets device time pass at once: the clock moves on and the samples due are logged.
  void AdvanceTime(std::chrono::seconds elapsed);

  // The 8 MB log memory and its 1024-byte table of block start stamps.
  std::vector<std::uint8_t> ReadLogMemory(std::uint32_t start, std::uint32_t length) const;
  std::array<std::uint8_t, 1024> LogRecordTable() const;
  // Changes log memory and table in place; logging carries on after the last record found.
  void UpdateLog(const std::function<void(std::span<std::uint8_t> memory,
                                          std::span<std::uint8_t, 1024> table)>& change);

  // For archive tests: logging goes on with AdvanceTime (at the configured interval); a log
  // stream is cut with a fault set aimed at Read_SPI_Buffer (0x58), e.g.
  // SetFaults({.streamCloseAfter = N}, {.command = 0x58, .firstN = 1}).
  // Fills the log memory with one session at the configured interval whose last record is now,
  // still recording: the next sample goes to block 0 over the oldest records when the log
  // configuration says overwrite (fullAction 1), and ends logging when it says stop.
  void FillLog();
  // Changes the 64 KB of block `block` (0..127) in place; its stamp in the table and the write
  // position stay as they are. False (nothing changed) for a block past the memory.
  bool RewriteBlock(std::uint32_t block,
                    const std::function<void(std::span<std::uint8_t>)>& change);
  // Where the next record goes: an offset in the log memory (8 MB when it is full and the next
  // record wraps to 0).
  std::uint32_t LogWriteOffset() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace quillon::sim
