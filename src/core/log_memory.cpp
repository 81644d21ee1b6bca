/*
 * Turns fixed-size log records into text and numbers: date and time texts, readings with a Magnus
 * dew point, CSV lines, segment and block list entries of a record table, and raw block file
 * header bytes. All text goes through TextWriter into FixedText buffers, which drops characters
 * past capacity instead of growing. DecodeRecord decodes one record on its own. ChartDecoder works
 * page by page: StartPage fills dewPoints_ for a page, caching the Magnus terms by raw value, and
 * Decode then takes each record's dew point by its index in that page, so StartPage must run for a
 * page before its records are decoded.
 */
#include "core/log_memory.h"

#include "core/text.h"

#include <charconv>
#include <cmath>

namespace quillon {

namespace {

// Writes characters into a FixedText's buffer, keeping the position in a local so that the
// compiler need not reload it after every character. Characters beyond the capacity are dropped.
class TextWriter {
public:
  // Writing starts at position 0, so earlier contents are overwritten; the text's length changes
  // only when FinishInto runs.
  template <std::size_t N> explicit TextWriter(FixedText<N>& text) : out_(text.buffer()) {}
  // pos_ never exceeds the buffer size, so the new length is always within capacity.
  template <std::size_t N> void FinishInto(FixedText<N>& text) const { text.resize(pos_); }

  void Put(char c) {
    if (pos_ < out_.size())
      out_[pos_++] = c;
  }
  void Put(std::string_view text) {
    for (char c : text)
      Put(c);
  }
  // Room for n characters at once, or an empty span when they do not fit.
  std::span<char> Claim(std::size_t n) {
    // pos_ never exceeds out_.size(), so the subtraction cannot wrap. A claim is all or nothing:
    // with 3 free characters and n = 5, nothing is claimed and pos_ stays put, so a number is
    // dropped whole rather than cut short.
    if (out_.size() - pos_ < n)
      return {};
    const std::span<char> room = out_.subspan(pos_, n);
    pos_ += n;
    return room;
  }

private:
  std::span<char> out_;
  std::size_t pos_ = 0;
};

// The pairs "00" to "99" back to back, with the pair of i at 2i; for 47, '4' and '7' sit at 94 and
// 95.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Two digits of a value below 100 at room[at].
void PutPair(std::span<char> room, std::size_t at, unsigned value) {
  // value must be below 100, or the reads run past the table.
  room[at] = kDigitPairs[2 * value];
  room[at + 1] = kDigitPairs[2 * value + 1];
}

// Decimal digits of an unsigned value.
void PutUnsigned(TextWriter& out, std::uint64_t value) {
  // Twenty characters hold the longest 64-bit value. Digits fill from the end, two at a time:
  // 12345 puts "45" at 18, "23" at 16 and '1' at 15, so n = 5.
  std::array<char, 20> digits{};
  std::size_t first = digits.size();
  while (value >= 100) {
    first -= 2;
    PutPair(digits, first, static_cast<unsigned>(value % 100));
    value /= 100;
  }
  if (value >= 10) {
    first -= 2;
    PutPair(digits, first, static_cast<unsigned>(value));
  } else {
    digits[--first] = static_cast<char>('0' + value);
  }
  const std::size_t n = digits.size() - first;
  const std::span<char> room = out.Claim(n);
  // When the whole number does not fit, none of it is written.
  if (room.size() == n) {
    std::copy_n(digits.begin() + static_cast<std::ptrdiff_t>(first), n, room.begin());
  }
}

// "%02d" of a small non-negative number: two digits at least, more when it needs them.
void PutTwoDigits(TextWriter& out, unsigned value) {
  // Values of 100 or more get all their digits; 123 gives "123".
  if (value >= 100)
    return PutUnsigned(out, value);
  const std::span<char> room = out.Claim(2);
  if (!room.empty())
    PutPair(room, 0, value);
}

// a + sep + b + sep + c, each "%02d": the date and time texts. Fields of a written record are
// almost always below 100, which takes one bounds check for the eight characters.
void PutThreeFields(TextWriter& out, unsigned a, char sep, unsigned b, unsigned c) {
  // When the eight characters do not fit, the field-by-field path still writes every whole field
  // that fits.
  if (a < 100 && b < 100 && c < 100) {
    const std::span<char> room = out.Claim(8);
    if (room.size() == 8) {
      PutPair(room, 0, a);
      room[2] = sep;
      PutPair(room, 3, b);
      room[5] = sep;
      PutPair(room, 6, c);
      return;
    }
  }
  PutTwoDigits(out, a);
  out.Put(sep);
  PutTwoDigits(out, b);
  out.Put(sep);
  PutTwoDigits(out, c);
}

struct RecordDate {
  unsigned yearOffset;
  unsigned month;
  unsigned day;
};

// Byte 0 holds the year offset in its top seven bits and the month's high bit in bit 0; byte 1
// holds the month's low three bits in its top three bits and the day in its low five. For bytes
// 0x30 and 0x8F: year 48 >> 1 = 24, month 0 * 8 + 4 = 4, day 15.
RecordDate ReadDate(LogRecordBytes record) {
  return {static_cast<unsigned>(record[0] >> 1),
          (record[0] & 0x01U) * 8 + static_cast<unsigned>(record[1] >> 5), record[1] & 0x1FU};
}

void PutDateText(TextWriter& out, LogRecordBytes record) {
  const RecordDate d = ReadDate(record);
  // The year is "20" followed by the offset, so 24 gives 2024; an offset of 100 or more lengthens
  // the year.
  out.Put('2');
  out.Put('0');
  PutThreeFields(out, d.yearOffset, '/', d.month, d.day);
}

void PutTimeText(TextWriter& out, LogRecordBytes record) {
  // Bytes 2 to 4 are hour, minute and second as stored, with no range check.
  PutThreeFields(out, record[2], ':', record[3], record[4]);
}

// Texts with a field beyond two digits: only records the logger never writes take this path.
[[gnu::cold, gnu::noinline]] void SetClockTextSlowly(LogRecordBytes record, ClockText& text,
                                                     bool date) {
  // Writes through TextWriter, so anything past the ClockText capacity is dropped.
  TextWriter out(text);
  if (date) {
    PutDateText(out, record);
  } else {
    PutTimeText(out, record);
  }
  out.FinishInto(text);
}

// The date and time texts of a record. Month and day always fit two digits; when year and time
// fields do too (every record the logger writes), the characters go straight to their places.
void SetDateText(LogRecordBytes record, ClockText& dateText) {
  const RecordDate d = ReadDate(record);
  // Seven bits allow offsets up to 127, so three digits can occur.
  if (d.yearOffset >= 100) [[unlikely]] {
    return SetClockTextSlowly(record, dateText, true);
  }
  // The fixed layout "20YY/MM/DD", ten characters, written in place.
  const std::span<char, 16> date = dateText.buffer();
  date[0] = '2';
  date[1] = '0';
  PutPair(date, 2, d.yearOffset);
  date[4] = '/';
  PutPair(date, 5, d.month);
  date[7] = '/';
  PutPair(date, 8, d.day);
  dateText.resize(10);
}

void SetTimeText(LogRecordBytes record, ClockText& timeText) {
  // Each byte can reach 255, which needs three digits.
  if (record[2] >= 100 || record[3] >= 100 || record[4] >= 100) [[unlikely]] {
    return SetClockTextSlowly(record, timeText, false);
  }
  const std::span<char, 16> time = timeText.buffer();
  PutPair(time, 0, record[2]);
  time[2] = ':';
  PutPair(time, 3, record[3]);
  time[5] = ':';
  PutPair(time, 6, record[4]);
  timeText.resize(8);
}

// Tenths as a single-precision value: the product is formed in double and stored as float.
float Tenths(double raw) {
  // A raw 235 gives 23.5.
  return static_cast<float>(raw * 0.1);
}

// Magnus formula (17.62, 243.12 degC) over the stored float values, in double:
// gamma = ln(humidity / 100) + 17.62 T / (243.12 + T); dew point = 243.12 gamma / (17.62 - gamma).
double MagnusHumidityTerm(float humidity) {
  // At humidity 0 the logarithm is minus infinity, which is why every caller first checks for
  // humidity above zero.
  return std::log(static_cast<double>(humidity) / 100.0);
}
double MagnusTemperatureTerm(float temperatureC) {
  const double t = temperatureC;
  return 17.62 * t / (243.12 + t);
}
float MagnusDewPointFromTerms(double humidityTerm, double temperatureTerm) {
  const double gamma = humidityTerm + temperatureTerm;
  // For 20 °C and 50 %: ln 0.5 = -0.693, 17.62 * 20 / 263.12 = 1.339, gamma = 0.646, dew point =
  // 243.12 * 0.646 / 16.974, about 9.3 °C.
  return static_cast<float>(243.12 * gamma / (17.62 - gamma));
}
// The caller ensures humidity > 0.
float MagnusDewPoint(float temperatureC, float humidity) {
  return MagnusDewPointFromTerms(MagnusHumidityTerm(humidity), MagnusTemperatureTerm(temperatureC));
}

struct RecordReadings {
  float temperatureC;
  float temperatureF;
  float humidity;
  float illuminance;
};

// Humidity is the big-endian 16-bit value of bytes 7 and 8, illuminance the big-endian 24-bit
// value of bytes 9 to 11, both in tenths; bytes 0x01 and 0xF4 give 500, that is 50.0.
RecordReadings ReadReadings(LogRecordBytes record) {
  RecordReadings r{};
  r.temperatureC = Tenths(RecordTemperatureRaw(record));
  // Fahrenheit comes from the already rounded float Celsius value: 23.5 gives 74.3.
  r.temperatureF = static_cast<float>(static_cast<double>(r.temperatureC) * 1.8 + 32.0);
  r.humidity = Tenths((record[7] << 8) | record[8]);
  r.illuminance = Tenths((record[9] << 16) | (record[10] << 8) | record[11]);
  return r;
}

void PutFixed1(TextWriter& out, float value) {
  const double scaled = static_cast<double>(value) * 10.0; // exact: 24 + 4 significant bits
  // Written as a negated comparison so that NaN also takes this branch.
  if (!(std::fabs(scaled) < 1e15)) {
    // Huge or not finite: rare, so let the library write it, with a decimal point whatever the
    // process locale says (printf would follow it).
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                         static_cast<double>(value), std::chars_format::fixed, 1);
    // When the conversion fails, nothing is written.
    out.Put(std::string_view(buffer.data(), ec == std::errc() ? end : buffer.data()));
    return;
  }
  // Under the default rounding mode nearbyint rounds half to even, as printf does on exact ties.
  const auto tenths = static_cast<std::int64_t>(std::nearbyint(scaled));
  // Negating cannot overflow, since the magnitude stays below 1e15.
  const auto magnitude = static_cast<std::uint64_t>(tenths < 0 ? -tenths : tenths);
  if (std::signbit(value))
    out.Put('-'); // printf keeps the sign of -0.04 as "-0.0"
  // 74.3 scales to 743, giving "74", '.', '3'.
  PutUnsigned(out, magnitude / 10);
  out.Put('.');
  out.Put(static_cast<char>('0' + magnitude % 10));
}

// High nibble first, upper-case digits.
void PutHexByte(TextWriter& out, std::uint8_t value) {
  constexpr std::string_view kUpperHex = "0123456789ABCDEF";
  out.Put(kUpperHex[value >> 4]);
  out.Put(kUpperHex[value & 0x0F]);
}

} // namespace

// ---- record table -------------------------------------------------------------------------

std::string FormatBlockStamp(const LogRecordTable& table, std::size_t offset) {
  // Gives "--" when HasBytes fails for a stamp at offset or when the stamp's first byte is zero;
  // the list builders compare against "--" to skip such slots.
  if (!HasBytes(table, offset, kBlockStampSize) || table[offset] == 0)
    return "--";
  FixedText<32> text;
  TextWriter out(text);
  out.Put("20");
  // The six bytes are printed as stored, as "20YY/MM/DD-hh:mm:ss"; bytes 24, 4, 15, 9, 5, 0 give
  // "2024/04/15-09:05:00".
  for (std::size_t i = 0; i < 6; ++i) {
    if (i > 0)
      out.Put(i < 3 ? '/' : i == 3 ? '-' : ':');
    PutTwoDigits(out, table[offset + i]);
  }
  out.FinishInto(text);
  return text.str();
}

namespace {
// "[3] 2024/..." for a segment (one digit), "(04) 2024/..." for a block (two digits).
std::string ListEntryText(char open, unsigned number, bool twoDigits, std::string_view close,
                          std::string_view stamp) {
  FixedText<32> text;
  TextWriter out(text);
  out.Put(open);
  if (twoDigits)
    PutTwoDigits(out, number);
  else
    PutUnsigned(out, number);
  out.Put(close);
  out.Put(stamp);
  out.FinishInto(text);
  return text.str();
}
} // namespace

std::vector<SegmentEntry> SegmentListEntries(const LogRecordTable& table) {
  std::vector<SegmentEntry> entries;
  for (int s = 0; s < kLogSegmentCount; ++s) {
    // A segment is listed by the stamp at the start of its row.
    std::string stamp = FormatBlockStamp(table, static_cast<std::size_t>(s) * kSegmentRowSize);
    if (stamp == "--")
      continue;
    // Each entry keeps the segment's index s, not its position in the list, because skipped
    // segments leave gaps.
    entries.push_back({s, ListEntryText('[', static_cast<unsigned>(s), false, "] ", stamp)});
  }
  return entries;
}

std::vector<BlockEntry> BlockListEntries(const LogRecordTable& table, int segment) {
  std::vector<BlockEntry> entries;
  // A segment outside the table gives an empty list.
  if (segment < 0 || segment >= kLogSegmentCount)
    return entries;
  for (int b = 0; b < kBlocksPerSegment; ++b) {
    // Block b's stamp lies b stamp sizes into the segment's row.
    const std::size_t offset = static_cast<std::size_t>(segment) * kSegmentRowSize +
                               static_cast<std::size_t>(b) * kBlockStampSize;
    std::string stamp = FormatBlockStamp(table, offset);
    if (stamp == "--")
      continue;
    entries.push_back({b, ListEntryText('(', static_cast<unsigned>(b), true, ") ", stamp)});
  }
  return entries;
}

namespace {
EntryNumber ParseEntryNumber(std::string_view entryText, std::size_t digits) {
  std::string_view taken = entryText;
  // "--" goes to ParseInteger whole, so it yields a conversion error. Any other text skips its
  // opening bracket and takes up to `digits` characters: "(04) 2024..." with 2 gives "04", that is
  // 4; a single character leaves nothing to convert.
  if (entryText != "--")
    taken = entryText.size() > 1 ? entryText.substr(1, digits) : "";
  // At most two characters: any number that converts fits an int.
  const auto value = ParseInteger(taken);
  if (!value)
    return {std::nullopt, IntegerConversionError(taken)};
  return {static_cast<int>(*value), {}};
}
} // namespace

EntryNumber ParseSegmentNumber(std::string_view entryText) {
  return ParseEntryNumber(entryText, 1);
}

EntryNumber ParseBlockNumber(std::string_view entryText) {
  return ParseEntryNumber(entryText, 2);
}

// ---- records ------------------------------------------------------------------------------

namespace {

void SetReadings(const RecordReadings& r, float dewPoint, SampleValues& values) {
  values.temperatureC = r.temperatureC;
  values.temperatureF = r.temperatureF;
  values.humidity = r.humidity;
  // With zero humidity, values.dewPoint keeps whatever it held before.
  if (r.humidity > 0.0F)
    values.dewPoint = dewPoint;
  values.illuminance = r.illuminance;
}

} // namespace

void DecodeRecord(LogRecordBytes record, SampleValues& values) {
  SetDateText(record, values.dateText);
  SetTimeText(record, values.timeText);
  const RecordReadings r = ReadReadings(record);
  // The dew point is computed only for positive humidity, since the logarithm of zero is not
  // finite.
  SetReadings(r, r.humidity > 0.0F ? MagnusDewPoint(r.temperatureC, r.humidity) : 0.0F, values);
}

namespace detail {

double ChartDecoder::HumidityTerm(std::uint16_t raw) {
  // A direct-mapped cache indexed by raw modulo its size, where a colliding value overwrites the
  // slot. Keys store raw + 1, so a slot whose key is 0 matches no raw value.
  Slot& slot = humidityTerms_[raw % humidityTerms_.size()];
  if (slot.key != raw + 1U)
    slot = {raw + 1U, MagnusHumidityTerm(Tenths(raw))};
  return slot.value;
}

double ChartDecoder::TemperatureTerm(std::int16_t raw) {
  // The signed raw value is reinterpreted as unsigned so that negative temperatures index the
  // table too; -5 becomes 65531.
  const auto bits = static_cast<std::uint16_t>(raw);
  Slot& slot = temperatureTerms_[bits % temperatureTerms_.size()];
  if (slot.key != bits + 1U)
    slot = {bits + 1U, MagnusTemperatureTerm(Tenths(raw))};
  return slot.value;
}

void ChartDecoder::StartPage(ByteSpan pageRecords) {
  // At most kRecordsPerPage records, and a trailing partial record is ignored.
  const std::size_t records = std::min(kRecordsPerPage, pageRecords.size() / kLogRecordSize);
  for (std::size_t k = 0; k < records; ++k) {
    const LogRecordBytes record = pageRecords.subspan(k * kLogRecordSize).first<kLogRecordSize>();
    const auto humidityRaw = static_cast<std::uint16_t>((record[7] << 8) | record[8]);
    // Zero humidity stores 0 as a placeholder; SetReadings leaves the dew point untouched in that
    // case anyway.
    dewPoints_[k] = humidityRaw == 0
                        ? 0.0F
                        : MagnusDewPointFromTerms(HumidityTerm(humidityRaw),
                                                  TemperatureTerm(RecordTemperatureRaw(record)));
  }
}

void ChartDecoder::Decode(LogRecordBytes record, std::size_t indexInPage, SampleValues& values) {
  // The two packed date bytes plus one. When the key matches the previous call's, the date text is
  // not rewritten, so values.dateText holds the right date only when the same SampleValues is
  // passed again.
  const std::uint32_t dateKey = ((record[0] << 8) | record[1]) + 1U;
  if (dateKey != lastDateKey_) {
    SetDateText(record, values.dateText);
    lastDateKey_ = dateKey;
  }
  SetTimeText(record, values.timeText);
  DecodeReadings(record, indexInPage, values);
}

void ChartDecoder::DecodeReadings(LogRecordBytes record, std::size_t indexInPage,
                                  SampleValues& values) {
  // indexInPage must follow the record order StartPage used for this page.
  SetReadings(ReadReadings(record), dewPoints_[indexInPage % dewPoints_.size()], values);
}

} // namespace detail

// Gives "YYYY/MM/DD-hh:mm:ss" built from the record's bytes.
PointLabelText PointLabel(LogRecordBytes record) {
  ClockText date;
  ClockText time;
  SetDateText(record, date);
  SetTimeText(record, time);
  PointLabelText label;
  label.append(date.view());
  label.push_back('-');
  label.append(time.view());
  return label;
}

// Reuses the texts already decoded into values.
PointLabelText PointLabel(const SampleValues& values) {
  PointLabelText label;
  label.append(values.dateText.view());
  label.push_back('-');
  label.append(values.timeText.view());
  return label;
}

std::string EofTraceLine(std::uint32_t eofLength) {
  FixedText<32> text;
  TextWriter out(text);
  out.Put("EOF Len:");
  PutUnsigned(out, eofLength);
  out.FinishInto(text);
  return text.str();
}

// ---- CSV ----------------------------------------------------------------------------------

std::string_view CsvHeader(std::uint8_t deviceType) {
  // Only the device type with light adds the Lux column.
  if (deviceType == kDeviceTypeWithLight)
    return "Date,Time,Temp C,Temp F,Humidity,Dew Point,Lux";
  return "Date,Time,Temp C,Temp F,Humidity,Dew Point";
}

// Characters beyond the CsvLine capacity are dropped.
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
    // Humidity cannot be negative here, so "Err" marks zero humidity, where no dew point exists.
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
  // Bytes 5 and 6 as four hex digits on each side of ':'. "TempC=>" plus 4 + 1 + 4 characters
  // fills the 16 exactly.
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
  // An image too small to hold the device type byte is left unchanged.
  if (image.size() <= kRawFileDeviceTypeOffset)
    return;
  image[kRawFileMarkerOffset] = 1;
  image[kRawFileDeviceTypeOffset] = deviceType;
}

// Any other value, and any image too short to hold the byte, counts as without light.
std::uint8_t DeviceTypeOfRawBlock(ByteSpan image) {
  if (image.size() > kRawFileDeviceTypeOffset &&
      image[kRawFileDeviceTypeOffset] == kDeviceTypeWithLight) {
    return kDeviceTypeWithLight;
  }
  return kDeviceTypeWithoutLight;
}

} // namespace quillon
