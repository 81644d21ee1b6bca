#pragma once
// JSON text for what the programs print and record in the audit trail: strings escaped whole
// (quotes, backslashes, control characters), numbers without the process locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::archive {

// "text" with \", \\ and control characters escaped; other bytes (UTF-8) as they are.
std::string JsonString(std::string_view text);

// {"key":value,...} built one field at a time, in the order added.
class JsonFields {
public:
  JsonFields& Text(std::string_view key, std::string_view value);
  JsonFields& OptionalText(std::string_view key, const std::optional<std::string>& value);
  JsonFields& Number(std::string_view key, std::int64_t value);
  JsonFields& Bool(std::string_view key, bool value);
  // value is JSON already.
  JsonFields& Raw(std::string_view key, std::string_view json);
  std::string Close() const { return "{" + text_ + "}"; }

private:
  JsonFields& Key(std::string_view key);
  std::string text_;
};

} // namespace quillon::archive
