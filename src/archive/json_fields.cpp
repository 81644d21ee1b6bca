/*
 * Builds the JSON objects the programs print and record. Each field is appended to one text, with
 * a comma before every field but the first, and Close wraps the whole text in braces.
 */
#include "archive/json_fields.h"

#include "core/json_string.h"

namespace quillon::archive {

std::string JsonString(std::string_view text) {
  return JsonQuoted(text);
}

// Key writes the separator and the quoted key with its colon, and each public method then appends
// its value. For example, Text("a","x") followed by Number("b",2) gives "a":"x","b":2, which Close
// returns as {"a":"x","b":2}.
JsonFields& JsonFields::Key(std::string_view key) {
  if (!text_.empty())
    text_ += ',';
  text_ += JsonString(key) + ":";
  return *this;
}

JsonFields& JsonFields::Text(std::string_view key, std::string_view value) {
  Key(key).text_ += JsonString(value);
  return *this;
}

JsonFields& JsonFields::OptionalText(std::string_view key,
                                     const std::optional<std::string>& value) {
  // An absent value is written as JSON null, not as an empty string.
  Key(key).text_ += value ? JsonString(*value) : "null";
  return *this;
}

JsonFields& JsonFields::Number(std::string_view key, std::int64_t value) {
  Key(key).text_ += std::to_string(value);
  return *this;
}

JsonFields& JsonFields::Bool(std::string_view key, bool value) {
  Key(key).text_ += value ? "true" : "false";
  return *this;
}

JsonFields& JsonFields::Raw(std::string_view key, std::string_view json) {
  // The text is appended unchecked and unquoted, so it must be complete JSON or the whole object
  // stops being JSON.
  Key(key).text_ += json;
  return *this;
}

} // namespace quillon::archive
