#pragma once
// Where bytes written to a name the operator gave would go. Only a regular file (or a name where
// nothing is yet) is ever replaced by a new file; a named pipe or a character device (/dev/null,
// a terminal) is written to as it is, and "-" is standard output. Anything else (a folder, a
// block device, a socket, a link that leads nowhere) is refused, so that no device or pipe of the
// system is ever swapped for a file.

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

struct WriteTarget {
  enum class Kind { File, Stream, Refused };
  Kind kind = Kind::Refused;
  // File: the name of the file to replace (a symbolic link's final target, so the link itself
  // stays); Stream: the name to open, or "-".
  std::string path;
  // Refused: why ("it is a folder, not a file to write").
  std::string refusal;
};

// "-" names standard output (so do /dev/stdout and its other names).
inline constexpr std::string_view kStandardOutputName = "-";

WriteTarget WriteTargetOf(const std::string& name);

// Writes all bytes to the stream named by path (a named pipe, a character device or "-"), as
// they are, without creating or replacing anything. Nothing when every byte was taken; else why
// not, with how many bytes had gone. A pipe without a reader is an error, not a wait.
std::optional<std::string> WriteStream(const std::string& path, std::string_view bytes);

} // namespace quillon
