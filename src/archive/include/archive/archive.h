#pragma once
// The log archive: one permanent record per logger that outlives the logger's memory. It keeps
// every downloaded block's raw bytes and the records decoded from them, keyed by (logger MAC,
// record date-time); storing is idempotent and one transaction, so a download only adds what is
// new and a failure leaves the archive as it was. The same schema runs on a SQLite file (the
// default) and on PostgreSQL (a site archive). An Archive is used from one thread at a time;
// several processes may share one archive (stores of one logger are serialised).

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

// The schema this program writes; older archives are migrated forward when opened.
inline constexpr int kSchemaVersion = 2;

using quillon::Sha256Digest;

// "AA:BB:CC:DD:EE:FF" (upper case, colons) from any common spelling of a MAC ("aa-bb-cc-dd-ee-ff",
// "aabb.ccdd.eeff", "aabbccddeeff"); nothing when it is not six bytes.
std::optional<std::string> NormalizeMac(std::string_view text);

// What is known of a logger when a store happens. Absent fields keep what the archive holds.
struct LoggerIdentity {
  std::string mac;                              // any spelling NormalizeMac accepts
  std::optional<std::string> model;             // "QN-22S-THL"
  std::optional<std::string> firmware;          // "FW: V01.05"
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
  std::uint8_t deviceType = 1;       // 1 or 10, as the raw file's byte 255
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
  int segment = 0;
  int block = 0;
  std::string stamp;
  bool complete = false;
  Sha256Digest sha256{};
  std::int64_t downloadedAtUtc = 0;
};

struct LoggerSummary {
  std::string mac;
  std::string model;
  std::string firmware;
  std::string location;
  std::optional<std::uint32_t> intervalSeconds;
  std::uint8_t deviceType = 1; // of the latest stored block
  std::optional<LoggerSeconds> firstRecord;
  std::optional<LoggerSeconds> lastRecord;
  std::size_t recordCount = 0;
  std::size_t conflictCount = 0;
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
  Sha256Digest sha256{};
  std::int64_t downloadedAtUtc = 0;
};

// Records of a range with the raw bytes they were decoded from, in time order.
struct RawRecords {
  std::vector<LoggerSeconds> time;
  std::vector<std::array<std::uint8_t, 12>> bytes;
  // The PC's UTC offset at the download of each record's block.
  std::vector<std::int32_t> utcOffsetSeconds;
  std::uint8_t deviceType = 1; // the logger's, for the CSV header and columns

  std::size_t size() const { return time.size(); }
};

enum class CsvForm {
  Plain, // the utility's CSV layout: Date,Time,... exactly as a downloaded block's CSV
  Iso,   // one ISO 8601 date-time column with the stored UTC offset instead of Date and Time
};

class Backend; // the engine behind an Archive (private)

class Archive {
public:
  // Opens the archive at location (see location.h), creating a SQLite file on first use (WAL
  // mode) and migrating an older schema forward. Fails with a clear message when the file is no
  // database, the server cannot be reached, or the schema is newer than this program.
  static Result<Archive> Open(const std::string& location);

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

  // The records of a range in time order, decoded to columns (hasIlluminance from the logger's
  // device type). An unknown logger gives a failure.
  Result<RecordSeries> Records(std::string_view mac, const TimeRange& range);
  // The same records with their raw bytes and stored UTC offsets.
  Result<RawRecords> Raw(std::string_view mac, const TimeRange& range);

  // Gaps in a range longer than three logging intervals (the logger's last interval when known,
  // or the spacing of the records around, whichever is larger).
  Result<std::vector<Gap>> Gaps(std::string_view mac, const TimeRange& range);

  // The distinct blocks the records of a range came from, by segment, block, download time.
  Result<std::vector<SourceBlock>> SourceBlocks(std::string_view mac, const TimeRange& range);

  // The CSV text of a range (header and rows, CR LF), ready for an atomic file writer.
  Result<std::string> ExportCsv(std::string_view mac, const TimeRange& range, CsvForm form);

  // Appends one event to the audit trail, stamped now, in a transaction of its own that holds
  // the trail's write lock, so events of several processes form one chain.
  Result<AuditEvent> RecordEvent(const AuditActor& actor, const AuditEntry& entry);
  // The events that pass the filter, in the order they were recorded.
  Result<std::vector<AuditEvent>> AuditEvents(const AuditFilter& filter);
  // Walks the whole chain and every stored block; a failure only when the archive cannot be read.
  Result<AuditCheck> VerifyAudit();

private:
  explicit Archive(std::unique_ptr<Backend> backend);
  std::unique_ptr<Backend> backend_;
};

// ---- pure helpers (no database) -----------------------------------------------------------

// The CSV text of raw records in the given form.
std::string FormatCsv(const RawRecords& records, CsvForm form);

// A .qnb file's bytes as a block to store: segment and block -1, the stamp of its first record,
// complete when no record of it is erased, the device type from its byte 255. fileTimeUtc and
// utcOffsetSeconds stand for the download (the file's modification time and the PC's offset
// then). Fails unless the file holds exactly 65,536 bytes.
Result<DownloadedBlock> BlockFromRawFile(ByteSpan fileBytes, std::int64_t fileTimeUtc,
                                         std::int32_t utcOffsetSeconds);

// The PC's offset from UTC at a Unix time, from the local time zone (east positive).
std::int32_t LocalUtcOffsetSeconds(std::int64_t unixSeconds);

// "2024-03-09T14:05:00" or "2024-03-09" (the start of that day for a from bound, its last second
// for a to bound). Nothing when it is not such a date and time.
enum class RangeEdge { From, To };
std::optional<LoggerSeconds> ParseRangeTime(std::string_view text, RangeEdge edge);

// "2024/03/09 14:05:00"
std::string FormatLoggerTime(LoggerSeconds seconds);

// The SHA-256 the archive keeps for a stored block, from the block's stored bytes and device
// type: the one place that says which bytes the hash covers, for storing and for verifying.
Sha256Digest StoredBlockSha256(ByteSpan storedBytes, std::uint8_t deviceType);

// Lower-case hex of a digest.
std::string DigestHex(const Sha256Digest& digest);

} // namespace quillon::archive
