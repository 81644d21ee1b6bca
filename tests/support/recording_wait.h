#pragma once
// A flow wait for tests: it records each wait it is asked for and only lets pending events run,
// so a flow with waits of any length runs at once and a test can assert the waits it made.

#include "platform/wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <vector>

namespace quillon::testing {

class RecordingWait final : public Wait {
public:
  void Sleep(std::chrono::milliseconds duration) override {
    waits.push_back(duration);
    if (sleep && duration.count() > 0) {
      // For the tests that need the logger's side to settle as the real wait would let it.
      QEventLoop loop;
      QTimer::singleShot(duration, &loop, &QEventLoop::quit);
      loop.exec();
      return;
    }
    QCoreApplication::processEvents();
  }
  std::vector<std::chrono::milliseconds> waits;
  bool sleep = false; // really wait (processing events) instead of only recording
};

} // namespace quillon::testing
