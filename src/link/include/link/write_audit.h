#pragma once
// What a write to the logger leaves behind: an event with the logger's values before and after
// as it reported them, the outcome, and the operator's reason where one is asked for. The link
// knows no archive: whoever runs it hands it a WriteAudit that stores the events.

#include "core/bytes.h"
#include "core/records.h"
#include "link/outcome.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

class Link;

// One write as it is recorded. before and after are JSON; after always names the outcome.
struct LoggerWriteEvent {
  std::string mac; // "AA:BB:CC:DD:EE:FF", empty when the logger never told it
  std::string action;
  std::optional<std::string> before;
  std::optional<std::string> after;
  std::optional<std::string> reason;
};

class WriteAudit {
public:
  virtual ~WriteAudit() = default;
  // Asked once before an operator's write: the reason to keep with its events, an empty text
  // when none is asked for, or nothing when the write must not be sent (no reason given).
  virtual std::optional<std::string> ReasonFor(std::string_view what) = 0;
  // After the write's last step. Tells the operator itself when the event cannot be stored.
  virtual void Record(const LoggerWriteEvent& event) = 0;
};

// What the link holds for the audit: where events go, and the reason of the write under way.
struct WriteAuditSlot {
  WriteAudit* audit = nullptr;
  int openGates = 0;
  std::optional<std::string> reason;
};

// The operator's consent to one write, asked for when it is the outermost one (a settings write
// that stores several files asks once). Closed: nothing may be sent.
class WriteGate {
public:
  WriteGate(Link& link, std::string_view what);
  ~WriteGate();
  WriteGate(const WriteGate&) = delete;
  WriteGate& operator=(const WriteGate&) = delete;
  bool open() const { return open_; }

private:
  WriteAuditSlot& slot_;
  bool open_ = true;
};

// The message a flow gives when the operator gave no reason: "what: no reason was given...".
std::string NoReasonGiven(std::string_view what = {});

// Records one write with the reason held, when an audit is in use. A write the checks stopped
// before anything went out is no write and is not recorded. `after` is the values as the
// logger now holds them (JSON) and is kept only when the write succeeded.
// `reason` stands in for the held one where the write's answer comes after its gate closed.
void RecordWrite(Link& link, std::string action, std::optional<std::string> before,
                 std::optional<std::string> after, const Outcome& outcome,
                 std::optional<std::string> reason = std::nullopt);
// The same for a step that failed without an Outcome (a stream that broke).
void RecordFailedWrite(Link& link, std::string action, std::optional<std::string> before,
                       const std::string& problem);

// The values as JSON, compact and in a fixed key order.
std::string LogConfigJson(const LogConfig& log);
std::string OutputRulesJson(const OutputRules& rules);
std::string DisplayJson(const DisplayConfig& display);
std::string OffsetsJson(const SensorOffsets& offsets);
std::string OutputBitsJson(std::uint8_t bits);
std::string FirmwareJson(const DeviceIdentity& identity);
// A stored file by its name and the SHA-256 of its bytes; a secret's file by its name alone
// (a short key is found again from its hash).
std::string FileJson(std::string_view name, ByteSpan content, bool secret);

} // namespace quillon
