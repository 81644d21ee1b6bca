#include "archive/archive.h"

namespace quillon::archive {

Sha256Digest StoredBlockSha256(ByteSpan storedBytes) {
  return Sha256(storedBytes);
}

} // namespace quillon::archive
