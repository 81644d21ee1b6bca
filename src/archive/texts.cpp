// The texts of the archive: MAC spellings, range times, digests, stored texts made safe to print,
// the local UTC offset.
#include "archive/archive.h"

#include "hex_digit.h"

#include "core/text.h"

#include <charconv>
#include <ctime>

namespace quillon::archive {

namespace {

// Reads exactly width digits at text[at].
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t width) {
  // A field running past the end yields nothing instead of reading out of range.
  if (at + width > text.size())
    return std::nullopt;
  int value = 0;
  const char* begin = text.data() + at;
  const auto [end, error] = std::from_chars(begin, begin + width, value);
  // All width characters must be consumed. For example, "1:" with width 2 stops after one
  // character and fails.
  if (error != std::errc() || end != begin + width)
    return std::nullopt;
  return value;
}

} // namespace

// Separators ':', '-' and '.' are dropped wherever they appear and in any number. Exactly 12 hex
// digits must remain, and they are written back from kHex in pairs. Example: "00.11.22.33.44.55"
// becomes "00:11:22:33:44:55".
std::optional<std::string> NormalizeMac(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (const char c : text) {
    if (c == ':' || c == '-' || c == '.')
      continue;
    if (HexDigitValue(c) < 0)
      return std::nullopt;
    digits += c;
  }
  if (digits.size() != 12)
    return std::nullopt;
  std::string mac;
  for (std::size_t i = 0; i < 12; ++i) {
    // A colon goes before every even index except 0, so 12 digits give 6 pairs, 5 colons and 17
    // characters.
    if (i != 0 && i % 2 == 0)
      mac += ':';
    mac += kHex[HexDigitValue(digits[i])];
  }
  return mac;
}

// Accepts "YYYY-MM-DD" (10 characters) or "YYYY-MM-DDTHH:MM:SS" (19 characters). A date alone as
// the To edge means 23:59:59 of that day, so the whole day is included.
std::optional<LoggerSeconds> ParseRangeTime(std::string_view text, RangeEdge edge) {
  if (text.size() != 10 && text.size() != 19)
    return std::nullopt;
  // The length check above ensures that indexes 4 and 7 exist.
  if (text[4] != '-' || text[7] != '-')
    return std::nullopt;
  const std::optional<int> year = Digits(text, 0, 4);
  const std::optional<int> month = Digits(text, 5, 2);
  const std::optional<int> day = Digits(text, 8, 2);
  LoggerClockFields fields;
  if (!year || !month || !day)
    return std::nullopt;
  fields.year = *year;
  fields.month = *month;
  fields.day = *day;
  if (text.size() == 19) {
    if (text[10] != 'T' || text[13] != ':' || text[16] != ':')
      return std::nullopt;
    const std::optional<int> hour = Digits(text, 11, 2);
    const std::optional<int> minute = Digits(text, 14, 2);
    const std::optional<int> second = Digits(text, 17, 2);
    if (!hour || !minute || !second)
      return std::nullopt;
    fields.hour = *hour;
    fields.minute = *minute;
    fields.second = *second;
  } else if (edge == RangeEdge::To) {
    fields.hour = 23;
    fields.minute = 59;
    fields.second = 59;
  }
  const LoggerSeconds seconds = ToLoggerSeconds(fields);
  // A date that does not exist (2024-02-30) does not come back the same.
  const LoggerClockFields back = FromLoggerSeconds(seconds);
  if (back.year != fields.year || back.month != fields.month || back.day != fields.day ||
      back.hour != fields.hour || back.minute != fields.minute || back.second != fields.second)
    return std::nullopt;
  return seconds;
}

// Dates are written with slashes and every field is zero-padded, for example "2024/03/05
// 07:08:09".
std::string FormatLoggerTime(LoggerSeconds seconds) {
  const LoggerClockFields f = FromLoggerSeconds(seconds);
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", f.year, f.month,
                              f.day, f.hour, f.minute, f.second);
  return std::string(text, static_cast<std::size_t>(n));
}

// Lower-case hex, two characters per byte with the high nibble first; ParseDigestHex reads this
// form back.
std::string DigestHex(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

// The text must be exactly two characters per digest byte, and every character must be a hex
// digit. Otherwise nothing is returned and no partial digest is produced.
std::optional<Sha256Digest> ParseDigestHex(std::string_view text) {
  Sha256Digest digest{};
  if (text.size() != digest.size() * 2)
    return std::nullopt;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = HexDigitValue(text[2 * i]);
    const int low = HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

namespace {

// The length of the UTF-8 sequence at text[at] when it is one well-formed character that
// prints (not a C1 control, U+0080..U+009F); 0 otherwise.
std::size_t PrintableUtf8Length(std::string_view text, std::size_t at) {
  // Lead bytes C0, C1 and F5 and above are never accepted, and neither is a continuation byte that
  // appears without a lead byte.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size())
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  // smallest[length] rejects overlong 3- and 4-byte forms. The surrogate check and the 0xA0 floor
  // reject surrogates and C1 controls. Example: C2 85 decodes to U+0085, so 0 is returned and
  // EscapedText writes "\xc2\x85".
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
      code < 0xA0)
    return 0;
  return length;
}

} // namespace

// Falls back to the stored caption when there is no model. An unknown code and type pair becomes
// "model code XX type N".
std::string ModelWords(const LoggerSummary& logger) {
  if (!logger.model)
    return logger.modelCaption;
  if (std::optional<std::string> code = ModelCodeText(logger.model->code, logger.model->deviceType))
    return *code;
  return "model code " + HexByte(logger.model->code) + " type " +
         std::to_string(logger.model->deviceType);
}

std::string FirmwareWords(const LoggerSummary& logger) {
  if (!logger.firmware)
    return logger.firmwareCaption;
  return FirmwareVersionText(logger.firmware->major, logger.firmware->minor);
}

// Printable ASCII passes through, with backslash and double quote escaped. Well-formed printable
// UTF-8 sequences are copied whole, and newline, carriage return and tab get their named escapes.
// Every other byte, including each byte of a malformed sequence, becomes \x followed by two
// lower-case hex digits.
std::string EscapedText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      if (c == '\\' || c == '"')
        escaped += '\\';
      escaped += static_cast<char>(c);
      ++i;
      continue;
    }
    // Only bytes of 0x80 and above are tried as UTF-8. Controls below 0x20 and 0x7F fall through
    // to the switch.
    if (const std::size_t length = c >= 0x80 ? PrintableUtf8Length(text, i) : 0; length > 0) {
      escaped.append(text.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
    case '\n':
      escaped += "\\n";
      break;
    case '\r':
      escaped += "\\r";
      break;
    case '\t':
      escaped += "\\t";
      break;
    default:
      escaped += "\\x";
      escaped += kHex[c >> 4];
      escaped += kHex[c & 0x0F];
    }
    ++i;
  }
  return escaped;
}

// Returns the offset east of UTC, in seconds, for that instant in the process's local zone. If
// localtime_r fails, the result is 0.
std::int32_t LocalUtcOffsetSeconds(std::int64_t unixSeconds) {
  const auto time = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr)
    return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

} // namespace quillon::archive
