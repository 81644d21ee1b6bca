/*
 * Turns the logger's stored records into text: dates and times, readings with one decimal, CSV
 * lines, point labels and trace texts, plus segment and block lists built from the record table's
 * stamps. Record texts go through TextWriter, which fills a FixedText's buffer in place and drops
 * what does not fit. Records share one layout: a packed date in bytes 0 and 1, binary time in 2 to
 * 4, big-endian tenths for humidity (7 and 8) and light (9 to 11). Dew point is computed only when
 * humidity is above zero.
 */
#include "core/log.h"

#include "core/text.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace quillon {

namespace {

// Writes characters into a FixedText's buffer, keeping the position in a local so that the
// compiler need not reload it after every character; extra characters beyond the capacity are
// dropped.
class TextWriter {
public:
  // Writing starts at position 0 of the whole buffer; the text's length is set only by FinishInto,
  // so each use ends with it.
  template <std::size_t N> explicit TextWriter(FixedText<N>& text) : out_(text.buffer()) {}
  template <std::size_t N> void FinishInto(FixedText<N>& text) const { text.resize(pos_); }

  void Put(char c) {
    // Once pos_ reaches the buffer size, further characters are dropped without any sign, cutting
    // an overlong text short.
    if (pos_ < out_.size()) out_[pos_++] = c;
  }
  void Put(std::string_view text) {
    for (char c : text) Put(c);
  }

private:
  std::span<char> out_;
  std::size_t pos_ = 0;
};

// Decimal digits of an unsigned value.
void PutUnsigned(TextWriter& out, std::uint64_t value) {
  // Twenty places hold the largest 64-bit value; the do-while writes one digit even for zero, so 0
  // gives "0".
  std::array<char, 20> digits{};
  std::size_t first = digits.size();
  do {
    digits[--first] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = first; i < digits.size(); ++i) out.Put(digits[i]);
}

// "%02d" of a small non-negative number: two digits at least, more when it needs them.
void PutTwoDigits(TextWriter& out, unsigned value) {
  // 7 gives "07"; 123 gives "123", never clipped to two digits.
  if (value < 100) {
    out.Put(static_cast<char>('0' + value / 10));
    out.Put(static_cast<char>('0' + value % 10));
  } else {
    PutUnsigned(out, value);
  }
}

void PutDateText(TextWriter& out, LogRecordBytes record) {
  // Byte 0 holds the year after 2000 in its top seven bits and the month's high bit in its lowest;
  // byte 1 holds the month's low three bits and the day: 0x2C, 0xB2 gives "2022/05/18".
  const unsigned yearOffset = record[0] >> 1;
  const unsigned month = (record[0] & 0x01U) * 8 + (record[1] >> 5);
  const unsigned day = record[1] & 0x1FU;
  out.Put('2');
  out.Put('0');
  PutTwoDigits(out, yearOffset);
  out.Put('/');
  PutTwoDigits(out, month);
  out.Put('/');
  PutTwoDigits(out, day);
}

void PutTimeText(TextWriter& out, LogRecordBytes record) {
  PutTwoDigits(out, record[2]);
  out.Put(':');
  PutTwoDigits(out, record[3]);
  out.Put(':');
  PutTwoDigits(out, record[4]);
}

// Tenths as a single-precision value: the product is formed in double and stored as float.
float Tenths(double raw) { return static_cast<float>(raw * 0.1); }

// Magnus formula (17.62, 243.12 degC) over the stored float values; the caller ensures
// humidity > 0.
float MagnusDewPoint(float temperatureC, float humidity) {
  const double t = temperatureC;
  // gamma = ln(RH/100) + 17.62 t/(243.12 + t); at 100 % humidity the log term is 0 and the result
  // equals t.
  const double gamma = std::log(static_cast<double>(humidity) / 100.0) + 17.62 * t / (243.12 + t);
  return static_cast<float>(243.12 * gamma / (17.62 - gamma));
}

struct RecordReadings {
  float temperatureC;
  float temperatureF;
  float humidity;
  float illuminance;
};

RecordReadings ReadReadings(LogRecordBytes record) {
  RecordReadings r{};
  r.temperatureC = Tenths(RecordTemperatureRaw(record));
  // Fahrenheit comes from the already rounded float Celsius, not from the raw value.
  r.temperatureF = static_cast<float>(static_cast<double>(r.temperatureC) * 1.8 + 32.0);
  // Humidity is big-endian tenths in bytes 7 and 8 (0x01, 0xF4 is 500, so 50.0); light is a 24-bit
  // big-endian count of tenths in bytes 9 to 11.
  r.humidity = Tenths((record[7] << 8) | record[8]);
  r.illuminance = Tenths((record[9] << 16) | (record[10] << 8) | record[11]);
  return r;
}

void PutFixed1(TextWriter& out, float value) {
  const double scaled = static_cast<double>(value) * 10.0; // exact: 24 + 4 significant bits
  // The negated comparison also sends NaN here, since its comparisons are all false; the 1e15
  // bound keeps the int64 conversion below in range.
  if (!(std::fabs(scaled) < 1e15)) {
    // Huge or not finite: rare, so let the C library write it.
    std::array<char, 64> buffer{};
    const int n = std::snprintf(buffer.data(), buffer.size(), "%.1f", static_cast<double>(value));
    out.Put(std::string_view(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0));
    return;
  }
  // Under the default rounding mode nearbyint rounds half to even, as printf does on exact ties.
  const auto tenths = static_cast<std::int64_t>(std::nearbyint(scaled));
  // -23.46 scales to -234.6, rounds to -235 tenths, and is written as "-23.5" from magnitude 235.
  const auto magnitude = static_cast<std::uint64_t>(tenths < 0 ? -tenths : tenths);
  if (std::signbit(value)) out.Put('-'); // printf keeps the sign of -0.04 as "-0.0"
  PutUnsigned(out, magnitude / 10);
  out.Put('.');
  out.Put(static_cast<char>('0' + magnitude % 10));
}

void PutHexByte(TextWriter& out, std::uint8_t value) {
  constexpr std::string_view kUpperHex = "0123456789ABCDEF";
  out.Put(kUpperHex[value >> 4]);
  out.Put(kUpperHex[value & 0x0F]);
}

} // namespace

// ---- record table -------------------------------------------------------------------------

std::string FormatBlockStamp(const LogRecordTable& table, std::size_t offset) {
  // A stamp running past the table, or whose first byte is 0, is an empty slot shown as "--";
  // otherwise six binary bytes yy MM dd hh mm ss become "20yy/MM/dd-hh:mm:ss".
  if (!HasBytes(table, offset, kBlockStampSize) || table[offset] == 0) return "--";
  FixedText<32> text;
  TextWriter out(text);
  out.Put("20");
  for (std::size_t i = 0; i < 6; ++i) {
    if (i > 0) out.Put(i < 3 ? '/' : i == 3 ? '-' : ':');
    PutTwoDigits(out, table[offset + i]);
  }
  out.FinishInto(text);
  return text.str();
}

std::vector<SegmentEntry> SegmentListEntries(const LogRecordTable& table) {
  std::vector<SegmentEntry> entries;
  for (int s = 0; s < kLogSegmentCount; ++s) {
    std::string stamp = FormatBlockStamp(table, static_cast<std::size_t>(s) * kSegmentRowSize);
    // Empty segments are left out, so an entry's place in the list need not equal its number,
    // which the "[s] " prefix keeps.
    if (stamp != "--") entries.push_back({s, "[" + std::to_string(s) + "] " + stamp});
  }
  return entries;
}

std::vector<BlockEntry> BlockListEntries(const LogRecordTable& table, int segment) {
  std::vector<BlockEntry> entries;
  if (segment < 0 || segment >= kLogSegmentCount) return entries;
  for (int b = 0; b < kBlocksPerSegment; ++b) {
    const std::size_t offset = static_cast<std::size_t>(segment) * kSegmentRowSize +
                               static_cast<std::size_t>(b) * kBlockStampSize;
    std::string stamp = FormatBlockStamp(table, offset);
    if (stamp == "--") continue;
    FixedText<8> number;
    TextWriter out(number);
    PutTwoDigits(out, static_cast<unsigned>(b));
    out.FinishInto(number);
    entries.push_back({b, "(" + number.str() + ") " + stamp});
  }
  return entries;
}

namespace {
EntryNumber ParseEntryNumber(std::string_view entryText, std::size_t digits) {
  std::string_view taken = entryText;
  // Skips the opening bracket and takes `digits` characters: "[3] ..." with 1 gives "3", "(07)
  // ..." with 2 gives "07"; "--" and one-character texts fail with the conversion message.
  if (entryText != "--") taken = entryText.size() > 1 ? entryText.substr(1, digits) : "";
  const auto value = ParseInteger(taken);
  if (!value || *value < std::numeric_limits<int>::min() ||
      *value > std::numeric_limits<int>::max()) {
    return {std::nullopt, IntegerConversionError(taken)};
  }
  return {static_cast<int>(*value), {}};
}
} // namespace

EntryNumber ParseSegmentNumber(std::string_view entryText) {
  return ParseEntryNumber(entryText, 1);
}

EntryNumber ParseBlockNumber(std::string_view entryText) { return ParseEntryNumber(entryText, 2); }

// ---- records ------------------------------------------------------------------------------

namespace detail {

void ComputeDewPoints(ByteSpan pageRecords, PageDewPoints& dewPoints) {
  // Only whole records count, at most kRecordsPerPage; a trailing partial record is ignored and
  // later dewPoints entries keep their contents.
  const std::size_t records = std::min(kRecordsPerPage, pageRecords.size() / kLogRecordSize);
  for (std::size_t k = 0; k < records; ++k) {
    const LogRecordBytes record = pageRecords.subspan(k * kLogRecordSize).first<kLogRecordSize>();
    const RecordReadings r = ReadReadings(record);
    dewPoints[k] = r.humidity > 0.0F ? MagnusDewPoint(r.temperatureC, r.humidity) : 0.0F;
  }
}

void DecodeRecordWithDewPoint(LogRecordBytes record, float dewPoint, SampleValues& values) {
  TextWriter date(values.dateText);
  PutDateText(date, record);
  date.FinishInto(values.dateText);
  TextWriter time(values.timeText);
  PutTimeText(time, record);
  time.FinishInto(values.timeText);
  const RecordReadings r = ReadReadings(record);
  values.temperatureC = r.temperatureC;
  values.temperatureF = r.temperatureF;
  values.humidity = r.humidity;
  // When humidity is not above 0, dewPoint is not written and keeps what it held, so the
  // precomputed 0 is never shown.
  if (r.humidity > 0.0F) values.dewPoint = dewPoint;
  values.illuminance = r.illuminance;
}

} // namespace detail

void DecodeRecord(LogRecordBytes record, SampleValues& values) {
  const RecordReadings r = ReadReadings(record);
  const float dewPoint = r.humidity > 0.0F ? MagnusDewPoint(r.temperatureC, r.humidity) : 0.0F;
  detail::DecodeRecordWithDewPoint(record, dewPoint, values);
}

PointLabelText PointLabel(const SampleValues& values) {
  PointLabelText label;
  label.append(values.dateText.view());
  label.push_back('-');
  label.append(values.timeText.view());
  return label;
}

std::string EofTraceLine(std::uint32_t eofLength) {
  return "EOF Len:" + std::to_string(eofLength);
}

// ---- CSV ----------------------------------------------------------------------------------

std::string_view CsvHeader(std::uint8_t deviceType) {
  // The Lux column appears only for kDeviceTypeWithLight; FormatCsvLine tests the same value, so
  // header and lines agree for the same device type.
  if (deviceType == kDeviceTypeWithLight) return "Date,Time,Temp C,Temp F,Humidity,Dew Point,Lux";
  return "Date,Time,Temp C,Temp F,Humidity,Dew Point";
}

CsvLine FormatCsvLine(LogRecordBytes record, std::uint8_t deviceType) {
  CsvLine line;
  TextWriter out(line);
  PutDateText(out, record);
  out.Put(',');
  PutTimeText(out, record);
  const RecordReadings r = ReadReadings(record);
  out.Put(',');
  PutFixed1(out, r.temperatureC);
  out.Put(',');
  PutFixed1(out, r.temperatureF);
  out.Put(',');
  PutFixed1(out, r.humidity);
  out.Put(',');
  if (r.humidity > 0.0F) {
    PutFixed1(out, MagnusDewPoint(r.temperatureC, r.humidity));
  } else {
    // The logarithm of a humidity not above 0 is undefined, so this column shows "Err".
    out.Put("Err");
  }
  if (deviceType == kDeviceTypeWithLight) {
    out.Put(',');
    PutFixed1(out, r.illuminance);
  }
  out.FinishInto(line);
  return line;
}

FixedText<16> CsvTraceText(LogRecordBytes record) {
  FixedText<16> text;
  TextWriter out(text);
  out.Put("TempC=>");
  // Bytes 5 and 6 are written twice, giving 16 characters such as "TempC=>00EB:00EB".
  PutHexByte(out, record[5]);
  PutHexByte(out, record[6]);
  out.Put(':');
  PutHexByte(out, record[5]);
  PutHexByte(out, record[6]);
  out.FinishInto(text);
  return text;
}

FixedText<64> FormatFloatFixed1(float value) {
  FixedText<64> text;
  TextWriter out(text);
  PutFixed1(out, value);
  out.FinishInto(text);
  return text;
}

// ---- raw block file -----------------------------------------------------------------------

void PrepareRawBlockFile(MutableByteSpan image, std::uint8_t deviceType) {
  // An image too short to hold the device-type byte is left untouched; otherwise the marker byte
  // is set to 1.
  if (image.size() <= kRawFileDeviceTypeOffset) return;
  image[kRawFileMarkerOffset] = 1;
  image[kRawFileDeviceTypeOffset] = deviceType;
}

std::uint8_t DeviceTypeOfRawBlock(ByteSpan image) {
  // Any other value, or a too-short image, reads as the device without light; the marker byte is
  // not checked.
  if (image.size() > kRawFileDeviceTypeOffset &&
      image[kRawFileDeviceTypeOffset] == kDeviceTypeWithLight) {
    return kDeviceTypeWithLight;
  }
  return kDeviceTypeWithoutLight;
}

} // namespace quillon
