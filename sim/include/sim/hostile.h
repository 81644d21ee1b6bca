#pragma once
// The hostile mode of the stand-in logger: every request and every raw data connection is met
// with a misbehaviour drawn from a seed, so that a run against it shows the utility survives
// whatever a peer on its port may send. About 40 % of the requests are answered normally, so
// that the utility still links and moves through its flows.
//
// Turn it on with Options::hostile = HostileMode{.seed = N} (quillon-sim --hostile N); read what
// it did with StandInLogger::Hostility(). While it is on, the fault sets are not consulted.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon::sim {

struct HostileMode {
  std::uint64_t seed = 0;
  // The longest the logger keeps any one connection waiting on purpose: a silent request, a
  // delayed or dripped reply, a stalled or paced stream, a peer that does not read.
  std::chrono::milliseconds longestHold{3000};

  bool operator==(const HostileMode&) const = default;
};

// How one complete request is answered. The logger carries out the request for Normal, Delayed,
// Drip, WrongMagic, Truncated and OverLong (the answer is spoiled on its way back), and not for
// the others.
enum class HostileReply : std::uint8_t {
  Normal,       // the reply a sound logger gives
  Delayed,      // the normal reply after a pause of up to longestHold
  Drip,         // the normal reply a few bytes at a time, a few ms apart
  RandomStatus, // right magic and command, random status and bytes, at or near the usual length
  WrongCommand, // right magic, another command byte, random status and bytes
  WrongMagic,   // the normal reply with its first four bytes spoiled
  Truncated,    // the first 0..len-1 bytes of the normal reply, then a close
  OverLong,     // the normal reply followed by random bytes, up to kHostileLongestReply in all
  Silent,       // no reply; the line is held (up to longestHold), then closed
  Closed,       // closed at once, no reply
  Reset,        // reset at once, no reply
};
inline constexpr std::size_t kHostileReplyKinds = 11;

// How one raw data connection (log stream out, file or firmware content in) goes.
enum class HostileStream : std::uint8_t {
  Whole,       // exactly as asked
  Longer,      // log stream: up to kHostileLongestExtra bytes more than asked
  Closed,      // closed at a random offset
  Reset,       // reset at a random offset
  Stalled,     // stops at a random offset for up to longestHold, then goes on
  Chunked,     // moved in random small pieces with short pauses
  WrittenBack, // content stream: bytes written back to the sender as it connects
  Refused,     // closed as soon as it is accepted
};
inline constexpr std::size_t kHostileStreamKinds = 8;

inline constexpr std::size_t kHostileLongestReply = 70 * 1024;
inline constexpr std::size_t kHostileLongestExtra = 64 * 1024;

// "drip", "wrong-magic", ...
const char* HostileReplyName(HostileReply kind);
const char* HostileStreamName(HostileStream kind);

// What a hostile logger has done so far: requests by the kind of answer they were given, raw data
// connections by the kind of misbehaviour they met.
struct HostileStats {
  std::array<std::uint64_t, kHostileReplyKinds> replies{};
  std::array<std::uint64_t, kHostileStreamKinds> streams{};

  std::uint64_t Replies(HostileReply kind) const { return replies[static_cast<std::size_t>(kind)]; }
  std::uint64_t Streams(HostileStream kind) const {
    return streams[static_cast<std::size_t>(kind)];
  }
  std::uint64_t TotalReplies() const;
  std::uint64_t TotalStreams() const;
  // "requests 120 (normal 48, delayed 6, ...), streams 7 (whole 2, ...)"
  std::string Summary() const;

  bool operator==(const HostileStats&) const = default;
};

} // namespace quillon::sim
