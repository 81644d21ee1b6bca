/*
 * Classifies and words the result of a command send. nothingSent picks out the kinds that stopped
 * before anything went out, and Describe gives each kind its text for the operator.
 */
#include "link/outcome.h"

#include <cstdio>

namespace quillon {

// Every other kind, WriteFailed included, counts as something sent.
bool Outcome::nothingSent() const {
  switch (kind) {
  case OutcomeKind::NotConnected:
  case OutcomeKind::Busy:
  case OutcomeKind::Pending:
  case OutcomeKind::HostCheckFailed:
  case OutcomeKind::NotBuilt:
    return true;
  default:
    return false;
  }
}

std::string Outcome::Describe() const {
  switch (kind) {
  case OutcomeKind::Accepted:
    return "accepted";
  case OutcomeKind::Sent:
    return "sent";
  case OutcomeKind::Refused: {
    char text[40];
    // Example: status 0x05 gives "refused (status 0x05)"; the 40-byte buffer holds the whole text.
    std::snprintf(text, sizeof text, "refused (status 0x%02X)", status);
    return text;
  }
  case OutcomeKind::NoReply:
    return "no reply from the logger";
  case OutcomeKind::BadReply:
    return "the reply did not answer the command";
  case OutcomeKind::NotConnected:
    return "the logger could not be reached";
  case OutcomeKind::Busy:
    return "another transfer was running; nothing was sent";
  case OutcomeKind::Pending:
    return "another command is still waiting for its reply; nothing was sent";
  case OutcomeKind::HostCheckFailed:
    return "the PC is not on the logger's network; nothing was sent";
  case OutcomeKind::WriteFailed:
    return "the connection broke while sending";
  case OutcomeKind::NotBuilt:
    return "the request does not fit its frame; nothing was sent";
  }
  return "unknown";
}

} // namespace quillon
