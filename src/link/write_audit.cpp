/*
 * Turns each change written to the logger into an audit event. The JSON helpers render the values
 * before and after a change; RecordWrite and RecordFailedWrite wrap the outcome into a result
 * object; Store adds the device MAC and a reason, then hands the event to the audit held in the
 * link's WriteAuditSlot. WriteGate scopes that reason: only the outermost gate asks the audit for
 * one and keeps it in the slot, nested gates only count, and the count reaching zero clears it.
 * Store uses the slot's reason when an event brings none. When the slot has no audit, nothing is
 * stored.
 */
#include "link/write_audit.h"

#include "archive/archive.h"
#include "archive/json_fields.h"
#include "core/sha256.h"
#include "core/text.h"
#include "link/link.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace quillon {

namespace {

using archive::JsonFields;

// A BCD field as the logger holds it: 0x260317 is "260317".
std::string BcdText(std::uint32_t value) {
  char text[16];
  // Only the low 24 bits are printed, each nibble as one digit, so six BCD digits come out as
  // decimal text; any higher byte is dropped.
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value & 0xFFFFFFU));
  return text;
}

// A limit as JSON number text, the shortest that reads back the same, whatever the locale.
std::string LimitJson(float value) {
  char text[32];
  // With no format argument, to_chars writes the shortest text that parses back to the same float,
  // and it ignores the C locale's decimal separator.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::string MacOfRecords(const DeviceRecords& records) {
  // A MAC of all zero bytes counts as not yet known and gives empty text rather than formatted
  // zeros.
  const bool told = std::ranges::any_of(records.identity.mac, [](std::uint8_t b) { return b; });
  return told ? FormatMac(records.identity.mac) : std::string();
}

const char* OutcomeWord(const Outcome& outcome) {
  switch (outcome.kind) {
  case OutcomeKind::Accepted:
    return "accepted";
  case OutcomeKind::Sent:
    return "sent";
  case OutcomeKind::Refused:
    return "refused";
  default:
    // Every kind other than the three named is reported as "failed".
    return "failed";
  }
}

void Store(Link& link, LoggerWriteEvent event) {
  WriteAuditSlot& slot = link.AuditSlot();
  if (!slot.audit)
    return;
  // The MAC comes from the link's records at the moment of storing and replaces whatever the
  // caller put there.
  event.mac = MacOfRecords(link.Records());
  // A reason the caller passes wins; otherwise the open gate's reason is used. An empty reason
  // from either source is stored as no reason.
  if (!event.reason && slot.reason)
    event.reason = slot.reason;
  if (event.reason && event.reason->empty())
    event.reason.reset();
  slot.audit->Record(event);
}

} // namespace

WriteGate::WriteGate(Link& link, std::string_view what) : slot_(link.AuditSlot()) {
  // The count rises even when the audit is missing, so the destructor's decrement stays balanced.
  // Only the first gate, seeing zero before the increment, asks ReasonFor.
  if (slot_.openGates++ > 0 || !slot_.audit)
    return;
  slot_.reason = slot_.audit->ReasonFor(what);
  open_ = slot_.reason.has_value();
}

WriteGate::~WriteGate() {
  // Nested gates share the outer gate's reason, which is cleared only when the last gate closes.
  if (--slot_.openGates == 0)
    slot_.reason.reset();
}

void RecordWrite(Link& link, std::string action, std::optional<std::string> before,
                 std::optional<std::string> after, const Outcome& outcome,
                 std::optional<std::string> reason) {
  // An outcome that put nothing on the wire leaves no audit trace.
  if (outcome.nothingSent())
    return;
  JsonFields result;
  result.Text("outcome", OutcomeWord(outcome));
  // A success records the after values raw, so after must already be JSON text such as the helpers
  // below produce. A failure records Describe() and drops after.
  if (outcome.ok()) {
    if (after)
      result.Raw("values", *after);
  } else {
    result.Text("problem", outcome.Describe());
  }
  Store(link, {{}, std::move(action), std::move(before), result.Close(), std::move(reason)});
}

void RecordFailedWrite(Link& link, std::string action, std::optional<std::string> before,
                       const std::string& problem) {
  // No explicit reason is passed, so Store falls back to the open gate's reason, if any.
  Store(link, {{},
               std::move(action),
               std::move(before),
               JsonFields().Text("outcome", "failed").Text("problem", problem).Close(),
               std::nullopt});
}

// For example, "Set log" gives "Set log: no reason was given…"; an empty what gives the sentence
// alone.
std::string NoReasonGiven(std::string_view what) {
  std::string text(what);
  if (!text.empty())
    text += ": ";
  text += "no reason was given for the change, so nothing was sent to the logger.";
  return text;
}

std::string LogConfigJson(const LogConfig& log) {
  // The flags are true only when they equal exactly 1; any other value reads as false or as the
  // second word.
  return JsonFields()
      .Bool("enabled", log.enabled == 1)
      .Bool("recording", log.running == 1)
      .Text("mode", log.recordMode == 1 ? "schedule" : "free run")
      .Text("when_full", log.fullAction == 1 ? "overwrite" : "stop")
      .Text("start_date", BcdText(log.startDate))
      .Text("start_time", BcdText(log.startTime))
      .Text("end_date", BcdText(log.endDate))
      .Text("end_time", BcdText(log.endTime))
      .Number("interval_seconds", log.intervalSeconds)
      .Close();
}

std::string OutputRulesJson(const OutputRules& rules) {
  std::string list = "[";
  // list.size() > 1 tells whether anything follows "[" yet, so commas go only between items. No
  // rules gives {"rules":[]}.
  for (const OutputRule& rule : rules)
    list += (list.size() > 1 ? "," : "") + JsonFields()
                                                .Number("source", rule.source)
                                                .Text("mode", rule.mode != 0 ? "momentary" : "latch")
                                                .Raw("lower", LimitJson(rule.lower))
                                                .Raw("upper", LimitJson(rule.upper))
                                                .Close();
  return JsonFields().Raw("rules", list + "]").Close();
}

std::string DisplayJson(const DisplayConfig& display) {
  return JsonFields()
      .Number("page_flags", display.pageFlags)
      .Number("slide_seconds", display.slideSeconds)
      .Close();
}

std::string OffsetsJson(const SensorOffsets& offsets) {
  std::string list = "[";
  for (const std::int16_t offset : offsets)
    list += (list.size() > 1 ? "," : "") + std::to_string(offset);
  return JsonFields().Raw("offsets", list + "]").Close();
}

std::string OutputBitsJson(std::uint8_t bits) {
  std::string list = "[";
  // Only bits 0 and 1 are read, bit 0 first: bits 0b10 give [false,true].
  for (int output = 0; output < 2; ++output)
    list += std::string(output ? "," : "") + (((bits >> output) & 1) ? "true" : "false");
  return JsonFields().Raw("outputs_on", list + "]").Close();
}

std::string FirmwareJson(const DeviceIdentity& identity) {
  return JsonFields()
      .Text("firmware", FirmwareVersionText(identity.firmwareMajor, identity.firmwareMinor))
      .Close();
}

std::string FileJson(std::string_view name, ByteSpan content, bool secret) {
  JsonFields fields;
  fields.Text("file", name);
  // Secret content gets no digest, so the audit keeps only its name and size.
  if (!secret)
    fields.Text("sha256", archive::DigestHex(Sha256(content)));
  return fields.Number("bytes", static_cast<std::int64_t>(content.size())).Close();
}

} // namespace quillon
