/*
 * Converts a "name|pattern" filter text into Qt's name-filter form and gives a chosen file name a
 * default extension. Split serves both the split into pairs and the split of each pattern list,
 * and WithDefaultExtension relies on DefaultSuffix to strip a leading "*" and then a leading ".".
 */
#include "platform/file_dialog_text.h"

#include <vector>

namespace quillon {
namespace {

// Empty fields are kept, so "a||b" gives "a", "", "b", and an empty text gives one empty field.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    fields.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

} // namespace

std::string ToQtNameFilter(std::string_view filter) {
  if (filter.empty())
    return {};
  const std::vector<std::string_view> fields = Split(filter, '|');
  std::string result;
  // Fields go in pairs of description and patterns, and empty patterns are skipped. For example,
  // "Text|*.a;;*.b|All" gives "Text (*.a *.b);;All (*)" because the last description has no
  // pattern.
  for (std::size_t i = 0; i < fields.size(); i += 2) {
    std::string patterns;
    if (i + 1 < fields.size()) {
      for (std::string_view pattern : Split(fields[i + 1], ';')) {
        if (pattern.empty())
          continue;
        if (!patterns.empty())
          patterns += ' ';
        patterns += pattern;
      }
    }
    if (patterns.empty())
      patterns.push_back('*'); // GCC 12 warns falsely on assigning a literal here
    if (!result.empty())
      result += ";;";
    result.append(fields[i]).append(" (").append(patterns).append(")");
  }
  return result;
}

std::string_view DefaultSuffix(std::string_view extension) {
  if (extension.starts_with('*'))
    extension.remove_prefix(1);
  // At most one star and one dot are removed, so "*.bin" gives "bin" and "*" gives nothing.
  if (extension.starts_with('.'))
    extension.remove_prefix(1);
  return extension;
}

std::string WithDefaultExtension(std::string name, std::string_view extension) {
  extension = DefaultSuffix(extension);
  if (name.empty() || extension.empty())
    return name;
  const std::size_t fileStart = name.find_last_of('/') + 1; // npos + 1 == 0
  // Any dot after the last slash counts as an extension, so ".hidden" stays as it is while
  // "/tmp/log" with "*.qnb" becomes "/tmp/log.qnb".
  if (name.find('.', fileStart) == std::string::npos)
    name.append(".").append(extension);
  return name;
}

} // namespace quillon
