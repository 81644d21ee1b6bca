#pragma once
// The setup flows on a link linked to the stand-in logger on 127.0.0.1. Flow waits keep their
// lengths but do not sleep: the recording wait notes them, so a test can assert them in order.

#include "link/link_fixture.h"
#include "setup_window/setup_flows.h"

#include <string>
#include <thread>
#include <vector>

namespace quillon::testing {

// What crossed the wire, in order, as the logger saw it.
struct Seen {
  enum class Kind { Frame, Stream };
  Kind kind;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// A fault set aimed at one command (and its first n requests when given).
inline sim::FaultTarget On(std::uint8_t code, std::optional<unsigned> firstN = std::nullopt) {
  sim::FaultTarget target;
  target.command = code;
  target.firstN = firstN;
  return target;
}
template <typename Change> sim::Faults Fault(Change change) {
  sim::Faults faults;
  change(faults);
  return faults;
}

// Polls (without events) until done() holds or two seconds passed: for the logger's threads.
template <typename Done> bool Eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline std::vector<std::uint8_t> Text(std::string_view text) {
  return {text.begin(), text.end()};
}

// The expected 60-byte Send_File header, written out independently of the builder.
inline std::vector<std::uint8_t> FileHeader(std::string_view name, std::uint32_t length,
                                            std::uint32_t sum) {
  std::vector<std::uint8_t> h(60, 0);
  const std::uint8_t start[] = {0x5A, 0x35, 0x77, 0xA5, 0x5F};
  std::copy(std::begin(start), std::end(start), h.begin());
  for (int i = 0; i < 4; ++i) {
    h[5 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    h[9 + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
  }
  h[16] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), h.begin() + 17);
  return h;
}

inline std::uint32_t SumOf(std::string_view text) {
  std::uint32_t sum = 0;
  for (unsigned char c : text)
    sum += c;
  return sum;
}

// The link fixture, linked, with the setup window in control. Each flow wait is noted and
// gives the logger a moment to store what it received (a Modbus file before its command), as
// the real wait would.
class SetupFlowTest : public LinkTest {
public:
  void SetUp() override {
    LinkTest::SetUp();
    wait.sleepAtMost = std::chrono::milliseconds(30);
    LinkUp();
    session.mainWindowActive = false; // the setup window has control
    wait.waits.clear();
  }

  // The content of a file the logger stored; it stores a stream once its connection ended, so
  // this waits a little for it. Empty when it never came.
  std::vector<std::uint8_t> StoredFile(const std::string& name) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
      const sim::DeviceState state = logger->State();
      if (const auto found = state.files.find(name); found != state.files.end())
        return found->second;
      if (std::chrono::steady_clock::now() > end)
        return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Frames and streams the logger received (streams are journalled when their connection
  // ends, so wait for the count expected).
  std::vector<Seen> Wire(std::size_t expected = 0) const {
    if (expected > 0)
      logger->WaitForEntries(expected, std::chrono::milliseconds(2000));
    // In the order the connections were made: a stream is journalled when it ends, which can be
    // after the next header arrived.
    std::vector<sim::JournalEntry> journal = logger->Journal();
    std::stable_sort(journal.begin(), journal.end(),
                     [](const sim::JournalEntry& a, const sim::JournalEntry& b) {
                       return a.connectedAt < b.connectedAt;
                     });
    std::vector<Seen> seen;
    for (const sim::JournalEntry& e : journal) {
      if (e.kind == sim::JournalEntry::Kind::Frame)
        seen.push_back({Seen::Kind::Frame, e.bytes});
      else if (e.kind == sim::JournalEntry::Kind::Stream)
        seen.push_back({Seen::Kind::Stream, e.bytes});
    }
    return seen;
  }

  std::vector<int> Waits() const {
    std::vector<int> ms;
    for (auto w : wait.waits)
      ms.push_back(static_cast<int>(w.count()));
    return ms;
  }

  bool TraceHolds(std::string_view text) const {
    return std::any_of(status.trace.begin(), status.trace.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }

  SetupFlows flows{link};
};

} // namespace quillon::testing
