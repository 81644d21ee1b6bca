/*
 * Hashes a stored block's bytes exactly as stored; the device type is not used.
 */
#include "archive/archive.h"

namespace quillon::archive {

Sha256Digest StoredBlockSha256(ByteSpan storedBytes, std::uint8_t /*deviceType*/) {
  return Sha256(storedBytes);
}

} // namespace quillon::archive
