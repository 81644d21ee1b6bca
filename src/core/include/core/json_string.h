#pragma once
// A JSON string literal of any text, without Qt: what the archive, the CLI and alarm delivery
// write as JSON share it.

#include <string>
#include <string_view>

namespace quillon {

// "text" with \", \\ and control characters escaped; other bytes (UTF-8) as they are.
std::string JsonQuoted(std::string_view text);

} // namespace quillon
