/*
 * Decodes and encodes the fields that several request handlers share: a byte sum over a span, BCD
 * date and time pairs to and from chrono time points, and a length-prefixed ASCII name at fixed
 * frame offsets. Each decoder returns nullopt, never a partial value, when any part fails.
 */
#include "request_fields.h"

#include "wire_bytes.h"

#include <algorithm>
#include <numeric>

namespace quillon::sim {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

std::uint32_t ByteSum(std::span<const std::uint8_t> bytes) {
  // The uint32_t initial value makes the sum wrap modulo 2^32; an empty span gives 0.
  return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

std::optional<std::chrono::sys_seconds> FromBcdDateTime(std::uint32_t date, std::uint32_t time) {
  const auto yy = FromBcd(static_cast<std::uint8_t>(date >> 16));
  const auto mm = FromBcd(static_cast<std::uint8_t>(date >> 8));
  const auto dd = FromBcd(static_cast<std::uint8_t>(date));
  const auto h = FromBcd(static_cast<std::uint8_t>(time >> 16));
  const auto m = FromBcd(static_cast<std::uint8_t>(time >> 8));
  const auto s = FromBcd(static_cast<std::uint8_t>(time));
  if (!yy || !mm || !dd || !h || !m || !s || *h > 23 || *m > 59 || *s > 59) {
    return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year{2000 + *yy},
                                        std::chrono::month{static_cast<unsigned>(*mm)},
                                        std::chrono::day{static_cast<unsigned>(*dd)}};
  // ok() rejects month 0 or above 12 and days past the month's end, such as 0x230229, because 2023
  // has no 29 February.
  if (!ymd.ok()) {
    return std::nullopt;
  }
  return std::chrono::sys_days{ymd} + hours{*h} + minutes{*m} + seconds{*s};
}

std::uint32_t BcdDate(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  // The year is stored as its offset from 2000, the inverse of the 2000 + yy in FromBcdDateTime.
  return std::uint32_t{ToBcd(static_cast<int>(ymd.year()) - 2000)} << 16 |
         std::uint32_t{ToBcd(static_cast<int>(static_cast<unsigned>(ymd.month())))} << 8 |
         ToBcd(static_cast<int>(static_cast<unsigned>(ymd.day())));
}

std::optional<std::string> NameField(std::span<const std::uint8_t> frame) {
  if (frame.size() < 18) {
    return std::nullopt;
  }
  const std::size_t n = frame[16];
  // Byte 16 is the length and the name starts at byte 17, so 18 bytes is the least frame holding a
  // one-byte name; a zero length or a name running past the frame fails.
  if (n == 0 || 17 + n > frame.size()) {
    return std::nullopt;
  }
  std::string name(frame.begin() + 17, frame.begin() + 17 + static_cast<std::ptrdiff_t>(n));
  const bool printable =
      std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (!printable) {
    return std::nullopt;
  }
  return name;
}

} // namespace quillon::sim
