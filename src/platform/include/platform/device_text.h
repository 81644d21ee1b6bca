#pragma once
// Single-byte device text (ISO 8859-1, one byte a character, as the logger stores it) in the
// windows' strings, and back.

#include <QString>

#include <string>
#include <string_view>

namespace quillon {

QString FromDeviceText(std::string_view text);
// A character above U+00FF has no byte: callers that take typed text refuse it first.
std::string ToDeviceText(const QString& text);

} // namespace quillon
