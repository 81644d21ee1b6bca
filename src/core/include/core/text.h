#pragma once
// Texts the utility shows and traces, and the number rules behind them.

#include "bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// Fixed-point with one decimal after rounding to `precision` significant digits; scientific
// notation when the value has more integer digits than `precision` (23.456 -> "23.5",
// 99.96 -> "100.0", 104.7 -> "105.0", 123456.7 at precision 6 -> "123457.0").
std::string FormatReading(double value, int precision = 3);

// Magnus dew point (a = 17.62, b = 243.12 degC); nothing when humidity is not above 0.
std::optional<double> DewPoint(double temperatureC, double humidity);

// "AA:BB:CC:DD:EE:FF", upper-case.
std::string FormatMac(std::span<const std::uint8_t, 6> mac);
// "01.05": the version as the logger numbers it, two hexadecimal digits each.
std::string FirmwareVersionText(std::uint8_t major, std::uint8_t minor);
// "FW: V01.05"
std::string FormatFirmware(std::uint8_t major, std::uint8_t minor);
// "Device Time: 2022/05/18 - 14:03:59" from BCD yy MM dd hh mm ss.
std::string FormatDeviceTime(std::span<const std::uint8_t, 6> clockBcd);
// "QN-20S-TH" or "QN-22S-THL"; nothing for a model code and device type of no known logger.
std::optional<std::string> ModelCodeText(std::uint8_t modelCode, std::uint8_t deviceType);
// "QN-20S-TH Device", "QN-22S-THL Device", or "Unknow Device??" for any other answer.
std::string ModelName(std::uint8_t modelCode, std::uint8_t deviceType);
// "Data Log: Recording" or "Data Log: Stop".
std::string LogStateText(std::uint8_t running);
// "RSSI: -60dBm" for raw 0xFFC4; nothing for raw 0 (the label keeps its text).
std::optional<std::string> FormatRssi(std::uint16_t raw);

// Bytes from offset up to width, stopping before the first zero byte; clipped to the bytes given.
std::string DecodeTextField(ByteSpan reply, std::size_t offset, std::size_t width);

// Two upper-case hexadecimal digits.
std::string HexByte(std::uint8_t value);
// "%04X" of the value as a 32-bit integer: 00FD, and FFFFFF9C for -100.
std::string HexWord(std::int32_t value);

// Integer conversion as the operator's fields need it: optional sign, decimal digits, or a
// hexadecimal number written with a "0x" or "$" prefix. Nothing on any other text.
std::optional<std::int64_t> ParseInteger(std::string_view text);
// The message a failed integer conversion shows: "'abc' is not a valid integer value".
std::string IntegerConversionError(std::string_view text);

// Single-byte text, as the logger stores it and the windows write it (ISO 8859-1), in UTF-8, the
// encoding of the texts that boxes and the command line show: "K\xFChlraum" -> "Kühlraum".
std::string Latin1ToUtf8(std::string_view text);

} // namespace quillon
