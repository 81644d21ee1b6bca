#pragma once
// Commands that read a raw log file take any file, but say when it does not look like a raw
// block, so that figures drawn from random bytes are not taken for a log.

#include "core/bytes.h"

#include <string>
#include <string_view>

namespace quillon::cli {

// "warning: FILE does not look like a raw log block (REASONS); CONSEQUENCE", or empty when the
// bytes are whole 256-byte pages with the raw file's mark in byte 254.
std::string RawBlockWarning(std::string_view file, ByteSpan bytes, std::string_view consequence);

} // namespace quillon::cli
