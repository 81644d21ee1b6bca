#pragma once

namespace quillon {

// The Archive window and its dialogs share one text size.
inline constexpr int kArchiveFontPixels = 12;

} // namespace quillon
