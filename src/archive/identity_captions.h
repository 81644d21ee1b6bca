#pragma once
// Versions before 5 stored a logger's model and firmware as the words the main window showed
// ("QN-22S-THL", "FW: V01.08"). Version 5 stores the values; this reads the words back.

#include "archive/archive.h"
#include "archive/audit_trail.h"

#include <optional>
#include <string_view>

namespace quillon::archive {

class Backend;

// "QN-20S-TH" or "QN-22S-THL", with or without " Device"; nothing for any other text.
std::optional<LoggerModel> ModelFromCaption(std::string_view caption);
// "FW: V01.08" (two hexadecimal digits each); nothing for any other text.
std::optional<FirmwareVersion> FirmwareFromCaption(std::string_view caption);

// Inside the migration's transaction, once the typed columns exist: each logger's captions that
// can be read become values and are cleared; one that cannot stays as it is. Each logger changed
// so is recorded in the audit trail by actor, in the same transaction.
Result<Done> TypeIdentityCaptions(Backend& backend, const AuditActor& actor);

} // namespace quillon::archive
