/*
 * Turns the hostile mode's counters into text: each reply and stream kind maps to a name by its
 * enumerator value, and the totals and the summary add up the counters of every kind.
 */
#include "sim/hostile.h"

#include <numeric>

namespace quillon::sim {

namespace {

// Entries must follow the enumerator order, since the value indexes this table directly; the same
// holds for the stream names.
constexpr const char* kReplyNames[kHostileReplyKinds] = {
    "normal",    "delayed",   "drip",   "random-status", "wrong-command", "wrong-magic",
    "truncated", "over-long", "silent", "closed",        "reset",
};
constexpr const char* kStreamNames[kHostileStreamKinds] = {
    "whole", "longer", "closed", "reset", "stalled", "chunked", "written-back", "refused",
};

// N is deduced from both the counters and the names, so their sizes must agree; counts {2, 1} with
// names "a", "b" give "requests 3 (a 2, b 1)".
template <std::size_t N>
std::string Counts(const char* what, const std::array<std::uint64_t, N>& counts,
                   const char* const (&names)[N]) {
  std::string text =
      std::string(what) + " " +
      std::to_string(std::accumulate(counts.begin(), counts.end(), std::uint64_t{0}));
  const char* separator = " (";
  for (std::size_t i = 0; i < N; ++i) {
    text += separator + std::string(names[i]) + " " + std::to_string(counts[i]);
    separator = ", ";
  }
  return text + ")";
}

} // namespace

const char* HostileReplyName(HostileReply kind) {
  return kReplyNames[static_cast<std::size_t>(kind)];
}

const char* HostileStreamName(HostileStream kind) {
  return kStreamNames[static_cast<std::size_t>(kind)];
}

std::uint64_t HostileStats::TotalReplies() const {
  return std::accumulate(replies.begin(), replies.end(), std::uint64_t{0});
}

std::uint64_t HostileStats::TotalStreams() const {
  return std::accumulate(streams.begin(), streams.end(), std::uint64_t{0});
}

std::string HostileStats::Summary() const {
  return Counts("requests", replies, kReplyNames) + ", " + Counts("streams", streams, kStreamNames);
}

} // namespace quillon::sim
