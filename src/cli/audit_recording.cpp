/*
 * Turns the archive- and logger-changing work of quillon-cli into audit-trail entries, each with
 * optional JSON "before" and "after" texts, and stores them through Record under this process's
 * actor. Import, removal and sync receive an archive that is already open. Export and report open
 * it themselves with Store access, after hashing the bytes that were written. A sync can yield up
 * to three entries, always in the order stop, sync, start, and only the stop and the start carry
 * the operator's reason. Record stops at the first entry that fails and returns its message;
 * entries stored before it remain.
 */
#include "audit_recording.h"

#include "archive_commands.h"
#include "json_text.h"

#include "core/sha256.h"
#include "logs/log_files.h"
#include "logs/log_sync.h"
#include "report/report_signing.h"

#include <filesystem>

namespace quillon::cli {

namespace {

using namespace quillon::archive;

std::string RangeJson(const TimeRange& range) {
  // A bound that is not set goes to OptionalText as nullopt; a set bound is written as text on the
  // logger's clock.
  const auto bound = [](const std::optional<LoggerSeconds>& time) {
    return time ? std::optional<std::string>(FormatLoggerTime(*time)) : std::nullopt;
  };
  return JsonFields()
      .OptionalText("from", bound(range.from))
      .OptionalText("to", bound(range.to))
      .Close();
}

// The whole path, so the event still names the file when read elsewhere.
std::string WholePath(const std::string& file) {
  // The error_code overload keeps absolute() from throwing; on failure the name is kept as given.
  // lexically_normal drops "." and ".." parts without touching the file system.
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(file, error);
  return error ? file : whole.lexically_normal().string();
}

std::optional<std::string> Record(Archive& archive, const std::vector<AuditEntry>& entries) {
  // One actor is built per call and shared by every entry of that call.
  const AuditActor actor = ThisProcessActor("quillon-cli", QUILLON_VERSION);
  // Entries are stored in order, and the first failure returns at once, so the entries after it
  // are never tried.
  for (const AuditEntry& entry : entries)
    if (Result<AuditEvent> event = archive.RecordEvent(actor, entry); !event)
      return "the audit trail could not record \"" + entry.action + "\": " + event.error();
  return std::nullopt;
}

AuditEntry Entry(const std::string& mac, std::string action, std::optional<std::string> before,
                 std::optional<std::string> after) {
  // The reason is left empty here; RecordSync fills it in for the stop and start entries only.
  return {mac, std::move(action), std::move(before), std::move(after), std::nullopt};
}

std::string Recording(bool recording) {
  return JsonFields().Bool("recording", recording).Close();
}

// The stop of a recording logger for the sync, when one was asked for.
std::optional<AuditEntry> StopEntry(const std::string& mac, LoggingAfterSync logging) {
  // Untouched means no stop was asked for, so there is no entry. Unknown means the stop got no
  // answer, so only the before state is known and after stays empty.
  if (logging == LoggingAfterSync::Untouched)
    return std::nullopt;
  if (logging == LoggingAfterSync::Unknown)
    return Entry(mac, "data log stop unanswered", Recording(true), std::nullopt);
  return Entry(mac, "data log stopped", Recording(true), Recording(false));
}

// The start after the sync, when one was asked for.
std::optional<AuditEntry> StartEntry(const std::string& mac, const SyncResult& result) {
  // Only Resumed and NotResumed produce a start entry; for NotResumed, the logger's message goes
  // into the after JSON next to recording false.
  if (result.logging == LoggingAfterSync::Resumed)
    return Entry(mac, "data log started", Recording(false), Recording(true));
  if (result.logging == LoggingAfterSync::NotResumed)
    return Entry(
        mac, "data log start failed", Recording(false),
        JsonFields().Bool("recording", false).Text("problem", result.loggingMessage).Close());
  return std::nullopt;
}

} // namespace

std::optional<std::string> RecordImport(Archive& archive, const std::string& mac,
                                        const std::vector<std::string>& files,
                                        const StoreCounts& counts) {
  // The array is built by hand and handed to JsonFields as Raw; two files give
  // ["/a/x.qnb","/b/y.qnb"], and none give "[]".
  std::string names = "[";
  for (const std::string& file : files)
    names += (names.size() > 1 ? "," : "") + JsonString(WholePath(file));
  names += "]";
  const std::string after =
      JsonFields()
          .Raw("files", names)
          .Number("blocks_stored", static_cast<std::int64_t>(counts.blocksStored))
          .Number("blocks_already_archived",
                  static_cast<std::int64_t>(counts.blocksAlreadyArchived))
          .Number("records_inserted", static_cast<std::int64_t>(counts.recordsInserted))
          .Number("records_already_archived",
                  static_cast<std::int64_t>(counts.recordsAlreadyArchived))
          .Number("records_conflicting", static_cast<std::int64_t>(counts.recordsConflicting))
          .Close();
  return Record(archive, {Entry(mac, "archive import", std::nullopt, after)});
}

std::optional<std::string> RecordRemoval(Archive& archive, const BlockRemoval& removal) {
  std::string blocks = "[";
  for (const ArchivedBlock& block : removal.blocks)
    blocks += (blocks.size() > 1 ? "," : "") + JsonFields()
                                                   .Text("sha256", DigestHex(block.sha256))
                                                   .Number("segment", block.segment)
                                                   .Number("block", block.block)
                                                   .Text("stamp", block.stamp)
                                                   .Close();
  blocks += "]";
  // The removed blocks, each named by SHA-256, segment, block and stamp, describe the before
  // state; what happened to their records goes in after.
  const std::string before = JsonFields().Raw("blocks", blocks).Close();
  const std::string after =
      JsonFields()
          .Number("records_removed", static_cast<std::int64_t>(removal.recordsRemoved))
          .Number("records_kept", static_cast<std::int64_t>(removal.recordsKept))
          .Number("records_replaced", static_cast<std::int64_t>(removal.recordsReplaced))
          .Number("conflicts_removed", static_cast<std::int64_t>(removal.conflictsRemoved))
          .Close();
  return Record(archive, {Entry(removal.mac, "archive remove-block", before, after)});
}

std::optional<std::string> RecordExport(const std::optional<std::string>& archiveOption,
                                        const std::string& mac,
                                        const TimeRange& range, bool iso, const std::string& file,
                                        std::string_view bytes) {
  // Hashes exactly the bytes that were handed in as written, reinterpreted as unsigned bytes for
  // Sha256.
  const ByteSpan content(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const std::string after = JsonFields()
                                .Text("file", WholePath(file))
                                .Text("sha256", DigestHex(Sha256(content)))
                                .Number("bytes", static_cast<std::int64_t>(bytes.size()))
                                .Raw("range", RangeJson(range))
                                .Text("form", iso ? "iso" : "plain")
                                .Close();
  // The archive is opened only after the event text is complete, so a failed open returns its
  // error and stores nothing.
  Result<Archive> archive = OpenArchiveOption(archiveOption, Access::Store);
  if (!archive)
    return archive.error();
  return Record(*archive, {Entry(mac, "archive export", std::nullopt, after)});
}

std::string UnrecordedWarning(const std::string& file, const std::string& problem) {
  return "warning: " + file + " was written, but it is not in the audit trail (" + problem + ")";
}

std::optional<std::string> RecordReport(const std::optional<std::string>& archiveOption,
                                        const std::string& mac, const TimeRange& range,
                                        const std::string& file) {
  // A report is far smaller than this; the bound only keeps a wrong path from filling memory.
  const FileRead written = ReadRawLogFile(file, std::size_t{1} << 30);
  // A file that cannot be read back fails before the archive is opened, so no event without a hash
  // is stored.
  if (!written.ok())
    return "the report was written but cannot be read back for the audit trail: " + written.error;
  Result<Archive> archive = OpenArchiveOption(archiveOption, Access::Store);
  if (!archive)
    return archive.error();
  // ReportEventAfter builds the after text from the file name, the bytes read back and the range
  // JSON.
  const std::string after = ReportEventAfter(
      file,
      std::string_view(reinterpret_cast<const char*>(written.bytes.data()), written.bytes.size()),
      RangeJson(range));
  return Record(*archive, {Entry(mac, "report", std::nullopt, after)});
}

std::optional<std::string> RecordSync(Archive& archive, const std::string& mac,
                                      const SyncResult& result,
                                      const std::optional<std::string>& reason) {
  // The sync's failure messages become a JSON array of strings, "[]" when there are none.
  std::string failures = "[";
  for (const std::string& failure : result.failures)
    failures += (failures.size() > 1 ? "," : "") + JsonString(failure);
  failures += "]";
  const SyncSummary& s = result.summary;
  std::vector<AuditEntry> entries;
  // The stop comes before the sync entry and the start after it, matching the order in which they
  // happened to the logger.
  if (std::optional<AuditEntry> stop = StopEntry(mac, result.logging)) {
    stop->reason = reason;
    entries.push_back(std::move(*stop));
  }
  entries.push_back(Entry(
      mac, "log sync", std::nullopt,
      JsonFields()
          .Number("blocks_read", s.blocksRead)
          .Number("blocks_skipped", s.blocksSkipped)
          .Number("records_inserted", static_cast<std::int64_t>(s.recordsInserted))
          .Number("records_already_archived", static_cast<std::int64_t>(s.recordsAlreadyArchived))
          .Number("records_conflicting", static_cast<std::int64_t>(s.recordsConflicting))
          .Raw("failures", failures)
          .Close()));
  if (std::optional<AuditEntry> start = StartEntry(mac, result)) {
    start->reason = reason;
    entries.push_back(std::move(*start));
  }
  // All entries go through one Record call; if the stop entry fails, the sync and start entries
  // are not stored.
  return Record(archive, entries);
}

} // namespace quillon::cli
