#pragma once
// Fixed waits inside flows; events keep being processed while they run.

#include <chrono>

namespace quillon {

class Wait {
public:
  virtual ~Wait() = default;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

} // namespace quillon
