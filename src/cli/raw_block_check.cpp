/*
 * Checks a raw log file's bytes for the two marks of a raw block: whole 256-byte pages, and the
 * mark in byte 254. It builds a single warning that names every mismatch, or returns an empty
 * string when both marks hold.
 */
#include "raw_block_check.h"

#include "core/log_memory.h"

#include <vector>

namespace quillon::cli {

namespace {

// The mark a raw log file carries in byte 254.
constexpr std::uint8_t kRawFileMark = 1;

} // namespace

std::string RawBlockWarning(std::string_view file, ByteSpan bytes, std::string_view consequence) {
  std::vector<std::string> oddities;
  if (bytes.size() % kLogPageSize != 0)
    oddities.push_back("its " + std::to_string(bytes.size()) +
                       " bytes are not a whole number of 256-byte pages");
  // A 200-byte file fails both checks: 200 is not a multiple of 256, and the file has no byte 254.
  // The warning then joins both reasons with "; ".
  if (bytes.size() <= kRawFileMarkerOffset)
    oddities.push_back("it is too short to hold the mark in byte 254");
  else if (bytes[kRawFileMarkerOffset] != kRawFileMark)
    oddities.push_back("byte 254 is " + std::to_string(bytes[kRawFileMarkerOffset]) + ", not 1");
  if (oddities.empty())
    return {};
  std::string text = "warning: " + std::string(file) + " does not look like a raw log block (";
  for (std::size_t i = 0; i < oddities.size(); ++i)
    text += (i > 0 ? "; " : "") + oddities[i];
  return text + "); " + std::string(consequence);
}

} // namespace quillon::cli
