#pragma once
// Writes to a logger recorded in the archive's audit trail. The archive is opened for each event
// (writes are rare, and one that went away meanwhile is then told, not hidden); an event that
// cannot be stored is told to the operator at once: the change was made, but is not recorded.

#include "archive/archive.h"
#include "link/write_audit.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

class ArchiveWriteAudit final : public WriteAudit {
public:
  using Opener = std::function<archive::Result<archive::Archive>()>;
  // Asks the operator for a reason; nothing when cancelled.
  using Asker = std::function<std::optional<std::string>(std::string_view what)>;
  using Warner = std::function<void(const std::string& warning)>;

  ArchiveWriteAudit(archive::AuditActor actor, Opener open, Asker ask, Warner warn);

  void RequireReason(bool on) { requireReason_ = on; }
  bool ReasonRequired() const { return requireReason_; }

  std::optional<std::string> ReasonFor(std::string_view what) override;
  void Record(const LoggerWriteEvent& event) override;

private:
  archive::AuditActor actor_;
  Opener open_;
  Asker ask_;
  Warner warn_;
  bool requireReason_ = false;
};

// The text shown when an event could not be stored.
std::string UnrecordedWriteWarning(const LoggerWriteEvent& event, const std::string& problem);

} // namespace quillon
