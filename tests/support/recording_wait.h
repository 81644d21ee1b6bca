#pragma once
// A flow wait for tests: it records each wait it is asked for and only lets pending events run,
// so a flow with waits of any length runs at once and a test can assert the waits it made.

#include "platform/wait.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <vector>

namespace quillon::testing {

class RecordingWait final : public Wait {
public:
  QCoro::Task<> Sleep(std::chrono::milliseconds duration) override {
    waits.push_back(duration);
    QCoreApplication::processEvents();
    if (settle)
      settle(duration);
    co_return;
  }
  std::vector<std::chrono::milliseconds> waits;
  // Runs after each wait is noted: a test waits there for the logger's own threads.
  std::function<void(std::chrono::milliseconds)> settle;
};

} // namespace quillon::testing
