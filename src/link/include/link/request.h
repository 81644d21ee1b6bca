#pragma once
// One command as a flow hands it to the link, and what came of it.

#include "core/bytes.h"
#include "core/wire.h"
#include "link/outcome.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace quillon {

struct Request {
  // Writes the command into the frame and returns the number of bytes to send (0 when it does
  // not fit). It runs only once the checks passed, so a refused request leaves the frame as it
  // was; the bytes it does not write keep what the frame held.
  using Builder = std::function<std::size_t(Frame&)>;

  Request(std::uint8_t command, Builder builder) : code(command), build(std::move(builder)) {}

  std::uint8_t code;
  Builder build;
  // Goes out without its reply being read, where the command's row reads one (a firmware
  // header, a chip erase).
  bool sendOnly = false;
  // Sent this once: a failure clears the pending code at once, whatever the row says (a probe).
  bool once = false;
  // A refusal clears the pending code too, where the row keeps a refused command pending.
  bool refusalSettles = false;
  // Frame bytes [secretAt, secretAt + secretLength) hold a secret: they are cleared once the
  // command went out, so that no later command carries them.
  std::size_t secretAt = 0;
  std::size_t secretLength = 0;
  // For a command its owner sends again: told the re-send's number just before it goes out.
  std::function<void(int)> beforeResend;
};

struct Reply {
  Outcome outcome;
  // The reply as received (bytes 0..length-1); valid until the next command.
  ByteSpan bytes;
};

} // namespace quillon
