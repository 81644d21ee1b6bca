#pragma once
// The log archive: one permanent record per logger that outlives the logger's memory. It keeps
// every downloaded block's raw bytes and the records decoded from them, keyed by (logger MAC,
// record date-time); storing is idempotent and one transaction, so a download only adds what is
// new and a failure leaves the archive as it was. The same schema runs on a SQLite file (the
// default) and on PostgreSQL (a site archive). An Archive is used from one thread at a time;
// several processes may share one archive (stores of one logger are serialised).

#include "archive/alarms.h"
#include "archive/audit_trail.h"
#include "archive/location.h"
#include "archive/result.h"

#include "core/bytes.h"
#include "core/gaps.h"
#include "core/record_series.h"
#include "core/sha256.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::archive {

// The schema this program writes; older archives are migrated forward when opened to store.
inline constexpr int kSchemaVersion = 8;

using quillon::Sha256Digest;

// "AA:BB:CC:DD:EE:FF" (upper case, colons) from any common spelling of a MAC ("aa-bb-cc-dd-ee-ff",
// "aabb.ccdd.eeff", "aabbccddeeff"); nothing when it is not six bytes.
std::optional<std::string> NormalizeMac(std::string_view text);

// The model as the logger reports it: its model code (0xD1 for this family) and device type
// (1 or 10 on the loggers the utility knows).
struct LoggerModel {
  std::uint8_t code = 0;
  std::uint8_t deviceType = 0;
  friend bool operator==(const LoggerModel&, const LoggerModel&) = default;
};

// The firmware version as the logger reports it (1 and 8 for the version written 01.08).
struct FirmwareVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  friend bool operator==(const FirmwareVersion&, const FirmwareVersion&) = default;
};

// What is known of a logger when a store happens. Absent fields keep what the archive holds.
struct LoggerIdentity {
  std::string mac;                              // any spelling NormalizeMac accepts
  std::optional<LoggerModel> model;
  std::optional<FirmwareVersion> firmware;
  std::optional<std::string> location;          // the logger's location text, as last seen
  std::optional<std::uint32_t> intervalSeconds; // logging interval, when known
};

// One block as downloaded (or imported from a .qnb file).
struct DownloadedBlock {
  int segment = 0; // 0..7; -1 when unknown (imported file)
  int block = 0;   // 0..15; -1 when unknown
  // The block's start stamp as the record table shows it: "2024/03/09-14:05:00".
  std::string stamp;
  std::vector<std::uint8_t> bytes; // exactly 65,536 bytes
  // True when the block was full when downloaded (not the block being written), so a later sync
  // need not read it again while its stamp is unchanged.
  bool complete = false;
  std::int64_t downloadedAtUtc = 0;  // Unix seconds
  std::int32_t utcOffsetSeconds = 0; // the PC's offset from UTC at the download (east positive)
  // The logger's clock minus the PC's at the download (positive: the logger is ahead); unknown
  // when the logger's clock was not read (an imported file).
  std::optional<std::int64_t> clockOffsetSeconds;
  // The model the records come from, as the raw file's byte 255: 10 has the light sensor, any
  // other value not (a download gives 1 or 10; an imported file keeps its own byte).
  std::uint8_t deviceType = 1;
};

// What one store did. Blocks: a block is already archived when the same bytes are archived for
// the same logger, segment, block and stamp. Records: inserted (new key), already archived (the
// key holds the same 12 bytes, or this conflict is already recorded) or conflicting (the key
// holds other bytes: recorded beside the original, nothing overwritten). Records whose date or
// time fields cannot be a time (month 13) have no key: they stay in the raw block only.
struct StoreCounts {
  std::size_t blocksStored = 0;
  std::size_t blocksAlreadyArchived = 0;
  std::size_t recordsInserted = 0;
  std::size_t recordsAlreadyArchived = 0;
  std::size_t recordsConflicting = 0;
  std::size_t recordsWithoutTime = 0;
};

// A stored version of a block, for planning a sync.
struct ArchivedBlock {
  std::int64_t id = 0; // the archive's own number of the stored block
  int segment = 0;
  int block = 0;
  std::string stamp;
  bool complete = false;
  Sha256Digest sha256{}; // of the block's .qnb file (BlockFileSha256)
  std::int64_t downloadedAtUtc = 0;
  std::uint8_t deviceType = 1;
  std::optional<std::string> zoneName;            // none for blocks of older versions
  std::optional<std::int64_t> clockOffsetSeconds; // logger minus PC at the download
};

struct LoggerSummary {
  std::string mac;
  std::optional<LoggerModel> model;
  std::optional<FirmwareVersion> firmware;
  // What an older version stored as text in place of the model or firmware and that could not
  // be read as a value ("Unknow"): kept as it was until the logger is synced again; empty when
  // there is none.
  std::string modelCaption;
  std::string firmwareCaption;
  std::string location;
  std::optional<std::uint32_t> intervalSeconds;
  std::uint8_t deviceType = 1; // of the latest stored block
  std::optional<LoggerSeconds> firstRecord;
  std::optional<LoggerSeconds> lastRecord;
  std::size_t recordCount = 0;
  std::size_t conflictCount = 0;
  // The logger's clock minus the PC's at the latest download that measured it.
  std::optional<std::int64_t> clockOffsetSeconds;
  // When a block of it was last downloaded (Unix seconds): its last sync; none without blocks.
  std::optional<std::int64_t> lastDownloadUtc;
};

// Inclusive bounds on the logger's clock; an absent bound is open.
struct TimeRange {
  std::optional<LoggerSeconds> from = std::nullopt;
  std::optional<LoggerSeconds> to = std::nullopt;
};

// A block that records of a range came from.
struct SourceBlock {
  int segment = 0;
  int block = 0;
  std::string stamp;
  Sha256Digest sha256{}; // of the block's .qnb file (BlockFileSha256)
  std::int64_t downloadedAtUtc = 0;
  std::optional<std::string> zoneName;            // none for blocks of older versions
  std::optional<std::int64_t> clockOffsetSeconds; // logger minus PC at the download
};

// Records of a range with the raw bytes they were decoded from, in time order.
struct RawRecords {
  std::vector<LoggerSeconds> time;
  std::vector<std::array<std::uint8_t, 12>> bytes;
  // The PC's UTC offset at the download of each record's block.
  std::vector<std::int32_t> utcOffsetSeconds;
  // Each record's instant (Unix seconds): the records are in the order of these.
  std::vector<std::int64_t> utc;
  // How many instants were not stored (blocks of older versions) and were taken from the PC's
  // zone rules when read.
  std::size_t utcGuessed = 0;
  // The zones the records' blocks were downloaded in, for saying which zone the times are of;
  // filled where the blocks are looked up (ExportCsv).
  std::vector<std::string> zones;
  // The device type of each record's block: a record is decoded as the model that wrote it.
  std::vector<std::uint8_t> deviceTypes;
  // For the CSV header: 10 when any record has the light sensor (the others leave Lux empty).
  std::uint8_t deviceType = 1;

  std::size_t size() const { return time.size(); }
};

enum class CsvForm {
  Plain, // the utility's CSV layout: Date,Time,... exactly as a downloaded block's CSV
  Iso,   // one ISO 8601 date-time column with the stored UTC offset instead of Date and Time
};

// What one removal of a stored block did. A record the removed block held is kept when another
// stored block holds it too (it then names that block); a value kept beside it as a conflict
// takes its place when no other block holds the original.
struct BlockRemoval {
  std::string mac;
  std::vector<ArchivedBlock> blocks; // the stored versions removed (the same bytes each)
  std::size_t recordsRemoved = 0;
  std::size_t recordsKept = 0;      // held by another block as well
  std::size_t recordsReplaced = 0;  // a conflicting value of another block took their place
  std::size_t conflictsRemoved = 0; // values kept beside an original that no other block holds
};

class Backend; // the engine behind an Archive (private)

class Archive {
public:
  // Opens the archive at location (see location.h). Fails with a clear message, changing
  // nothing, when the file or database holds something that is not a quillon archive (tables of
  // its own, no version table), the server cannot be reached, or the schema is newer than this
  // program; to read, also when there is no archive there yet or its schema is older.
  static Result<Archive> Open(const std::string& location, Access access = Access::Store);

  Archive(Archive&&) noexcept;
  Archive& operator=(Archive&&) noexcept;
  ~Archive();

  Engine engine() const;
  // The location as opened; it may hold a password, so show LocationForMessages(location()).
  const std::string& location() const;

  // Stores blocks of one logger in ONE transaction: the logger's identity is updated, new blocks
  // and their records are added, the same block twice adds nothing, and a key with other values
  // goes to the conflicts beside the original. On failure nothing of the call is kept. Blocks
  // of other than 65,536 bytes are refused before anything is written.
  Result<StoreCounts> Store(const LoggerIdentity& logger, std::span<const DownloadedBlock> blocks);

  // Every stored block version of a logger, by segment, block, download time (none for an unknown
  // logger). Imported blocks have segment and block -1.
  Result<std::vector<ArchivedBlock>> Blocks(std::string_view mac);

  // Every logger with its record span and count, by MAC.
  Result<std::vector<LoggerSummary>> Loggers();
  // One logger; a failure when it is not archived.
  Result<LoggerSummary> Logger(std::string_view mac);

  // The records of a range in time order, decoded to columns, each as its own block's model:
  // hasIlluminance when some record has the light sensor, and the illuminance of a record
  // without it is not a number. An empty range takes the logger's latest model. An unknown
  // logger gives a failure.
  Result<RecordSeries> Records(std::string_view mac, const TimeRange& range);
  // The same records with their raw bytes, their blocks' device types and stored UTC offsets.
  Result<RawRecords> Raw(std::string_view mac, const TimeRange& range);

  // Gaps in a range longer than three logging intervals (the logger's last interval when known,
  // or the spacing of the records around, whichever is larger).
  Result<std::vector<Gap>> Gaps(std::string_view mac, const TimeRange& range);

  // The distinct blocks the records of a range came from, by segment, block, download time.
  Result<std::vector<SourceBlock>> SourceBlocks(std::string_view mac, const TimeRange& range);

  // The CSV text of a range (header and rows, CR LF), ready for an atomic file writer.
  Result<std::string> ExportCsv(std::string_view mac, const TimeRange& range, CsvForm form);

  // ---- what a sync keeps besides the log ----
  // A stop of the logger's logging that a sync made and has not undone yet: when it was made
  // (Unix seconds), or nothing. Noted and forgotten at once, each in a transaction of its own.
  Result<std::optional<std::int64_t>> SyncStop(std::string_view mac);
  Result<Done> NoteSyncStop(std::string_view mac, std::int64_t stoppedUtc);
  Result<Done> ForgetSyncStop(std::string_view mac);

  // The lock of one logger's sync among every program on this archive. On PostgreSQL an advisory
  // lock of this connection, held until UnlockLoggerSync or the connection ends; SQLite has no
  // such lock (the lock file beside it does that work), so it is always taken there. False when
  // another connection holds it.
  Result<bool> TryLockLoggerSync(std::string_view mac);
  void UnlockLoggerSync(std::string_view mac);
  // Removes the stored block of a logger whose .qnb file has this SHA-256 (every stored version
  // with those bytes), in ONE transaction, with the records that came only from it. A failure
  // when the logger holds no such block; on failure nothing is changed.
  Result<BlockRemoval> RemoveBlock(std::string_view mac, const Sha256Digest& sha256);

  // Appends one event to the audit trail, stamped now, in a transaction of its own that holds
  // the trail's write lock, so events of several processes form one chain.
  Result<AuditEvent> RecordEvent(const AuditActor& actor, const AuditEntry& entry);
  // The events that pass the filter, in the order they were recorded.
  Result<std::vector<AuditEvent>> AuditEvents(const AuditFilter& filter);
  // The last event's sequence and hash, without reading the trail; nothing when it is empty.
  Result<std::optional<AuditHead>> LastAuditEvent();
  // Walks the whole chain and every stored block; a failure only when the archive cannot be read.
  Result<AuditCheck> VerifyAudit();

  // ---- alarms (alarms.h) ----
  // Keeps a raised alarm (its id is ignored) and gives its number.
  Result<std::int64_t> RaiseAlarm(const StoredAlarm& alarm);
  // Changes a kept alarm's start (only to an earlier one), extreme or end; a failure when there
  // is no such alarm.
  Result<Done> UpdateAlarm(std::int64_t id, const AlarmProgress& progress);
  // The kept alarms of one logger and rule text whose time overlaps [startedUtc, endedUtc] (an
  // absent end, or a kept alarm without one, lasts for ever), by start: how an excursion found
  // in the stored records is matched with the alarm live readings raised for it.
  Result<std::vector<StoredAlarm>> OverlappingAlarms(std::string_view mac, std::string_view rule,
                                                     std::int64_t startedUtc,
                                                     std::optional<std::int64_t> endedUtc);
  // The alarms that pass the filter, by start.
  Result<std::vector<StoredAlarm>> Alarms(const AlarmFilter& filter);
  // One alarm; a failure naming the number when there is none.
  Result<StoredAlarm> Alarm(std::int64_t id);
  // Acknowledges an alarm as actor (the OS user) with a comment, and records it in the audit
  // trail with the comment as its reason, in ONE transaction. Refused, changing nothing, without
  // a comment (empty or blanks), for an unknown alarm, and for one acknowledged already (an
  // acknowledgement is never replaced). Gives the alarm as acknowledged.
  Result<StoredAlarm> AcknowledgeAlarm(std::int64_t id, const AuditActor& actor,
                                       std::string_view comment);
  // Records the rules that now watch a logger (or, without a MAC, the rules for every logger) as
  // an audit event, the rule lines before and after, when they differ from the last recorded;
  // true when an event was recorded. The monitor calls it at start-up for each logger.
  Result<bool> NoteAlarmRules(const AuditActor& actor, std::optional<std::string_view> mac,
                              const std::string& rulesText);

private:
  explicit Archive(std::unique_ptr<Backend> backend);
  std::unique_ptr<Backend> backend_;
};

// ---- pure helpers (no database) -----------------------------------------------------------

// The CSV text of raw records in the given form.
std::string FormatCsv(const RawRecords& records, CsvForm form);

// A .qnb file's bytes as a block to store: segment and block -1, the stamp of its first record,
// complete when no record of it is erased, the device type its byte 255. fileTimeUtc and
// utcOffsetSeconds stand for the download (the file's modification time and the PC's offset
// then). Fails, saying why, unless the file is a raw block as this program saves one: exactly
// 65,536 bytes, the marker 1 in byte 254, at least one record, and every written record a real
// date and time.
Result<DownloadedBlock> BlockFromRawFile(ByteSpan fileBytes, std::int64_t fileTimeUtc,
                                         std::int32_t utcOffsetSeconds);

// The one hash of a block shown anywhere: the SHA-256 of its .qnb file as this program saves it
// (the block with byte 254 = 1 and byte 255 = its device type), so `sha256sum block.qnb` matches.
Sha256Digest BlockFileSha256(ByteSpan block, std::uint8_t deviceType);

// "removed block segment 2 block 05 2024/03/09-14:05:00 <sha256> of 00:1A:..: 120 records
// removed, ..." one line per removal, for the operator and for any record of changes.
std::string RemovalText(const BlockRemoval& removal);

// A stored text (a location, a model) made safe to print on one line: control characters, bytes
// that are not UTF-8, backslash and double quote are written as escapes (\n, \x1b, \\, \"),
// so that no stored text can start a line or steer a terminal.
std::string EscapedText(std::string_view text);

// A logger's model and firmware in words for a list or a report: "QN-22S-THL" ("model code D1
// type 5" for a logger of no known model) and "01.08"; a caption an older version left in their
// place as it was; empty when nothing is known.
std::string ModelWords(const LoggerSummary& logger);
std::string FirmwareWords(const LoggerSummary& logger);

// The PC's offset from UTC at a Unix time, from the local time zone (east positive).
std::int32_t LocalUtcOffsetSeconds(std::int64_t unixSeconds);

// "2024-03-09T14:05:00" or "2024-03-09" (the start of that day for a from bound, its last second
// for a to bound). Nothing when it is not such a date and time.
enum class RangeEdge { From, To };
std::optional<LoggerSeconds> ParseRangeTime(std::string_view text, RangeEdge edge);

// "2024/03/09 14:05:00"
std::string FormatLoggerTime(LoggerSeconds seconds);

// The audit events of one logger in a range of its times. Events are stamped in UTC and a
// logger's clock has no zone, so the range is read as UTC (as `audit list --from --to` reads
// it), each bound whole to its last millisecond.
AuditFilter AuditFilterOfLoggerRange(std::string_view mac, const TimeRange& range);

// Lower-case hex of a digest.
std::string DigestHex(const Sha256Digest& digest);
// A digest from its 64 hex digits (either case); nothing otherwise.
std::optional<Sha256Digest> ParseDigestHex(std::string_view text);

} // namespace quillon::archive
