#pragma once
// Rules of the data logger window: the sampling interval text, the schedule's BCD dates and
// times, the trigger sources of each model and the limit ranges of the output rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// ---- sampling interval ----
// The largest interval the logger's 24-bit field carries.
inline constexpr std::uint32_t kMaxIntervalSeconds = 0xFFFFFF;

// A text that reads back to exactly these seconds: whole hours as "2 Hr", whole minutes as
// "15 Min", anything else as "90 Sec" ("0 Sec" for 0).
std::string ExactIntervalText(std::uint32_t seconds);

// The operator's interval text ("5 Sec", "2 min", "1 h", "90"): a whole number, then a unit in
// any case (S, Sec, Second(s); M, Min, Minute(s); H, Hr, Hour(s), and their plurals) or none for
// seconds. Any other text is refused with its message rather than read as some other interval.
struct IntervalReading {
  std::optional<std::uint32_t> seconds;
  std::string error; // the message to show when seconds is empty
};
IntervalReading ReadIntervalText(std::string_view text);

// ---- schedule dates and times (BCD 0xYYMMDD and 0xhhmmss, years 2000 to 2099) ----
struct CalendarDate {
  int year = 2000;
  int month = 1;
  int day = 1;
};
struct ClockTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
};
// Nothing when the value is not a real date (or time) written in BCD.
std::optional<CalendarDate> DateOfBcd(std::uint32_t bcd);
std::optional<ClockTime> TimeOfBcd(std::uint32_t bcd);
// Nothing for a year outside 2000..2099 or a date that does not exist.
std::optional<std::uint32_t> BcdOfDate(const CalendarDate& date);
std::optional<std::uint32_t> BcdOfTime(const ClockTime& time);
// "hh:mm:ss" with a real time of day; nothing otherwise.
std::optional<ClockTime> ReadClockTime(std::string_view text);

// ---- output trigger rules ----
// Codes 0 (disabled) to 4 on the model without light sensor (type 1), 0 to 5 on the others.
std::uint8_t TriggerSourceCount(std::uint8_t deviceType);
// Momentary outputs travel as 5; any other non-zero mode the logger reports means momentary too.
inline constexpr std::uint8_t kModeLatch = 0;
inline constexpr std::uint8_t kModeMomentary = 5;

struct LimitRange {
  float min = 0.0F;
  float max = 0.0F;
};
// The limits allowed for a source on output 0 (DO0) or 1 (DO1); nothing for a source whose
// limits are not checked (0 and unknown codes).
std::optional<LimitRange> AllowedLimits(int output, std::uint8_t source);

// "%.1f" of a limit, as the edits show it.
std::string LimitText(float value);
// A typed limit as a number rounded to one decimal; nothing when it is not a finite number.
std::optional<float> ReadLimit(std::string_view text);
// The message of a limit that does not convert: "'abc' is not a valid floating point value".
std::string FloatConversionError(std::string_view text);

// The checked limits of one output, or the message that ends the Apply ("DO0 Lower Range
// Error!!", "DO1 Upper to Float Exception : ...").
struct RuleLimits {
  float lower = 0.0F;
  float upper = 0.0F;
  std::string error; // empty when the limits passed
};
RuleLimits CheckRuleLimits(int output, std::uint8_t source, std::string_view lowerText,
                           std::string_view upperText);

} // namespace quillon
