#pragma once
// A signature block added to a report's PDF as a new version of the file: the bytes of the
// version signed stay as they are, and an update appended to them draws the block into the next
// empty place of the report's signature page. Reads only what the report's writer and this
// update write; pure C++.

#include "archive/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct SignatureBlock {
  std::string heading;            // drawn bold: "Signature 1: review"
  std::vector<std::string> lines; // UTF-8; each must be printable in Latin-1
  std::string footnote;           // small, fixed width: the SHA-256 of the version signed
};

// The signatures a report's PDF already carries (counted by its updates).
archive::Result<int> PdfSignatureCount(std::string_view pdf);

// pdf with block drawn into its next signature place; fails when the file is not laid out as a
// report with a signature page, when every place is taken, or when a text cannot be printed.
archive::Result<std::string> AddPdfSignature(std::string_view pdf, const SignatureBlock& block);

// Why text cannot go into a signature block (a character outside Latin-1, or a control
// character); empty when it can.
std::string UnprintableInSignature(std::string_view text);

} // namespace quillon
