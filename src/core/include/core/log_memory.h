#pragma once
// The logger's log memory as stored: block stamps, records, the walks that feed the chart and the
// CSV export, and the raw block file. Everything here works on spans of the bytes that are valid;
// nothing allocates per record.

#include "bytes.h"
#include "fixed_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Geometry of the log memory as the utility addresses it.
inline constexpr std::size_t kLogMemorySize = 8 * 1024 * 1024;
inline constexpr std::size_t kLogSegmentSize = 0x100000;
inline constexpr std::size_t kLogBlockSize = 0x10000;
inline constexpr std::size_t kLogPageSize = 256;
inline constexpr std::size_t kLogRecordSize = 12;
inline constexpr std::size_t kRecordsPerPage = 21;
inline constexpr int kLogSegmentCount = 8;
inline constexpr int kBlocksPerSegment = 16;
inline constexpr std::size_t kRecordsPerBlock = kLogBlockSize / kLogPageSize * kRecordsPerPage;
inline constexpr std::size_t kRecordsPerMemory = kLogMemorySize / kLogPageSize * kRecordsPerPage;
// The image has room beyond the memory for a stream's overshoot and for loaded files.
inline constexpr std::size_t kLogImageSize = 9'437'184;
inline constexpr std::size_t kLogRecordTableSize = 1024;
inline constexpr std::size_t kBlockStampSize = 8;
inline constexpr std::size_t kSegmentRowSize = kBlockStampSize * kBlocksPerSegment;
inline constexpr std::uint8_t kErasedByte = 0xFF;

// Raw block file (.qnb): the block itself, with two marker bytes in the record-free tail of page 0.
inline constexpr std::size_t kRawBlockFileSize = kLogBlockSize;
inline constexpr std::size_t kRawFileMarkerOffset = 254;
inline constexpr std::size_t kRawFileDeviceTypeOffset = 255;
inline constexpr std::uint8_t kDeviceTypeWithLight = 10;
inline constexpr std::uint8_t kDeviceTypeWithoutLight = 1;

using LogRecordTable = std::array<std::uint8_t, kLogRecordTableSize>;
using LogRecordBytes = std::span<const std::uint8_t, kLogRecordSize>;

// Start of a block in log memory: segment * 1 MB + block * 64 KB.
constexpr std::uint32_t BlockStartAddress(int segment, int block) {
  return static_cast<std::uint32_t>(segment) * kLogSegmentSize +
         static_cast<std::uint32_t>(block) * kLogBlockSize;
}

// "2024/05/09" and "14:05:00"; up to 11 characters each for out-of-range fields ("20127/15/31").
using ClockText = FixedText<16>;
// Date text + "-" + time text.
using PointLabelText = FixedText<32>;

// The decoded values of the last record (or live reading) shown on the chart.
struct SampleValues {
  ClockText dateText;
  ClockText timeText;
  float temperatureC = 0.0F;
  float temperatureF = 0.0F;
  float humidity = 0.0F;
  float dewPoint = 0.0F;
  float illuminance = 0.0F;
};

// ---- record table -------------------------------------------------------------------------

// "--" for an entry not in use (year 0) or not inside the table, else "2024/03/09-14:05:00".
std::string FormatBlockStamp(const LogRecordTable& table, std::size_t offset);

struct SegmentEntry {
  int segment = 0;
  std::string text; // "[3] 2024/03/09-14:05:00"
};
struct BlockEntry {
  int block = 0;
  std::string text; // "(04) 2024/03/09-14:05:00"
};

// Segments whose block 0 is in use, in segment order.
std::vector<SegmentEntry> SegmentListEntries(const LogRecordTable& table);
// Used blocks of one segment, in block order; none for a segment outside 0..7.
std::vector<BlockEntry> BlockListEntries(const LogRecordTable& table, int segment);

// Numbers read back from an entry text: the segment from its second character, the block from
// its second and third. A text that does not convert ("--" of an empty list) gives the integer
// conversion error message of the characters taken.
struct EntryNumber {
  std::optional<int> number;
  std::string error; // set when number is empty
};
EntryNumber ParseSegmentNumber(std::string_view entryText);
EntryNumber ParseBlockNumber(std::string_view entryText);

// ---- records ------------------------------------------------------------------------------

constexpr bool IsErasedRecord(LogRecordBytes record) {
  return record[0] == kErasedByte;
}

// The signed temperature field in tenths of a degree; below zero it is two's complement.
constexpr std::int16_t RecordTemperatureRaw(LogRecordBytes record) {
  return static_cast<std::int16_t>((record[5] << 8) | record[6]);
}

// Decodes one record into values. The dew point keeps its previous value when humidity is 0.
void DecodeRecord(LogRecordBytes record, SampleValues& values);

// date text + "-" + time text
PointLabelText PointLabel(const SampleValues& values);

// ---- walks --------------------------------------------------------------------------------

// How a walk ended. eofLength is the page counter ("EOF Len:" + it) when the walk went through the
// pages up to the byte count; empty when an erased record ended it first.
struct LogWalkEnd {
  std::size_t recordsVisited = 0;
  std::optional<std::uint32_t> eofLength;
};

// The bytes a walk may read of a count: never more than the image holds.
inline ByteSpan LogBytesToWalk(ByteSpan image, std::size_t count) {
  return image.first(std::min(count, image.size()));
}

// "EOF Len:65536"
std::string EofTraceLine(std::uint32_t eofLength);

namespace detail {
// Walks the pages of `valid` (the bytes actually held, so its size is the byte count). For each
// page it first hands onPage the records that lie wholly inside `valid` (at most 21), then offers
// them one by one to onRecord(record, index in page), which returns false to stop the walk. After
// each page the counter grows by 256 and the walk ends once it reaches the count, so a count that
// is not a multiple of 256 still finishes its last page.
template <typename OnPage, typename OnRecord>
LogWalkEnd WalkPages(ByteSpan valid, OnPage&& onPage, OnRecord&& onRecord) {
  LogWalkEnd end;
  std::size_t counter = 0;
  for (std::size_t page = 0;; page += kLogPageSize) {
    const std::size_t available = page < valid.size() ? valid.size() - page : 0;
    const std::size_t records = std::min(kRecordsPerPage, available / kLogRecordSize);
    if (records > 0)
      onPage(valid.subspan(page, records * kLogRecordSize));
    for (std::size_t k = 0; k < records; ++k) {
      const LogRecordBytes record(valid.data() + page + k * kLogRecordSize, kLogRecordSize);
      if (!onRecord(record, k))
        return end;
      ++end.recordsVisited;
    }
    counter += kLogPageSize;
    if (counter >= valid.size()) {
      end.eofLength = static_cast<std::uint32_t>(counter);
      return end;
    }
  }
}

// Decodes the records of one chart walk with the results of DecodeRecord, bit for bit, in less
// time: the dew points of a page are computed in one loop, so the arithmetic of neighbouring
// records overlaps; the formula's two slow terms, ln(humidity / 100) and 17.62 T / (243.12 + T),
// each depend on one raw reading, and logged readings change slowly, so they are remembered by
// raw value; and the date text is written only when the record's date differs from the one
// before.
class ChartDecoder {
public:
  void StartPage(ByteSpan pageRecords);
  void Decode(LogRecordBytes record, std::size_t indexInPage, SampleValues& values);
  // The readings only: the date and time texts of values are left alone.
  void DecodeReadings(LogRecordBytes record, std::size_t indexInPage, SampleValues& values);

private:
  struct Slot {
    std::uint32_t key = 0; // raw value + 1; 0 marks an empty slot
    double value = 0.0;
  };
  double HumidityTerm(std::uint16_t raw);
  double TemperatureTerm(std::int16_t raw);

  std::array<Slot, 256> humidityTerms_{};
  std::array<Slot, 256> temperatureTerms_{};
  std::array<float, kRecordsPerPage> dewPoints_{};
  std::uint32_t lastDateKey_ = 0; // record bytes 0-1 + 1 of the last date written; 0 for none
};
} // namespace detail

namespace detail {
// Walks the written records of `valid` with one decoder, stopping at the first erased record;
// decode(decoder, record, indexInPage) handles each.
template <typename Decode> LogWalkEnd WalkWrittenRecords(ByteSpan valid, Decode&& decode) {
  ChartDecoder decoder;
  return WalkPages(
      valid, [&](ByteSpan records) { decoder.StartPage(records); },
      [&](LogRecordBytes record, std::size_t k) {
        if (IsErasedRecord(record))
          return false;
        decode(decoder, record, k);
        return true;
      });
}
} // namespace detail

// The chart walk: decodes every written record into `values` and calls visit(values), stopping at
// the first erased record (then without an end-of-data counter).
template <typename Visit>
LogWalkEnd WalkChartRecords(ByteSpan valid, SampleValues& values, Visit&& visit) {
  return detail::WalkWrittenRecords(
      valid, [&](detail::ChartDecoder& decoder, LogRecordBytes record, std::size_t k) {
        decoder.Decode(record, k, values);
        visit(static_cast<const SampleValues&>(values));
      });
}

// The chart walk without texts: the readings of every written record into `values` (its date
// and time texts untouched) and visit(values, record), stopping at the first erased record. A
// chart keeps the record's place and makes its label with PointLabel(record) when it is shown,
// which keeps a walk over the whole memory fast.
template <typename Visit>
LogWalkEnd WalkChartReadings(ByteSpan valid, SampleValues& values, Visit&& visit) {
  return detail::WalkWrittenRecords(
      valid, [&](detail::ChartDecoder& decoder, LogRecordBytes record, std::size_t k) {
        decoder.DecodeReadings(record, k, values);
        visit(static_cast<const SampleValues&>(values), record);
      });
}

// The point label of a record ("2024/03/09-14:05:00"), made when it is shown.
PointLabelText PointLabel(LogRecordBytes record);

// The CSV walk: calls visit(record) for every written record and skips erased ones.
template <typename Visit> LogWalkEnd WalkCsvRecords(ByteSpan valid, Visit&& visit) {
  return detail::WalkPages(
      valid, [](ByteSpan) {},
      [&](LogRecordBytes record, std::size_t) {
        if (!IsErasedRecord(record))
          visit(record);
        return true;
      });
}

// ---- CSV ----------------------------------------------------------------------------------

// Header row without line ending; with ",Lux" for the model with light sensor.
std::string_view CsvHeader(std::uint8_t deviceType);

// Longest possible row: every field at its widest, the dew point as a float of 39 digits.
using CsvLine = FixedText<128>;

// One CSV row (no line ending), decoded from the record alone:
// "2024/05/09,14:05:00,25.3,77.5,52.5,14.9", "Err" for the dew point when humidity is 0, and a
// seventh field, the illuminance, for device type 10.
CsvLine FormatCsvLine(LogRecordBytes record, std::uint8_t deviceType);

// The trace text of a row: "TempC=>00FD:00FD", the temperature field's 16 bits twice.
FixedText<16> CsvTraceText(LogRecordBytes record);

// "%.1f" of a float, exactly as printf writes it.
FixedText<64> FormatFloatFixed1(float value);

// ---- raw block file -----------------------------------------------------------------------

// Marks the block about to be saved: byte 254 = 1, byte 255 = device type. Needs at least 256
// bytes.
void PrepareRawBlockFile(MutableByteSpan image, std::uint8_t deviceType);
// Device type a loaded file gives the session: 10 when its byte 255 says so, else 1.
std::uint8_t DeviceTypeOfRawBlock(ByteSpan image);

} // namespace quillon
