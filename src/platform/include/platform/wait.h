#pragma once
// Fixed waits inside flows, awaited: the event loop goes on with ticks and clicks meanwhile.

#include <QCoro/QCoroTask>

#include <chrono>

namespace quillon {

class Wait {
public:
  virtual ~Wait() = default;
  virtual QCoro::Task<> Sleep(std::chrono::milliseconds duration) = 0;
};

} // namespace quillon
