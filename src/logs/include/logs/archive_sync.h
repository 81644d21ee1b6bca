#pragma once
// The archive as the sync and the chart window store into it: opened from a URL (a SQLite file
// or postgresql://...), the environment's QUILLON_ARCHIVE, or the default file.

#include "logs/log_sync.h"

#include <memory>
#include <optional>
#include <string>

namespace quillon {

struct OpenedArchive {
  std::unique_ptr<SyncArchive> archive; // empty when error is set
  std::string where;                    // the file or the server, for messages
  std::string lockFolder;               // a folder beside the archive for lock files
  std::string error;
};

// url: --archive as given; nothing for QUILLON_ARCHIVE or the default file.
OpenedArchive OpenArchive(const std::optional<std::string>& url);

} // namespace quillon
