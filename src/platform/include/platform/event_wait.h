#pragma once
// Wait::Sleep as a local event loop, so timers and clicks are handled while a flow waits.

#include "platform/wait.h"

namespace quillon {

class EventWait final : public Wait {
public:
  void Sleep(std::chrono::milliseconds duration) override;
};

} // namespace quillon
