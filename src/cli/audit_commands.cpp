/*
 * Opens the archive read-only and runs one of two audit commands. List fetches the events filtered
 * by logger and time, then prints them as indented text or as a JSON array. Verify walks the hash
 * chain and the stored blocks, then prints a one-line summary. Every failure, including a failed
 * write to standard output, goes to err through TellFailure, whose return value becomes the exit
 * status. The text form passes each user-typed field through Printable before it reaches a
 * terminal.
 */
#include "audit_commands.h"

#include "archive_commands.h"
#include "cli_commands.h"
#include "json_text.h"

#include "archive/archive.h"
#include "cli/audit_arguments.h"

#include <ostream>

namespace quillon::cli {

namespace {

using namespace quillon::archive;

// What others typed may hold control characters; on a terminal they could rewrite the screen.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL become \x and two lowercase hex digits, so ESC (0x1B) prints as
    // \x1b; bytes 0x80 and up pass through unchanged, so UTF-8 text stays whole.
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

// "#3 2026-12-17T07:42:08.123Z ana@lab-pc (quillon-cli 1.2.0) 00:1A:2B:3C:4D:5E: archive import"
// and an indented line for each of before, after and reason that is there.
std::string EventLines(const AuditEvent& e) {
  std::string text = "#" + std::to_string(e.sequence) + " " +
                     FormatUtcMilliseconds(e.atUtcMilliseconds) + " " + Printable(e.actor.user) +
                     "@" + Printable(e.actor.host) + " (" + Printable(e.actor.program) + " " +
                     Printable(e.actor.version) + ") " +
                     (e.entry.loggerMac ? *e.entry.loggerMac : std::string("no logger")) + ": " +
                     Printable(e.entry.action) + '\n';
  // Appends an indented line only when the optional holds a value, so a missing before, after or
  // reason leaves no line at all.
  const auto detail = [&](const char* name, const std::optional<std::string>& value) {
    if (value)
      text += std::string("    ") + name + ": " + Printable(*value) + '\n';
  };
  detail("before", e.entry.before);
  detail("after", e.entry.after);
  detail("reason", e.entry.reason);
  return text;
}

// Unlike EventLines, the fields are not passed through Printable, and both chain hashes are
// included.
std::string EventJson(const AuditEvent& e) {
  return JsonFields()
      .Number("sequence", e.sequence)
      .Text("time", FormatUtcMilliseconds(e.atUtcMilliseconds))
      .Text("user", e.actor.user)
      .Text("host", e.actor.host)
      .Text("program", e.actor.program)
      .Text("version", e.actor.version)
      .OptionalText("logger", e.entry.loggerMac)
      .Text("action", e.entry.action)
      .OptionalText("before", e.entry.before)
      .OptionalText("after", e.entry.after)
      .OptionalText("reason", e.entry.reason)
      .Text("previous_hash", DigestHex(e.previousHash))
      .Text("hash", DigestHex(e.hash))
      .Close();
}

int List(Archive& archive, const Arguments& a, std::ostream& out, std::ostream& err) {
  Result<std::vector<AuditEvent>> events =
      archive.AuditEvents({a.logger, AuditFromMilliseconds(a), AuditToMilliseconds(a)});
  if (!events)
    return TellFailure(err, events.error());
  std::string text;
  if (a.stats.json) {
    text = "[";
    for (const AuditEvent& event : *events)
      text += (text.size() > 1 ? ",\n " : "") + EventJson(event);
    text += "]\n";
  } else if (events->empty()) {
    // Tells a filter that matched nothing apart from an empty trail.
    text = a.logger || a.from || a.to ? "No audit events match.\n"
                                      : "The audit trail holds no events.\n";
  } else {
    for (const AuditEvent& event : *events)
      text += EventLines(event);
  }
  // Flushing before the check makes a write error on a buffered stream show up here rather than go
  // unreported.
  if (!(out << text << std::flush))
    return TellFailure(err, "could not write to standard output");
  return kExitOk;
}

int Verify(Archive& archive, std::ostream& out, std::ostream& err) {
  Result<AuditCheck> check = archive.VerifyAudit();
  if (!check)
    return TellFailure(err, check.error());
  // A Result error means the check could not run at all; a check that ran but found a break
  // reports its own problem text.
  if (!check->intact)
    return TellFailure(err, "audit verify: " + check->problem);
  if (!(out << "The audit trail is intact: " << check->events << " events, chain head "
            << DigestHex(check->head) << "; " << check->blocks
            << " stored blocks match their SHA-256.\n"
            << std::flush))
    return TellFailure(err, "could not write to standard output");
  return kExitOk;
}

} // namespace

int RunAuditCommand(const Arguments& a, std::ostream& out, std::ostream& err) {
  Result<Archive> archive = OpenArchiveOption(a.archive, Access::Read);
  if (!archive)
    return TellFailure(err, archive.error());
  // Any command other than AuditVerify takes the list path.
  return a.command == Command::AuditVerify ? Verify(*archive, out, err)
                                           : List(*archive, a, out, err);
}

} // namespace quillon::cli
