#pragma once
// SHA-256 of a byte span, to name stored blocks by their content. Plain C++ so the formats keep
// no library dependency; a whole 8 MB log memory hashes in a few tens of milliseconds.

#include "bytes.h"

#include <array>
#include <cstdint>

namespace quillon {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(ByteSpan bytes);

} // namespace quillon
