/*
 * Implements the write audit: ReasonFor asks the operator only when a reason is required, and
 * Record copies a write event into an audit entry, opens the archive afresh and stores the entry
 * under the actor, turning any open or store failure into a warning.
 */
#include "logs/archive_write_audit.h"

#include <utility>

namespace quillon {

ArchiveWriteAudit::ArchiveWriteAudit(archive::AuditActor actor, Opener open, Asker ask,
                                     Warner warn)
    : actor_(std::move(actor)), open_(std::move(open)), ask_(std::move(ask)),
      warn_(std::move(warn)) {}

std::optional<std::string> ArchiveWriteAudit::ReasonFor(std::string_view what) {
  // With no reason required the result is an empty string, which callers can tell apart from
  // nothing, the cancelled case.
  if (!requireReason_)
    return std::string();
  std::optional<std::string> reason = ask_(what);
  // Only spaces are no reason either.
  if (!reason || reason->find_first_not_of(" \t\r\n") == std::string::npos)
    return std::nullopt;
  return reason;
}

void ArchiveWriteAudit::Record(const LoggerWriteEvent& event) {
  archive::AuditEntry entry;
  // An empty MAC leaves loggerMac unset rather than storing empty text.
  if (!event.mac.empty())
    entry.loggerMac = event.mac;
  entry.action = event.action;
  entry.before = event.before;
  entry.after = event.after;
  entry.reason = event.reason;
  archive::Result<archive::Archive> archive = open_();
  if (!archive) {
    warn_(UnrecordedWriteWarning(event, archive.error()));
    return;
  }
  if (archive::Result<archive::AuditEvent> stored = archive->RecordEvent(actor_, entry); !stored)
    warn_(UnrecordedWriteWarning(event, stored.error()));
}

std::string UnrecordedWriteWarning(const LoggerWriteEvent& event, const std::string& problem) {
  return "The logger was changed (" + event.action +
         "), but the change is not recorded in the audit trail: " + problem + ".";
}

} // namespace quillon
