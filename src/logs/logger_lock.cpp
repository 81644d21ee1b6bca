/*
 * Lets only one sync of a given logger run at a time: it takes an exclusive flock on a per-logger
 * file in a private folder and, when the logs archive is shared, the archive's own sync lock for
 * that logger as well. FolderFor picks the folder and FileName the file, then Take checks the
 * folder, opens and locks the file and takes the archive lock. Take returns an empty string on
 * success and a message otherwise. The destructor hands back the archive lock.
 */
#include "logs/logger_lock.h"

#include "archive/archive.h"
#include "archive/location.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

// Each character other than an ASCII letter or digit becomes '-', so "Lab 2/A" gives
// "quillon-sync-Lab-2-A.lock".
std::string LoggerLock::FileName(const std::string& identity) {
  std::string name = "quillon-sync-";
  for (const char c : identity) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    name += plain ? c : '-';
  }
  return name + ".lock";
}

// A set, non-empty XDG_RUNTIME_DIR wins over the fallback. An empty fallback is passed through,
// and Take refuses it.
std::string LoggerLock::Folder(const std::string& fallback) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && runtime[0] != '\0' ? std::string(runtime) : fallback;
}

// A Sqlite location is itself the file; any other engine uses the local file resolved from the
// process's sources with the environment source dropped. The folder is the part before the last
// slash: "db/a.sqlite" gives "db", "/a.sqlite" gives "/", and "a.sqlite" gives ".".
std::string LoggerLock::FolderFor(const std::string& location) {
  std::string file = location;
  if (archive::EngineOf(location) != archive::Engine::Sqlite) {
    archive::LocationSources sources = archive::LocationSourcesOfProcess(std::nullopt);
    sources.environment.reset();
    const archive::Result<std::string> local = archive::ResolveLocation(sources);
    if (!local)
      return Folder({}); // never a shared folder such as /tmp in its place
    file = *local;
  }
  const std::size_t slash = file.rfind('/');
  return Folder(slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash));
}

// shared_ is set only when Take also took the archive lock, so a file-only lock releases nothing
// here.
LoggerLock::~LoggerLock() {
  if (shared_ != nullptr)
    shared_->UnlockLoggerSync(identity_);
}

std::string LoggerLock::Take(const std::string& folder, const std::string& identity,
                             archive::Archive* shared) {
  if (folder.empty())
    return "no private folder for the sync's lock file: neither XDG_RUNTIME_DIR nor HOME is set";
  struct stat place {};
  if (::stat(folder.c_str(), &place) != 0)
    return "cannot use the folder " + folder + " for the sync's lock file: " + std::strerror(errno);
  // A folder that every user may write is refused outright.
  if ((place.st_mode & S_IWOTH) != 0)
    return "the folder " + folder + " for the sync's lock file may be written by every user; set "
           "XDG_RUNTIME_DIR (or HOME) to a folder of your own";
  const std::string path = folder + "/" + FileName(identity);
  // Never through a link: someone else's file must not be created or locked in our name.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return "cannot open the lock file " + path + ": " + std::strerror(errno);
  fd_.Reset(fd);
  struct stat file {};
  // A failing fstat is treated like a file owned by someone else, and both drop the descriptor.
  if (::fstat(fd, &file) != 0 || file.st_uid != ::geteuid()) {
    fd_.Reset();
    return "the lock file " + path + " belongs to another user; this sync did nothing";
  }
  // Non-blocking: EWOULDBLOCK means another process holds the lock, so Take fails at once and does
  // not wait.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    fd_.Reset();
    if (error == EWOULDBLOCK)
      return "another sync of the logger " + identity + " is running (it holds " + path +
             "); this one did nothing";
    return "cannot lock " + path + ": " + std::strerror(error);
  }
  if (shared == nullptr)
    return {};
  // The archive lock is tried only after the file lock is held, and if it is refused or fails the
  // file lock is dropped too, so no half-taken lock remains.
  const archive::Result<bool> taken = shared->TryLockLoggerSync(identity);
  if (taken && *taken) {
    shared_ = shared;
    identity_ = identity;
    return {};
  }
  fd_.Reset();
  if (!taken)
    return "cannot take the archive's lock of the logger " + identity + ": " + taken.error();
  return "another sync of the logger " + identity + " is running on another PC or user sharing " +
         "the archive " + archive::LocationForMessages(shared->location()) +
         "; this one did nothing";
}

} // namespace quillon
