#pragma once
// The desktop program's archive work on the link: every block the log chart window downloads
// is stored in the archive as well, and "Sync now" stores what the archive lacks of the linked
// logger's log. The chart window goes on whatever the archive does: a store that fails is told in
// the trace and in a warning box, and the chart and the files are not touched by it.

#include "archive/archive.h"
#include "logs/log_sync.h"

#include <QObject>

#include <optional>
#include <string>

namespace quillon {

class Dialogs;
class Link;
class LogChartController;

class BlockArchiver : public QObject {
  Q_OBJECT
public:
  // location: --archive as given; nothing for QUILLON_ARCHIVE or the default file. The archive
  // is opened at the first block, so a slow or missing server never holds up the start.
  BlockArchiver(Link& link, LogChartController& controller, Dialogs& dialogs,
                std::optional<std::string> location,
                archive::ArchiveFor use = archive::ArchiveFor::Loggers);
  ~BlockArchiver();
  BlockArchiver(const BlockArchiver&) = delete;
  BlockArchiver& operator=(const BlockArchiver&) = delete;

  // Stores the controller's image when it came from a block of the logger.
  void StoreDownloadedBlock();

  // ---- Sync now ----
  bool LoggerLinked() const;
  bool LoggerRecording() const;
  // Syncs the linked logger. A recording logger is stopped only with stopLogging, and then it
  // is always started again and checked, whatever became of the sync.
  SyncResult SyncLinkedLogger(bool stopLogging);
  // Ends a running sync; what was stored stays.
  void CancelSync();
  bool Syncing() const { return sync_ != nullptr; }

signals:
  // Bytes of the sync's blocks read so far, of all it reads.
  void syncProgress(qint64 done, qint64 total);

private:
  archive::Result<archive::Archive*> OpenArchive();

  Link& link_;
  LogChartController& controller_;
  Dialogs& dialogs_;
  std::optional<std::string> location_;
  archive::ArchiveFor use_;
  std::optional<archive::Archive> archive_;
  std::string openedLocation_; // where archive_ was opened
  QMetaObject::Connection connection_;
  LogSync* sync_ = nullptr; // the sync running now, which stores its blocks itself
};

} // namespace quillon
