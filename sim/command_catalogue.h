#pragma once
// What the logger knows about each request it may receive: its name and how many bytes it has.
// A frame's length is not on the wire, so the size rules decide where a request ends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillon::sim {

// Bytes of a request, from its first bytes. Most codes have one size; a few have two forms
// (the longer one carries more) and take the longer when its bytes are there.
struct RequestSize {
  std::size_t shortest = 0;
  std::size_t longest = 0;
};

// How many leading bytes the size rule needs: 5, or 6 for codes whose size depends on byte 5.
std::size_t BytesToSize(std::uint8_t command);

// The size rule for a request whose first BytesToSize() bytes are given; nothing for an unknown
// code.
std::optional<RequestSize> SizeOfRequest(std::span<const std::uint8_t> head);

// "Get_Device", ... or "unknown".
const char* CommandName(std::uint8_t command);

} // namespace quillon::sim
