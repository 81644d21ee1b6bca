#pragma once
// What became of one operation on the link. Reply handlers still update the records and texts;
// flows read the outcome to stop at the first failure and to report success only on success.

#include <cstdint>
#include <string>

namespace quillon {

enum class OutcomeKind {
  Accepted,        // the reply answered the command with status 0x06
  Sent,            // a command without reply was written whole
  Refused,         // the reply answered the command with another status
  NoReply,         // nothing came back in time
  BadReply,        // something came back that does not answer the command (magic, code, length)
  NotConnected,    // the connection could not be made
  Busy,            // another transaction (or a held stream) was running: nothing was sent
  Pending,         // another command still waits for its reply: nothing was sent
  HostCheckFailed, // the PC is not on the logger's network: nothing was sent
  WriteFailed,     // the connection broke while the frame was written
  NotBuilt,        // the request could not be built (a field does not fit): nothing was sent
};

struct Outcome {
  OutcomeKind kind = OutcomeKind::NoReply;
  std::uint8_t status = 0; // the reply's status byte for Accepted and Refused

  bool ok() const { return kind == OutcomeKind::Accepted || kind == OutcomeKind::Sent; }
  // Nothing reached the logger.
  bool nothingSent() const;
  // A short English text for message boxes and standard error: "refused (status 0x15)".
  std::string Describe() const;

  static Outcome Of(OutcomeKind kind, std::uint8_t status = 0) { return {kind, status}; }
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

} // namespace quillon
