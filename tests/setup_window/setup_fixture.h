#pragma once
// The setup flows on a link linked to the stand-in logger on 127.0.0.1. Flow waits keep their
// lengths but do not sleep: the recording wait notes them, so a test can assert them in order.

#include "link/link_fixture.h"
#include "setup_window/setup_flows.h"

#include <string>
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

// The link fixture, linked, with the setup window in control. Each flow wait is noted.
class SetupFlowTest : public LinkTest {
public:
  void SetUp() override {
    LinkTest::SetUp();
    LinkUp();
    session.mainWindowActive = false; // the setup window has control
    wait.waits.clear();
  }

  // The content of a file the logger stored; empty when it has none by that name.
  std::vector<std::uint8_t> StoredFile(const std::string& name) const {
    const sim::DeviceState state = logger->State();
    const auto found = state.files.find(name);
    return found == state.files.end() ? std::vector<std::uint8_t>{} : found->second;
  }

  // Frames and streams the logger received, in order.
  std::vector<Seen> Wire() const {
    const std::vector<sim::JournalEntry> journal = logger->Journal();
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
