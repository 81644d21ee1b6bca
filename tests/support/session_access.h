#pragma once
// Tests arrange a state of the link's session record directly (another command pending, a link
// that is busy, a tick count), where reaching it through the link would take a run of its own.

#include "link/link.h"

namespace quillon::testing {

struct SessionAccess {
  static DeviceSession& Of(Link& link) { return link.session_; }
};

} // namespace quillon::testing
