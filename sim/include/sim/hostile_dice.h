#pragma once
// The draws of the hostile mode. Each plan is a pure function of the seed and the number of the
// request (or raw connection) it is for, so a run is reproducible from its seed whatever the
// threads do, and nothing here reads global state.

#include "sim/hostile.h"
#include "sim/stand_in_logger.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace quillon::sim {

// A small self-contained generator (splitmix64): the same seed gives the same numbers on every
// platform and standard library.
class SeededRandom {
public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next();
  // Uniform in 0..bound-1 (0 when bound is 0).
  std::uint64_t Below(std::uint64_t bound);
  // Uniform in low..high, both included.
  std::uint64_t Between(std::uint64_t low, std::uint64_t high);
  bool OneIn(std::uint64_t n) { return Below(n) == 0; }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }

private:
  std::uint64_t state_;
};

// The length of the reply the logger gives when it accepts this command.
std::size_t AcceptedReplyLength(std::uint8_t command);

struct HostileReplyPlan {
  HostileReply kind = HostileReply::Normal;
  // Delayed: the pause before the reply. Silent: how long the line is held. Drip: the pause
  // between pieces.
  std::chrono::milliseconds wait{0};
  std::size_t dripPiece = 0;   // Drip: bytes per write
  std::uint64_t bytesSeed = 0; // draws of the reply's own bytes

  // Whether the logger carries out the request.
  bool Executes() const;
};

// The plan of the request-th complete request (from 0) for this command.
HostileReplyPlan PlanHostileReply(const HostileMode& mode, std::uint64_t request,
                                  std::uint8_t command);

// The bytes sent for a plan that replies. `normal` is the reply of the carried-out request
// (ignored by RandomStatus and WrongCommand, which the logger does not carry out). At most
// kHostileLongestReply bytes.
std::vector<std::uint8_t> HostileReplyBytes(const HostileReplyPlan& plan, std::uint8_t command,
                                            std::span<const std::uint8_t> normal);

struct HostileStreamPlan {
  HostileStream kind = HostileStream::Whole;
  Faults faults; // the stream knobs that carry the misbehaviour out
};

// The plan of the stream-th raw data connection (from 0) announced for `length` bytes; outgoing is
// the log stream, otherwise a content the logger receives.
HostileStreamPlan PlanHostileStream(const HostileMode& mode, std::uint64_t stream,
                                    std::size_t length, bool outgoing);

} // namespace quillon::sim
