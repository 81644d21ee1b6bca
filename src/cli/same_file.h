#pragma once
// Whether two names on the command line reach one file, so that writing one would destroy the
// other.

#include <string>

namespace quillon::cli {

// True when both names lead to the same file: the same existing file (through any spelling, a
// symbolic or a hard link), or, for a file not there yet, the same place once "." and ".." and
// the links of the existing folders are resolved.
bool SameFile(const std::string& first, const std::string& second);

} // namespace quillon::cli
