#include "platform/write_target.h"

#include "file_kind.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace quillon {
namespace {

WriteTarget Refused(std::string why) {
  return {WriteTarget::Kind::Refused, {}, std::move(why)};
}

// A reader that goes away would raise SIGPIPE, which ends a program that does not ignore it.
// While one stream is written it is held back, and one that this write raised is taken away
// again, so the broken pipe shows as EPIPE only.
class BrokenPipeHeld {
public:
  BrokenPipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  BrokenPipeHeld(const BrokenPipeHeld&) = delete;
  BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;
  ~BrokenPipeHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (!alreadyPending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec none{};
      sigtimedwait(&pipe_, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

private:
  sigset_t pipe_{};
  sigset_t previous_{};
  bool alreadyPending_ = false;
};

std::string Gone(std::size_t written, std::size_t total) {
  return " (" + std::to_string(written) + " of " + std::to_string(total) + " bytes had gone)";
}

std::optional<std::string> WriteAll(int fd, std::string_view bytes) {
  const BrokenPipeHeld held;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR)
      continue;
    // Standard output may have been left non-blocking by another program.
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    const std::string why = put < 0 ? std::strerror(errno) : "nothing more was taken";
    return why + Gone(written, bytes.size());
  }
  return std::nullopt;
}

} // namespace

WriteTarget WriteTargetOf(const std::string& name) {
  // The names of standard output are written through it, as "-" is: reopened by name, output
  // sent to a file with >> would be overwritten from its start, or the file replaced.
  for (const std::string_view output :
       {kStandardOutputName, std::string_view("/dev/stdout"), std::string_view("/dev/fd/1"),
        std::string_view("/proc/self/fd/1")})
    if (name == output)
      return {WriteTarget::Kind::Stream, std::string(kStandardOutputName), {}};
  struct stat reached {};
  if (::stat(name.c_str(), &reached) != 0) {
    const int error = errno;
    struct stat itself {};
    if (error == ENOENT && ::lstat(name.c_str(), &itself) == 0 && S_ISLNK(itself.st_mode))
      // Following it would create a file wherever the link points.
      return Refused("it is a symbolic link to nothing, not a file to write");
    if (error == ENOENT)
      return {WriteTarget::Kind::File, name, {}};
    return Refused(std::strerror(error));
  }
  if (S_ISREG(reached.st_mode)) {
    // The link's target is replaced, not the link; the target is fixed now, where it was looked
    // at.
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) == nullptr)
      return Refused(std::strerror(errno));
    return {WriteTarget::Kind::File, resolved, {}};
  }
  if (S_ISFIFO(reached.st_mode) || S_ISCHR(reached.st_mode))
    return {WriteTarget::Kind::Stream, name, {}};
  return Refused(std::string("it is ") + KindOf(reached.st_mode) + ", not a file to write");
}

std::optional<std::string> WriteStream(const std::string& path, std::string_view bytes) {
  if (path == kStandardOutputName)
    return WriteAll(STDOUT_FILENO, bytes);
  // Neither created nor truncated; not blocking, so that a pipe nobody reads is an error
  // rather than a program that hangs in its open.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) {
    if (errno == ENXIO)
      return std::string("no program is reading from the named pipe; nothing was written");
    return std::string(std::strerror(errno));
  }
  struct stat opened {};
  if (::fstat(fd.Get(), &opened) != 0 || !(S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode)))
    return std::string("it changed while it was opened; nothing was written");
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0)
    ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  return WriteAll(fd.Get(), bytes);
}

} // namespace quillon
