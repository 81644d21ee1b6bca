#pragma once
// Stores every block the log chart window downloads in the archive as well. The window goes on
// whatever the archive does: a store that fails is told in the trace and in a warning box, and
// the chart and the files are not touched by it.

#include "archive/archive.h"

#include <QMetaObject>

#include <optional>
#include <string>

namespace quillon {

class Dialogs;
class Link;
class LogChartController;

class BlockArchiver {
public:
  // location: --archive as given; nothing for QUILLON_ARCHIVE or the default file. The archive
  // is opened at the first block, so a slow or missing server never holds up the start.
  BlockArchiver(Link& link, LogChartController& controller, Dialogs& dialogs,
                std::optional<std::string> location);
  ~BlockArchiver();
  BlockArchiver(const BlockArchiver&) = delete;
  BlockArchiver& operator=(const BlockArchiver&) = delete;

  // Stores the controller's image when it came from a block of the logger.
  void StoreDownloadedBlock();

private:
  archive::Result<archive::Archive*> OpenArchive();

  Link& link_;
  LogChartController& controller_;
  Dialogs& dialogs_;
  std::optional<std::string> location_;
  std::optional<archive::Archive> archive_;
  QMetaObject::Connection connection_;
};

} // namespace quillon
