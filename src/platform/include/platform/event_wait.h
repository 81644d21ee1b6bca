#pragma once
// Wait::Sleep on a timer of the event loop.

#include "platform/wait.h"

namespace quillon {

class EventWait final : public Wait {
public:
  QCoro::Task<> Sleep(std::chrono::milliseconds duration) override;
};

// Goes on from the event loop's next turn. An awaited step resumes inside the signal that ended
// it (a socket's, a timer's); a flow that then starts its next transaction on the same socket
// waits for this first, so that the socket has finished with the last one, as it had when each
// step was waited for on its own. Not a wait the logger sees: no time passes.
QCoro::Task<> NextEventLoopTurn();

} // namespace quillon
