#pragma once
// The texts file dialogs are given: a "name|pattern" filter and default extensions.

#include <string>
#include <string_view>

namespace quillon {

// "qnb|*.qnb" -> "qnb (*.qnb)"; several pairs are joined with ";;" and a pattern list
// "*.a;*.b" becomes "*.a *.b". A description without a pattern matches every file.
std::string ToQtNameFilter(std::string_view filter);

// Appends "." + extension when the file part of name has no extension of its own. A leading
// dot of extension is ignored; an empty extension or name leaves name as it is.
std::string WithDefaultExtension(std::string name, std::string_view extension);

} // namespace quillon
