#include "logs/logger_lock.h"

#include "archive/location.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

namespace quillon {

std::string LoggerLock::FileName(const std::string& identity) {
  std::string name = "quillon-sync-";
  for (const char c : identity) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    name += plain ? c : '-';
  }
  return name + ".lock";
}

std::string LoggerLock::Folder(const std::string& fallback) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && runtime[0] != '\0' ? std::string(runtime) : fallback;
}

std::string LoggerLock::FolderFor(const std::string& location) {
  std::string file = location;
  if (archive::EngineOf(location) != archive::Engine::Sqlite) {
    archive::LocationSources sources = archive::LocationSourcesOfProcess(std::nullopt);
    sources.environment.reset();
    const archive::Result<std::string> local = archive::ResolveLocation(sources);
    file = local ? *local : std::string("/tmp/");
  }
  const std::size_t slash = file.rfind('/');
  return Folder(slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash));
}

std::string LoggerLock::Take(const std::string& folder, const std::string& identity) {
  const std::string path = folder + "/" + FileName(identity);
  // Never through a link: someone else's file must not be created or locked in our name.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return "cannot open the lock file " + path + ": " + std::strerror(errno);
  fd_.Reset(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
    return {};
  const int error = errno;
  fd_.Reset();
  if (error == EWOULDBLOCK)
    return "another sync of the logger " + identity + " is running (it holds " + path +
           "); this one did nothing";
  return "cannot lock " + path + ": " + std::strerror(error);
}

} // namespace quillon
