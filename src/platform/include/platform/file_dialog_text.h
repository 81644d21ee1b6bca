#pragma once
// The texts file dialogs are given: a "name|pattern" filter and default extensions.

#include <string>
#include <string_view>

namespace quillon {

// "qnb|*.qnb" -> "qnb (*.qnb)"; several pairs are joined with ";;" and a pattern list
// "*.a;*.b" becomes "*.a *.b". A description without a pattern matches every file.
std::string ToQtNameFilter(std::string_view filter);

// The suffix a default extension stands for, without its dot: "bin" for "bin", ".bin" and the
// pattern "*.bin"; empty for "*" (no one extension).
std::string_view DefaultSuffix(std::string_view extension);

// Appends "." + DefaultSuffix(extension) when the file part of name has no extension of its own.
// An empty suffix or name leaves name as it is.
std::string WithDefaultExtension(std::string name, std::string_view extension);

} // namespace quillon
