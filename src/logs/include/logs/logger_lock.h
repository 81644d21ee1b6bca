#pragma once
// One sync per logger at a time: an exclusive flock on a file named from the logger. The lock
// goes with the process, so a sync that dies never leaves it taken.

#include "platform/unique_fd.h"

#include <string>

namespace quillon {

class LoggerLock {
public:
  // Takes the lock of the logger `identity` (its MAC, "00:1A:2B:..") in `folder` without
  // waiting: a second sync of one logger ends at once rather than queue behind the first.
  // Empty when taken, else why not ("another sync of ... is running").
  std::string Take(const std::string& folder, const std::string& identity);

  // The folder for lock files: $XDG_RUNTIME_DIR when it is set, else `fallback`.
  static std::string Folder(const std::string& fallback);
  // The folder for the syncs into the archive at `location`: $XDG_RUNTIME_DIR, else beside a
  // SQLite archive, else (a server) the folder of the default SQLite archive. The desktop
  // program and quillon-cli agree on it, so their syncs of one logger keep apart.
  static std::string FolderFor(const std::string& location);

  // The lock file's name: "quillon-sync-" + identity with every character other than a letter or
  // a digit as '-', + ".lock".
  static std::string FileName(const std::string& identity);

private:
  UniqueFd fd_;
};

} // namespace quillon
