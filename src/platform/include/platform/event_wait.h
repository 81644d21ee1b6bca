#pragma once
// Wait::Sleep on a timer of the event loop.

#include "platform/wait.h"

namespace quillon {

class EventWait final : public Wait {
public:
  QCoro::Task<> Sleep(std::chrono::milliseconds duration) override;
};

} // namespace quillon
