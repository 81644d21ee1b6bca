/*
 * Opens a PostgreSQL or SQLite backend chosen from the location and routes each request through
 * it. Store checks the MAC and block sizes, then in one transaction upserts the logger, skips
 * blocks already held, inserts new ones and plans which of their records are new, already archived
 * or conflicting. Reads pass backend rows through InstantOrder before a sink collects them as
 * decoded columns, raw records or bare times. Most lookups by MAC fail with a message when the
 * text is not a MAC or the logger is unknown, but Blocks returns an empty list for an unknown
 * logger.
 */
#include "archive/archive.h"

#include "backend.h"
#include "block_removal.h"
#include "postgres_backend.h"
#include "sqlite_backend.h"
#include "store_plan.h"
#include "transaction_guard.h"

#include "archive/local_zone.h"

#include "core/log_memory.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <set>

namespace quillon::archive {

namespace {

Failure NotAMac(std::string_view text) {
  return Failure{"\"" + std::string(text) + "\" is not a MAC address"};
}

Failure UnknownLogger(std::string_view mac) {
  return Failure{"logger " + std::string(mac) + " is not in the archive"};
}

// Decodes rows into columns through the same walk as a downloaded block: rows are laid out as
// pages of records, a batch at a time.
class SeriesSink final : public RowSink {
public:
  // pages_ is sized for one batch of 1024 pages and reused across batches.
  explicit SeriesSink(RecordSeries& series) : series_(series) { pages_.resize(kBatchBytes); }

  void Row(const StoredRow& row) override {
    const std::uint8_t* bytes = row.bytes;
    series_.utc.push_back(row.utc.value_or(0));
    withLight_.push_back(row.deviceType == kDeviceTypeWithLight);
    // Record n goes to page n / kRecordsPerPage at slot n % kRecordsPerPage, which is the page
    // layout AppendBlockRecords walks in a downloaded block.
    const std::size_t page = count_ / kRecordsPerPage;
    const std::size_t slot = count_ % kRecordsPerPage;
    std::memcpy(pages_.data() + page * kLogPageSize + slot * kLogRecordSize, bytes, kLogRecordSize);
    // A full batch is decoded at once, which caps the buffer at one batch however long the range
    // is.
    if (++count_ == kBatchRecords)
      Flush();
  }

  // Must also be called after the last row, as Records does, to decode a partial batch.
  void Flush() {
    if (count_ == 0)
      return;
    // Rounds up to whole pages: records filling one and a half pages decode as two pages, the
    // second half filled with erased bytes.
    const std::size_t pages = (count_ + kRecordsPerPage - 1) / kRecordsPerPage;
    // The rest of the last page reads as erased, which ends the walk there.
    std::fill(pages_.begin() +
                  static_cast<std::ptrdiff_t>(count_ / kRecordsPerPage * kLogPageSize +
                                              count_ % kRecordsPerPage * kLogRecordSize),
              pages_.begin() + static_cast<std::ptrdiff_t>(pages * kLogPageSize), kErasedByte);
    AppendBlockRecords(ByteSpan(pages_.data(), pages * kLogPageSize), series_);
    count_ = 0;
  }

  // After the last Flush: lux where some record's model has the light sensor, and none (not a
  // number) for the records of a model without it.
  void MarkIlluminance() {
    // True when at least one record came from the model with the light sensor.
    series_.hasIlluminance =
        std::find(withLight_.begin(), withLight_.end(), true) != withLight_.end();
    // Archived records always have a time, so every row became one entry.
    for (std::size_t i = 0; i < withLight_.size() && i < series_.illuminance.size(); ++i)
      if (!withLight_[i])
        series_.illuminance[i] = std::numeric_limits<float>::quiet_NaN();
  }

private:
  static constexpr std::size_t kBatchPages = 1024;
  static constexpr std::size_t kBatchBytes = kBatchPages * kLogPageSize;
  static constexpr std::size_t kBatchRecords = kBatchPages * kRecordsPerPage;
  RecordSeries& series_;
  std::vector<std::uint8_t> pages_;
  std::vector<bool> withLight_;
  std::size_t count_ = 0;
};

class TimeSink final : public RowSink {
public:
  explicit TimeSink(std::vector<LoggerSeconds>& times) : times_(times) {}
  // Keeps only each row's logger time, for gap finding.
  void Row(const StoredRow& row) override { times_.push_back(row.time); }

private:
  std::vector<LoggerSeconds>& times_;
};

class RawSink final : public RowSink {
public:
  explicit RawSink(RawRecords& records) : records_(records) {}
  // Keeps bytes, time, download offset and instant in parallel columns, with 0 for a missing
  // instant, and counts guessed instants. The header's device type becomes the light model as soon
  // as any record has it.
  void Row(const StoredRow& row) override {
    records_.time.push_back(row.time);
    RecordBytes& raw = records_.bytes.emplace_back();
    std::memcpy(raw.data(), row.bytes, raw.size());
    records_.utcOffsetSeconds.push_back(row.downloadOffsetSeconds);
    records_.utc.push_back(row.utc.value_or(0));
    if (row.utcGuessed)
      ++records_.utcGuessed;
    records_.deviceTypes.push_back(row.deviceType);
    if (row.deviceType == kDeviceTypeWithLight)
      records_.deviceType = kDeviceTypeWithLight;
  }

private:
  RawRecords& records_;
};

// Puts the rows of a range read (by logger time and fold) in the order of their instants: the
// second pass through a repeated hour comes after the whole first pass. Rows of older archives
// have no stored instant; they get one from the PC's zone rules now, marked as a guess.
class InstantOrder final : public RowSink {
public:
  explicit InstantOrder(RowSink& out) : out_(out) {}

  void Row(const StoredRow& row) override {
    StoredRow timed = row;
    if (!timed.utc) {
      const std::int64_t wall = row.time + kLoggerEpochUnix;
      const std::vector<std::int32_t> offsets = OffsetsOfWallTime(zone_, wall);
      // When the wall time maps to several offsets the first is used; when it maps to none, the
      // offset in force a day earlier is used.
      timed.utc = wall - (offsets.empty() ? zone_.UtcOffsetAt(wall - 86400) : offsets.front());
      timed.utcGuessed = true;
    }
    // Rows of the later pass (fold not 0) are held back, and each earlier-pass row first releases
    // every held row whose instant comes before its own.
    if (timed.fold != 0) {
      Held& held = laterPass_.emplace_back();
      held.row = timed;
      // The bytes are copied into the held entry and the row is pointed at that copy, so it no
      // longer refers to the buffer passed to Row.
      std::memcpy(held.bytes.data(), row.bytes, held.bytes.size());
      held.row.bytes = held.bytes.data();
      return;
    }
    while (!laterPass_.empty() && *laterPass_.front().row.utc < *timed.utc) {
      out_.Row(laterPass_.front().row);
      laterPass_.pop_front();
    }
    out_.Row(timed);
  }

  // Must run after the read to release held rows that no earlier-pass row outran; ReadInOrder
  // calls it even when the read failed.
  void Finish() {
    for (const Held& held : laterPass_)
      out_.Row(held.row);
    laterPass_.clear();
  }

private:
  struct Held {
    StoredRow row;
    RecordBytes bytes{};
  };
  RowSink& out_;
  LocalZone zone_;
  std::deque<Held> laterPass_; // deque: held rows keep their place, so their bytes stay put
};

// Counts a block's records by decoding them, with block id 0, into a scratch list.
std::size_t CountKeyedRecords(ByteSpan block) {
  std::vector<KeyedRecord> scratch;
  scratch.reserve(kRecordsPerBlock);
  AppendKeyedRecords(block, 0, scratch);
  return scratch.size();
}

// The id of an archived logger, or a failure that names it.
Result<std::int64_t> ArchivedLoggerId(Backend& backend, std::string_view mac) {
  const std::optional<std::string> normal = NormalizeMac(mac);
  if (!normal)
    return NotAMac(mac);
  Result<std::optional<std::int64_t>> id = backend.LoggerId(*normal);
  if (!id)
    return Failure{id.error()};
  if (!*id)
    return UnknownLogger(*normal);
  return **id;
}

Result<Done> ReadInOrder(Backend& backend, std::int64_t loggerId, const TimeRange& range,
                         RowSink& sink) {
  InstantOrder ordered(sink);
  Result<Done> read = backend.ReadRecords(loggerId, range, ordered);
  ordered.Finish();
  return read;
}

struct ArchivedLogger {
  std::int64_t id = 0;
  LoggerSummary summary;
};

// Looks up the id and then that logger's summary; an empty summary list is also reported as an
// unknown logger.
Result<ArchivedLogger> FindLogger(Backend& backend, std::string_view mac) {
  Result<std::int64_t> id = ArchivedLoggerId(backend, mac);
  if (!id)
    return Failure{id.error()};
  Result<std::vector<LoggerSummary>> loggers = backend.Loggers(*id);
  if (!loggers)
    return Failure{loggers.error()};
  if (loggers->empty())
    return UnknownLogger(mac);
  return ArchivedLogger{*id, std::move(loggers->front())};
}

} // namespace

Archive::Archive(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

// A location that EngineOf reads as PostgreSQL opens that backend, and every other location opens
// SQLite.
Result<Archive> Archive::Open(const std::string& location, Access access) {
  Result<std::unique_ptr<Backend>> backend = EngineOf(location) == Engine::Postgres
                                                 ? OpenPostgresBackend(location, access)
                                                 : OpenSqliteBackend(location, access);
  if (!backend)
    return Failure{backend.error()};
  return Archive(std::move(backend.value()));
}

Engine Archive::engine() const {
  return backend_->engine();
}

const std::string& Archive::location() const {
  return backend_->location();
}

Result<StoreCounts> Archive::Store(const LoggerIdentity& logger,
                                   std::span<const DownloadedBlock> blocks) {
  const std::optional<std::string> mac = NormalizeMac(logger.mac);
  if (!mac)
    return NotAMac(logger.mac);
  // Every block is checked before the transaction begins, so one wrong-sized block fails the whole
  // store without touching the archive.
  for (const DownloadedBlock& block : blocks)
    if (block.bytes.size() != kLogBlockSize)
      return Failure{"a block of " + std::to_string(block.bytes.size()) +
                     " bytes cannot be stored (a block has " + std::to_string(kLogBlockSize) + ")"};

  if (Result<Done> begun = backend_->Begin(); !begun)
    return Failure{begun.error()};
  TransactionGuard transaction(*backend_);

  // The logger's device type comes from the last block of the download; with no blocks it stays
  // unset.
  std::optional<std::uint8_t> deviceType;
  if (!blocks.empty())
    deviceType = blocks.back().deviceType;
  Result<std::int64_t> loggerId = backend_->UpsertLogger(*mac, logger, deviceType);
  if (!loggerId)
    return Failure{loggerId.error()};

  StoreCounts counts;
  std::vector<KeyedRecord> candidates;
  // The download's zone is the PC's: its rules give each record its instant.
  const LocalZone zone;
  const std::string zoneName = LocalZoneName();
  for (const DownloadedBlock& block : blocks) {
    const Sha256Digest sha256 = BlockFileSha256(block.bytes, block.deviceType);
    Result<bool> known = backend_->HasBlock(*loggerId, block, sha256);
    if (!known)
      return Failure{known.error()};
    if (*known) {
      // Stored while it was being written and read again unchanged once the logger went on to
      // the next block: the same bytes are now the whole block, and a later sync may skip it.
      if (block.complete)
        if (Result<Done> marked = backend_->MarkBlockComplete(*loggerId, block, sha256); !marked)
          return Failure{marked.error()};
      ++counts.blocksAlreadyArchived;
      // Records of a block already held count as already archived without being compared.
      counts.recordsAlreadyArchived += CountKeyedRecords(block.bytes);
      continue;
    }
    Result<std::int64_t> blockId = backend_->InsertBlock(*loggerId, block, sha256, zoneName);
    if (!blockId)
      return Failure{blockId.error()};
    ++counts.blocksStored;
    // Records of a new block become candidates tagged with its new id; the call's return value is
    // added to recordsWithoutTime.
    counts.recordsWithoutTime += AppendKeyedRecords(block.bytes, *blockId, candidates, &zone,
                                                    logger.intervalSeconds.value_or(0));
  }

  if (!candidates.empty()) {
    // The earliest and latest candidate times bound the single query for archived records the
    // candidates could meet.
    const auto [low, high] = std::minmax_element(
        candidates.begin(), candidates.end(),
        [](const KeyedRecord& a, const KeyedRecord& b) { return a.time < b.time; });
    Result<std::vector<KeyedRecord>> archived =
        backend_->RecordsBetween(*loggerId, low->time, high->time);
    if (!archived)
      return Failure{archived.error()};
    const StorePlan plan = PlanStore(std::move(candidates), *archived);
    if (Result<Done> inserted = backend_->InsertRecords(*loggerId, plan.inserts); !inserted)
      return Failure{inserted.error()};
    Result<std::size_t> newConflicts = backend_->InsertConflicts(*loggerId, plan.conflicts);
    if (!newConflicts)
      return Failure{newConflicts.error()};
    counts.recordsInserted = plan.inserts.size();
    counts.recordsConflicting = *newConflicts;
    // Conflicts already on record count as already archived: with 5 planned conflicts of which 2
    // are new, 3 are added here.
    counts.recordsAlreadyArchived += plan.alreadyArchived + plan.conflicts.size() - *newConflicts;
  }

  if (Result<Done> committed = transaction.Commit(); !committed)
    return Failure{committed.error()};
  return counts;
}

Result<std::vector<ArchivedBlock>> Archive::Blocks(std::string_view mac) {
  const std::optional<std::string> normal = NormalizeMac(mac);
  if (!normal)
    return NotAMac(mac);
  Result<std::optional<std::int64_t>> id = backend_->LoggerId(*normal);
  if (!id)
    return Failure{id.error()};
  if (!*id)
    return std::vector<ArchivedBlock>{};
  return backend_->Blocks(**id);
}

Result<std::vector<LoggerSummary>> Archive::Loggers() {
  return backend_->Loggers(std::nullopt);
}

Result<LoggerSummary> Archive::Logger(std::string_view mac) {
  Result<ArchivedLogger> logger = FindLogger(*backend_, mac);
  if (!logger)
    return Failure{logger.error()};
  return std::move(logger->summary);
}

Result<RecordSeries> Archive::Records(std::string_view mac, const TimeRange& range) {
  Result<ArchivedLogger> logger = FindLogger(*backend_, mac);
  if (!logger)
    return Failure{logger.error()};
  RecordSeries series;
  SeriesSink sink(series);
  if (Result<Done> read = ReadInOrder(*backend_, logger->id, range, sink); !read)
    return Failure{read.error()};
  sink.Flush();
  sink.MarkIlluminance();
  // With no rows, the illuminance flag follows the logger's latest model.
  if (series.size() == 0)
    series.hasIlluminance = logger->summary.deviceType == kDeviceTypeWithLight;
  return series;
}

Result<RawRecords> Archive::Raw(std::string_view mac, const TimeRange& range) {
  Result<ArchivedLogger> logger = FindLogger(*backend_, mac);
  if (!logger)
    return Failure{logger.error()};
  RawRecords records;
  RawSink sink(records);
  if (Result<Done> read = ReadInOrder(*backend_, logger->id, range, sink); !read)
    return Failure{read.error()};
  // An empty range has the header of the logger's latest model.
  if (records.size() == 0)
    records.deviceType = logger->summary.deviceType;
  return records;
}

Result<std::vector<Gap>> Archive::Gaps(std::string_view mac, const TimeRange& range) {
  Result<ArchivedLogger> logger = FindLogger(*backend_, mac);
  if (!logger)
    return Failure{logger.error()};
  std::vector<LoggerSeconds> times;
  TimeSink sink(times);
  if (Result<Done> read = ReadInOrder(*backend_, logger->id, range, sink); !read)
    return Failure{read.error()};
  // FindGaps works from the ordered times and the logger's recorded interval.
  return FindGaps(times, logger->summary.intervalSeconds);
}

Result<std::vector<SourceBlock>> Archive::SourceBlocks(std::string_view mac,
                                                       const TimeRange& range) {
  Result<std::int64_t> id = ArchivedLoggerId(*backend_, mac);
  if (!id)
    return Failure{id.error()};
  return backend_->SourceBlocks(*id, range);
}

Result<BlockRemoval> Archive::RemoveBlock(std::string_view mac, const Sha256Digest& sha256) {
  Result<std::int64_t> id = ArchivedLoggerId(*backend_, mac);
  if (!id)
    return Failure{id.error()};
  if (Result<Done> begun = backend_->Begin(); !begun)
    return Failure{begun.error()};
  TransactionGuard transaction(*backend_);
  // Holds the logger as a store does (changing nothing of it), so that a store of this logger
  // waits for the removal instead of meeting it half done.
  const std::string normal = *NormalizeMac(mac);
  LoggerIdentity unchanged;
  unchanged.mac = normal;
  if (Result<std::int64_t> held = backend_->UpsertLogger(normal, unchanged, std::nullopt); !held)
    return Failure{held.error()};
  Result<BlockRemoval> removal = RemoveStoredBlock(*backend_, *id, normal, sha256);
  if (!removal)
    return removal;
  if (Result<Done> committed = transaction.Commit(); !committed)
    return Failure{committed.error()};
  return removal;
}

Result<std::string> Archive::ExportCsv(std::string_view mac, const TimeRange& range, CsvForm form) {
  Result<RawRecords> records = Raw(mac, range);
  if (!records)
    return Failure{records.error()};
  if (form == CsvForm::Iso) {
    Result<std::vector<SourceBlock>> blocks = SourceBlocks(mac, range);
    if (!blocks)
      return Failure{blocks.error()};
    std::set<std::string> zones;
    for (const SourceBlock& block : *blocks)
      zones.insert(block.zoneName ? *block.zoneName : LocalZoneName() + ", guessed");
    records->zones.assign(zones.begin(), zones.end());
  }
  return FormatCsv(*records, form);
}

} // namespace quillon::archive
