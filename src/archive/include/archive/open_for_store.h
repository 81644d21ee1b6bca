#pragma once
// Finding and opening the archive a program stores into, in one step, for every program and
// window that stores: the place comes from the option, the environment or the default for the
// use, and a failure names that place (without a password).

#include "archive/archive.h"
#include "archive/location.h"

#include <optional>
#include <string>

namespace quillon::archive {

struct OpenedArchive {
  Archive archive;
  std::string location; // as resolved; may hold a password (see LocationForMessages)
};

// "the archive PLACE cannot be used: why" when it cannot be opened; the resolver's own message
// when no place can be found.
Result<OpenedArchive> OpenArchiveToStore(std::optional<std::string> option, ArchiveFor use);

} // namespace quillon::archive
