#pragma once
// Shared fixture and helpers of the stand-in logger tests.

#include "sim/stand_in_logger.h"
#include "sim_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace quillon::sim::testing {

// "5A 35 77 A5": failures show the bytes as they are written in the tests.
inline std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", b);
    text += digits;
  }
  if (!text.empty()) {
    text.pop_back();
  }
  return text;
}

// The bytes of `reply` from `offset`, as many as `expected` has, in hex.
inline std::string At(const Bytes& reply, std::size_t offset, std::size_t count) {
  if (reply.size() < offset + count) {
    return "reply too short (" + std::to_string(reply.size()) + " bytes)";
  }
  return Hex(std::span(reply).subspan(offset, count));
}

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = 2000ms) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Faults with one knob turned.
template <typename Set> Faults WithFault(Set set) {
  Faults faults;
  set(faults);
  return faults;
}

inline Options FastOptions(int model = 10) {
  Options options;
  options.model = model;
  options.frameWait = 150ms;
  options.idleWait = 1000ms;
  options.streamWait = 2000ms;
  return options;
}

// A started logger with readings and clock held still.
class LoggerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(logger_.Start()) << logger_.Error();
    logger_.Update([](DeviceState& s) {
      s.freezeReadings = true;
      s.freezeClock = true;
      s.rssiRaw = 0xFFC4;
    });
  }

  std::uint16_t Port() const { return logger_.Port(); }
  Bytes Ask(const Bytes& frame) { return Exchange(Port(), frame).bytes; }

  StandInLogger logger_{FastOptions()};
};

} // namespace quillon::sim::testing
