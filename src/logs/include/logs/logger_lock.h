#pragma once
// One sync per logger at a time: an exclusive flock on a file named from the logger and, on an
// archive that several PCs share (PostgreSQL), the archive's own lock of that logger as well. Both
// go with the process, so a sync that dies never leaves them taken.

#include "platform/unique_fd.h"

#include <string>

namespace quillon {

namespace archive {
class Archive;
}

class LoggerLock {
public:
  LoggerLock() = default;
  LoggerLock(const LoggerLock&) = delete;
  LoggerLock& operator=(const LoggerLock&) = delete;
  ~LoggerLock();

  // Takes the lock of the logger `identity` (its MAC, "00:1A:2B:..") in `folder` without
  // waiting, and then the lock of that logger in `shared` when given: a second sync of one
  // logger ends at once rather than queue behind the first. Empty when taken, else why not
  // ("another sync of ... is running"). The folder must be the user's own: a folder every user
  // may write to is refused, since another user could hold the file.
  std::string Take(const std::string& folder, const std::string& identity,
                   archive::Archive* shared = nullptr);

  // The folder for lock files: $XDG_RUNTIME_DIR when it is set, else `fallback`.
  static std::string Folder(const std::string& fallback);
  // The folder for the syncs into the archive at `location`: $XDG_RUNTIME_DIR, else beside a
  // SQLite archive, else (a server) the folder of the default SQLite archive; empty when there
  // is none (no HOME either). The desktop program and quillon-cli agree on it, so their syncs of
  // one logger keep apart.
  static std::string FolderFor(const std::string& location);

  // The lock file's name: "quillon-sync-" + identity with every character other than a letter or
  // a digit as '-', + ".lock".
  static std::string FileName(const std::string& identity);

private:
  UniqueFd fd_;
  archive::Archive* shared_ = nullptr; // whose lock is held, when one is
  std::string identity_;
};

} // namespace quillon
