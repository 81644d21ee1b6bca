#pragma once
// A file descriptor with one owner: closed when replaced or when its owner goes.

#include <unistd.h>

namespace quillon {

class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  void Reset(int fd = -1) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
  }
  int Get() const { return fd_; }

private:
  int fd_ = -1;
};

} // namespace quillon
