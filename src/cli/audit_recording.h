#pragma once
// What quillon-cli's commands that write to the archive or to a logger leave in the audit trail:
// one event per import, export, report and sync, and one per start or stop of a logger's data
// log. Each returns nothing when the events were recorded, else why not, for the command to
// report as a failure (the work itself was done and stays).

#include "archive/archive.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon {
struct SyncResult;
}

namespace quillon::cli {

std::optional<std::string> RecordImport(archive::Archive& archive, const std::string& mac,
                                        const std::vector<std::string>& files,
                                        const archive::StoreCounts& counts);

// The stored block taken out again, with what became of its records.
std::optional<std::string> RecordRemoval(archive::Archive& archive,
                                         const archive::BlockRemoval& removal);

// The written file's bytes name it by their SHA-256. Opens the archive to store the event, since
// the export read it read-only.
std::optional<std::string> RecordExport(const std::optional<std::string>& archiveOption,
                                        const std::string& mac,
                                        const archive::TimeRange& range, bool iso,
                                        const std::string& file, std::string_view bytes);

// Opens the archive the report was made from; the report's file is read back for its SHA-256.
std::optional<std::string> RecordReport(const std::optional<std::string>& archiveOption,
                                        const std::string& mac, const archive::TimeRange& range,
                                        const std::string& file);

// The sync of one logger and what was done to its data log.
// The operator's reason goes with the stop and the start.
std::optional<std::string> RecordSync(archive::Archive& archive, const std::string& mac,
                                      const SyncResult& result,
                                      const std::optional<std::string>& reason = std::nullopt);

// What a reader who wrote a file from the archive is told when the event could not be stored
// (an archive this user may read but not write): the file stands, and it is not in the trail.
std::string UnrecordedWarning(const std::string& file, const std::string& problem);

} // namespace quillon::cli
