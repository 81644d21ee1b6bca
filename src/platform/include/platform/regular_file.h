#pragma once
// Reading a file the operator chose. Only a regular file is opened: a named pipe would block the
// program in its open until some writer came, and a device might not end or might act on being
// opened.

#include "platform/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class RegularFileReader {
public:
  // Opens path for reading when it is a regular file (a link to one counts); Error() says why
  // not otherwise ("/tmp/fw is a named pipe, not a file").
  explicit RegularFileReader(const std::string& path);
  RegularFileReader(const RegularFileReader&) = delete;
  RegularFileReader& operator=(const RegularFileReader&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  // The length when it was opened.
  std::uint64_t Size() const { return size_; }

  // Reads the whole file, at most maxBytes of it. Nothing when `into` holds the Size() bytes;
  // else why not (longer than maxBytes, changed while read, a read error), `into` then empty.
  std::optional<std::string> ReadAll(std::vector<std::uint8_t>& into, std::size_t maxBytes);

private:
  std::string path_;
  UniqueFd fd_;
  std::uint64_t size_ = 0;
  std::string error_;
};

} // namespace quillon
