#pragma once
// Taking one stored block out of the archive without losing what other blocks also hold.

#include "backend.h"

namespace quillon::archive {

// Inside a transaction: removes the logger's stored blocks whose .qnb hash is sha256 and the
// records and conflicts that came only from them (see BlockRemoval).
Result<BlockRemoval> RemoveStoredBlock(Backend& backend, std::int64_t loggerId,
                                       const std::string& mac, const Sha256Digest& sha256);

} // namespace quillon::archive
