/*
 * Stores the log blocks the chart window downloads into the archive, and runs a whole sync of the
 * linked logger. The constructor ties StoreDownloadedBlock to the controller's imageChanged, and
 * OpenArchive opens the archive once and reuses it. A single store and a sync both take a
 * LoggerLock on the logger's MAC in a folder derived from the opened location. While a sync runs,
 * sync_ points at it, and downloaded images are left to that sync.
 */
#include "logs/block_archiver.h"

#include "archive/open_for_store.h"
#include "core/box_kind.h"
#include "link/link.h"
#include "logs/log_chart_controller.h"
#include "logs/log_sync.h"
#include "logs/logger_lock.h"
#include "platform/blocking_wait.h"
#include "platform/dialogs.h"

namespace quillon {

BlockArchiver::BlockArchiver(Link& link, LogChartController& controller, Dialogs& dialogs,
                             std::optional<std::string> location, archive::ArchiveFor use)
    : link_(link), controller_(controller), dialogs_(dialogs), location_(std::move(location)),
      use_(use) {
  // Kept in connection_ so the destructor can cut it, and the lambda capturing this never runs
  // after the archiver is gone.
  connection_ = QObject::connect(&controller_, &LogChartController::imageChanged,
                                 [this] { StoreDownloadedBlock(); });
}

BlockArchiver::~BlockArchiver() {
  QObject::disconnect(connection_);
}

archive::Result<archive::Archive*> BlockArchiver::OpenArchive() {
  // Opened once; a failed open sets nothing, so the next call tries again.
  if (archive_)
    return &*archive_;
  archive::Result<archive::OpenedArchive> opened = archive::OpenArchiveToStore(location_, use_);
  if (!opened)
    return archive::Failure{opened.error()};
  archive_.emplace(std::move(opened->archive));
  // The lock folder is derived from this location, not from location_.
  openedLocation_ = std::move(opened->location);
  return &*archive_;
}

bool BlockArchiver::LoggerLinked() const {
  return link_.Session().linked;
}

bool BlockArchiver::LoggerRecording() const {
  return link_.Records().log.running == 1;
}

SyncResult BlockArchiver::SyncLinkedLogger(bool stopLogging) {
  SyncResult result;
  // sync_ is non-null only while Run is in progress, so a nested call is refused with a failure
  // instead of starting a second sync.
  if (sync_) {
    result.failures.push_back("a sync is already running");
    return result;
  }
  const archive::Result<archive::Archive*> opened = OpenArchive();
  if (!opened) {
    result.failures.push_back(opened.error());
    return result;
  }
  // Kept apart from a quillon-cli sync of the same logger (a timer's, say) by the same lock.
  const std::string mac = LinkedLoggerIdentity(link_).mac;
  LoggerLock lock;
  // With no known MAC no lock is taken and the sync runs without one.
  if (!mac.empty()) {
    if (std::string busy = lock.Take(LoggerLock::FolderFor(openedLocation_), mac, *opened);
        !busy.empty()) {
      result.failures.push_back(busy);
      return result;
    }
  }
  // A reader of its own: the chart window's block, table and lists stay as the operator left them.
  LogChartController reader(link_, controller_.ConfigSender(), dialogs_);
  reader.waits = controller_.waits;
  LogSync sync(link_, reader, **opened);
  // sync_ points at a local object and is cleared right after Run returns.
  sync_ = &sync;
  qint64 finished = 0;
  qint64 total = 0;
  QObject::connect(&reader, &LogChartController::progressChanged, this,
                   [&](qint64 done, qint64) { emit syncProgress(finished + done, total); });
  SyncOptions options;
  options.stopLogging = stopLogging;
  options.resumeLogging = true;
  // Called before each block with how many blocks are done and how many there are in all.
  options.blockStarting = [&](std::size_t index, std::size_t count) {
    finished = static_cast<qint64>(index * kLogBlockSize);
    total = static_cast<qint64>(count * kLogBlockSize);
    emit syncProgress(finished, total);
  };
  result = sync.Run(options);
  sync_ = nullptr;
  return result;
}

void BlockArchiver::CancelSync() {
  if (sync_)
    sync_->Cancel();
}

void BlockArchiver::StoreDownloadedBlock() {
  if (sync_)
    return; // the sync stores what it reads, with its own counts
  const std::optional<ImageBlock>& source = controller_.ImageSource();
  if (!source)
    return; // a loaded file: it names no block of a logger
  const std::string name = TableBlock{source->segment, source->block, {}}.Name();
  // Each failure is traced and shown as a warning, then the function returns without touching the
  // chart.
  const auto fail = [&](const std::string& why) {
    link_.Trace("Archive: " + name + " not stored: " + why);
    dialogs_.ShowMessage(BoxKind::Warning, "Log Chart",
                         "The log block (" + name +
                             ") was downloaded but not stored in the "
                             "archive: " +
                             why + ". The chart and the files are not affected.");
  };
  const archive::LoggerIdentity logger = LinkedLoggerIdentity(link_);
  if (logger.mac.empty())
    return fail("the logger's MAC is not known");
  const archive::Result<archive::Archive*> opened = OpenArchive();
  if (!opened)
    return fail(opened.error());

  // Stored under the same lock as a sync of this logger (a timer's, another PC's), so the two
  // never store one logger at once.
  LoggerLock lock;
  if (std::string busy = lock.Take(LoggerLock::FolderFor(openedLocation_), logger.mac, *opened);
      !busy.empty())
    return fail(busy);

  const std::vector<TableBlock> blocks = TableBlocks(controller_.RecordTable());
  const std::optional<TableBlock> writing = BlockBeingWritten(blocks);
  TableBlock where{source->segment, source->block, {}};
  // The table's entry for the same segment and block replaces the bare one, carrying the details
  // it holds; without a match, where keeps only segment and block.
  for (const TableBlock& used : blocks) {
    if (used.segment == where.segment && used.block == where.block)
      where = used;
  }
  const ByteSpan bytes = controller_.ImageContent();
  if (const std::string wrong = NotThatBlock(where, bytes); !wrong.empty())
    return fail("the bytes that came are not that block of the logger (" + wrong +
                "; is another program reading the logger?)");
  // The download flow that tells of the block does not await yet: the bridge waits here as
  // its own reads do.
  const std::optional<std::int64_t> clockOffset = WaitBlocking(MeasureClockOffset(link_));
  const archive::DownloadedBlock block =
      ArchiveBlock(where, bytes, BlockComplete(bytes, writing && *writing == where),
                   controller_.ImageDeviceType(), clockOffset);
  const archive::Result<archive::StoreCounts> stored =
      (*opened)->Store(logger, std::span(&block, 1));
  if (!stored)
    return fail(stored.error());
  // Success is only traced, with the store's three counts, and is not shown to the operator.
  link_.Trace("Archive: " + name + " stored, " + std::to_string(stored->recordsInserted) +
              " records new, " + std::to_string(stored->recordsAlreadyArchived) +
              " already archived, " + std::to_string(stored->recordsConflicting) + " conflicting");
}

} // namespace quillon

#include "logs/moc_block_archiver.cpp"
