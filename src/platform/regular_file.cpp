#include "platform/regular_file.h"

#include "file_kind.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace quillon {

RegularFileReader::RegularFileReader(const std::string& path) : path_(path) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) {
    error_ = "Cannot open " + path + ": " + std::strerror(errno);
    return;
  }
  if (!S_ISREG(before.st_mode)) {
    error_ = path + " is " + KindOf(before.st_mode) + ", not a file";
    return;
  }
  // Not blocking, should the name have been given to a pipe since it was looked at; what was
  // opened is checked again below.
  fd_.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd_.Get() < 0) {
    error_ = "Cannot open " + path + ": " + std::strerror(errno);
    return;
  }
  struct stat opened {};
  if (::fstat(fd_.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_ino != before.st_ino || opened.st_dev != before.st_dev) {
    error_ = path + " changed while it was opened";
    return;
  }
  size_ = static_cast<std::uint64_t>(opened.st_size);
}

std::optional<std::string> RegularFileReader::ReadAll(std::vector<std::uint8_t>& into,
                                                      std::size_t maxBytes) {
  into.clear();
  if (!ok())
    return error_;
  if (size_ > maxBytes)
    return path_ + " has " + std::to_string(size_) + " bytes, more than the " +
           std::to_string(maxBytes) + " it may have";
  // One byte more than the length is asked for, so that a file that grew since it was opened is
  // noticed as well as one that shrank.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_) + 1);
  std::size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t got = ::read(fd_.Get(), bytes.data() + total, bytes.size() - total);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return "Reading " + path_ + " failed: " + std::strerror(errno);
    if (got == 0)
      break;
    total += static_cast<std::size_t>(got);
  }
  if (total != size_)
    return path_ + " changed while it was read";
  bytes.resize(total);
  into = std::move(bytes);
  return std::nullopt;
}

} // namespace quillon
