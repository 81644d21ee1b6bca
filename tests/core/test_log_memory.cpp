/*
 * Checks the reading of the logger's log memory: its geometry, the table of segment and block
 * stamps, the decoding of 12-byte records into readings, and the CSV rows. It also checks the
 * walks over a block or an image, which stop at erased slots or at a byte count. MakeRecord packs
 * a record the way the decoder reads it, PutRecord places it in a page slot and FullyWrittenImage
 * fills every slot, so the tests build their images in memory. Bytes of 0xFF stand for erased
 * slots. One SampleValues is reused across decodes because a record without humidity keeps the
 * previous dew point.
 */
#include "core/log_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Record = std::array<std::uint8_t, 12>;

// 2024/05/09 14:05:00, 25.3 degC, 52.5 %, no light sensor.
constexpr Record kExampleRecord{0x30, 0xA9, 0x0E, 0x05, 0x00, 0x00,
                                0xFD, 0x02, 0x0D, 0x00, 0x00, 0x00};

// Byte 0 holds the year offset shifted up one bit, with the top bit of the month below it. Byte 1
// holds the low three month bits above the five day bits, so month 12, day 31 puts 1 in byte 0 and
// makes byte 1 4 << 5 | 31 = 0x9F. Temperature and humidity are 16-bit tenths, high byte first,
// with a negative temperature wrapping to two's complement. Light is 24-bit tenths.
Record MakeRecord(int yearOffset, int month, int day, int hour, int minute, int second,
                  int temperatureTenths, int humidityTenths, int luxTenths = 0) {
  const auto t = static_cast<std::uint16_t>(temperatureTenths);
  const auto h = static_cast<std::uint16_t>(humidityTenths);
  return {static_cast<std::uint8_t>(yearOffset << 1 | month >> 3),
          static_cast<std::uint8_t>((month & 7) << 5 | day),
          static_cast<std::uint8_t>(hour),
          static_cast<std::uint8_t>(minute),
          static_cast<std::uint8_t>(second),
          static_cast<std::uint8_t>(t >> 8),
          static_cast<std::uint8_t>(t),
          static_cast<std::uint8_t>(h >> 8),
          static_cast<std::uint8_t>(h),
          static_cast<std::uint8_t>(luxTenths >> 16),
          static_cast<std::uint8_t>(luxTenths >> 8),
          static_cast<std::uint8_t>(luxTenths)};
}

void PutRecord(std::vector<std::uint8_t>& image, std::size_t page, std::size_t k,
               const Record& record) {
  // Slots lie kLogRecordSize apart from the start of their page, and the bytes after a page's last
  // slot are not written here.
  std::memcpy(image.data() + page * kLogPageSize + k * kLogRecordSize, record.data(),
              record.size());
}

// An image of `size` bytes whose every record slot holds a written record (the minute counts up).
std::vector<std::uint8_t> FullyWrittenImage(std::size_t size) {
  std::vector<std::uint8_t> image(size, 0xFF);
  for (std::size_t page = 0; page < size / kLogPageSize; ++page) {
    for (std::size_t k = 0; k < kRecordsPerPage; ++k) {
      PutRecord(image, page, k, MakeRecord(24, 3, 9, 10, static_cast<int>(k), 0, 200, 500));
    }
  }
  return image;
}

TEST(LogGeometry, FiguresOfTheMemory) {
  // 5376 is 256 pages of 21 records. BlockStartAddress puts segments 0x100000 apart and blocks
  // 0x10000 apart, so (1, 3) is 0x130000.
  EXPECT_EQ(kRecordsPerBlock, 5376u);
  EXPECT_EQ(kRecordsPerMemory, 688128u);
  EXPECT_EQ(kLogImageSize, 0x900000u);
  EXPECT_EQ(BlockStartAddress(0, 0), 0x000000u);
  EXPECT_EQ(BlockStartAddress(1, 3), 0x130000u);
  EXPECT_EQ(BlockStartAddress(7, 15), 0x7F0000u);
}

// ---- record table -------------------------------------------------------------------------

class RecordTable : public ::testing::Test {
protected:
  // Each segment's entries take 128 bytes of the table and each block's entry 8 bytes. The six
  // stamp bytes come first: year offset, month, day, hour, minute, second.
  void Stamp(int segment, int block, std::array<std::uint8_t, 6> stamp) {
    std::memcpy(table.data() + segment * 128 + block * 8, stamp.data(), stamp.size());
  }
  LogRecordTable table{};
};

TEST_F(RecordTable, FormatsStampsAndUnusedEntries) {
  Stamp(0, 0, {24, 3, 9, 14, 5, 0});
  Stamp(0, 1, {0, 3, 9, 14, 5, 0}); // year 0: not in use, whatever follows
  EXPECT_EQ(FormatBlockStamp(table, 0), "2024/03/09-14:05:00");
  // Offset 8 is segment 0, block 1, whose year is 0.
  EXPECT_EQ(FormatBlockStamp(table, 8), "--");
  EXPECT_EQ(FormatBlockStamp(table, 1020), "--"); // would reach past the table
  EXPECT_EQ(FormatBlockStamp(table, 4096), "--");
}

TEST_F(RecordTable, EmptyTableGivesEmptyLists) {
  EXPECT_TRUE(SegmentListEntries(table).empty());
  EXPECT_TRUE(BlockListEntries(table, 0).empty());
}

TEST_F(RecordTable, SegmentsInUseByTheirFirstBlock) {
  Stamp(0, 0, {24, 1, 2, 3, 4, 5});
  Stamp(3, 0, {24, 3, 9, 14, 5, 0});
  Stamp(5, 2, {24, 6, 1, 0, 0, 0}); // block 0 of segment 5 unused: segment not listed
  // An entry shows the segment number in brackets before the stamp, formatted as FormatBlockStamp
  // does.
  const auto entries = SegmentListEntries(table);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].segment, 0);
  EXPECT_EQ(entries[0].text, "[0] 2024/01/02-03:04:05");
  EXPECT_EQ(entries[1].segment, 3);
  EXPECT_EQ(entries[1].text, "[3] 2024/03/09-14:05:00");
}

TEST_F(RecordTable, BlockListLeavesUnusedBlocksOut) {
  Stamp(3, 0, {24, 3, 9, 14, 5, 0});
  Stamp(3, 1, {24, 3, 9, 15, 0, 0});
  Stamp(3, 4, {24, 3, 10, 1, 30, 59});
  Stamp(4, 2, {24, 4, 1, 0, 0, 0}); // another segment's block stays out
  // Block entries show a two-digit number in parentheses and keep the block number for the caller.
  const auto entries = BlockListEntries(table, 3);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text, "(00) 2024/03/09-14:05:00");
  EXPECT_EQ(entries[1].text, "(01) 2024/03/09-15:00:00");
  EXPECT_EQ(entries[2].text, "(04) 2024/03/10-01:30:59");
  EXPECT_EQ(entries[2].block, 4);
}

TEST_F(RecordTable, SegmentOutsideTheTableGivesNoBlocks) {
  // Filling every byte with 24 gives every entry a nonzero year, so all 16 blocks of segment 7,
  // the last one, are listed. Segments 8 and -1 fall outside the table.
  table.fill(24);
  EXPECT_EQ(BlockListEntries(table, 7).size(), 16u);
  EXPECT_TRUE(BlockListEntries(table, 8).empty());
  EXPECT_TRUE(BlockListEntries(table, -1).empty());
}

TEST(EntryNumbers, ReadBackFromEntryTexts) {
  struct Case {
    std::string_view text;
    bool segment;
    std::optional<int> number;
    std::string error;
  };
  const Case cases[] = {
      {"[3] 2024/03/09-14:05:00", true, 3, ""},
      {"[0] 2024/03/09-14:05:00", true, 0, ""},
      {"(04) 2024/03/09-14:05:00", false, 4, ""},
      {"(15) 2024/03/09-14:05:00", false, 15, ""},
      {"--", true, std::nullopt, "'--' is not a valid integer value"},
      {"--", false, std::nullopt, "'--' is not a valid integer value"},
      {"", true, std::nullopt, "'' is not a valid integer value"},
      {"(", false, std::nullopt, "'' is not a valid integer value"},
      {"[x] typed", true, std::nullopt, "'x' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    // The number is read from between the brackets or parentheses. When there are none the whole
    // text is quoted in the error, and with no closing mark the error quotes what follows the
    // opening one.
    const EntryNumber n = c.segment ? ParseSegmentNumber(c.text) : ParseBlockNumber(c.text);
    EXPECT_EQ(n.number, c.number) << c.text;
    EXPECT_EQ(n.error, c.error) << c.text;
  }
}

// ---- records ------------------------------------------------------------------------------

TEST(DecodeRecord, DocumentedExample) {
  SampleValues v;
  // Fahrenheit and dew point are derived values, so they are checked within a tolerance.
  DecodeRecord(kExampleRecord, v);
  EXPECT_EQ(v.dateText.view(), "2024/05/09");
  EXPECT_EQ(v.timeText.view(), "14:05:00");
  EXPECT_EQ(v.temperatureC, 25.3F);
  EXPECT_NEAR(v.temperatureF, 77.54F, 1e-4);
  EXPECT_EQ(v.humidity, 52.5F);
  EXPECT_NEAR(v.dewPoint, 14.88F, 0.01);
  EXPECT_EQ(v.illuminance, 0.0F);
  EXPECT_EQ(PointLabel(v).view(), "2024/05/09-14:05:00");
}

TEST(DecodeRecord, TemperaturesAreSigned) {
  struct Case {
    std::uint8_t high, low;
    float celsius;
  };
  const Case cases[] = {{0xFF, 0xF6, -1.0F},
                        {0xFF, 0x9C, -10.0F},
                        {0x80, 0x00, -3276.8F},
                        {0x7F, 0xFF, 3276.7F},
                        {0x00, 0x00, 0.0F}};
  for (const auto& c : cases) {
    // Only bytes 5 and 6, the temperature, change. 0x8000 and 0x7FFF are the two ends of the
    // signed 16-bit range in tenths.
    Record r = kExampleRecord;
    r[5] = c.high;
    r[6] = c.low;
    SampleValues v;
    DecodeRecord(r, v);
    EXPECT_EQ(v.temperatureC, c.celsius) << int(c.high) << ":" << int(c.low);
    EXPECT_FLOAT_EQ(v.temperatureF, c.celsius * 1.8F + 32.0F);
  }
}

TEST(DecodeRecord, HumidityZeroKeepsThePreviousDewPoint) {
  SampleValues v;
  // A fresh SampleValues has dew point 0, and a first record without humidity leaves it there.
  DecodeRecord(MakeRecord(24, 5, 9, 14, 5, 0, 253, 0), v);
  EXPECT_EQ(v.dewPoint, 0.0F); // first value of the run
  DecodeRecord(kExampleRecord, v);
  const float before = v.dewPoint;
  // With humidity 0 the dew point from kExampleRecord stays in place.
  DecodeRecord(MakeRecord(24, 5, 9, 14, 6, 0, -50, 0), v);
  EXPECT_EQ(v.dewPoint, before);
  EXPECT_EQ(v.temperatureC, -5.0F);
  EXPECT_EQ(v.humidity, 0.0F);
}

TEST(DecodeRecord, FieldsAreFormattedAsTheyStand) {
  SampleValues v;
  // Light 0xFFFFFF, the largest 24-bit count, reads 1677721.5 as tenths.
  DecodeRecord(MakeRecord(5, 12, 31, 23, 59, 58, 0, 0, 0xFFFFFF), v);
  EXPECT_EQ(PointLabel(v).view(), "2005/12/31-23:59:58");
  EXPECT_EQ(v.illuminance, 1677721.5F);
  // Month 0, day 0, year offset 127, hour 200: nothing is validated.
  const Record odd{0xFE, 0x00, 200, 61, 99, 0, 0, 0, 0, 0, 0, 0};
  DecodeRecord(odd, v);
  EXPECT_EQ(PointLabel(v).view(), "20127/00/00-200:61:99");
}

// ---- CSV ----------------------------------------------------------------------------------

TEST(CsvRows, HeaderByDeviceType) {
  // Only device type 10 gets the Lux column, and types 0 and 1 give the same header.
  EXPECT_EQ(CsvHeader(10), "Date,Time,Temp C,Temp F,Humidity,Dew Point,Lux");
  EXPECT_EQ(CsvHeader(1), "Date,Time,Temp C,Temp F,Humidity,Dew Point");
  EXPECT_EQ(CsvHeader(0), "Date,Time,Temp C,Temp F,Humidity,Dew Point");
}

TEST(CsvRows, RowsOfRecords) {
  struct Case {
    Record record;
    std::uint8_t deviceType;
    std::string_view row;
  };
  // Fahrenheit is rounded from the exact conversion, so 25.3 gives 77.54 and then 77.5. A humidity
  // of 0 writes Err for the dew point, and the Lux column follows only with device type 10.
  const Case cases[] = {
      {kExampleRecord, 1, "2024/05/09,14:05:00,25.3,77.5,52.5,14.9"},
      {MakeRecord(24, 5, 9, 14, 5, 0, 253, 525, 12345), 10,
       "2024/05/09,14:05:00,25.3,77.5,52.5,14.9,1234.5"},
      {MakeRecord(24, 5, 9, 14, 5, 0, 253, 0), 1, "2024/05/09,14:05:00,25.3,77.5,0.0,Err"},
      {MakeRecord(24, 5, 9, 14, 5, 0, 253, 0, 7), 10, "2024/05/09,14:05:00,25.3,77.5,0.0,Err,0.7"},
      {MakeRecord(5, 1, 2, 3, 4, 5, -10, 800), 1, "2005/01/02,03:04:05,-1.0,30.2,80.0,-4.0"},
      {MakeRecord(24, 1, 1, 0, 0, 0, -3, 1000), 1, "2024/01/01,00:00:00,-0.3,31.5,100.0,-0.3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatCsvLine(c.record, c.deviceType).view(), c.row);
  }
}

TEST(CsvRows, TraceTextShowsTheTemperatureBits) {
  EXPECT_EQ(CsvTraceText(kExampleRecord).view(), "TempC=>00FD:00FD");
  EXPECT_EQ(CsvTraceText(MakeRecord(24, 1, 1, 0, 0, 0, -10, 0)).view(), "TempC=>FFF6:FFF6");
}

// The reference is C's %.1f of the value widened to double. 80 bytes hold even 3.4e38, which
// prints 39 digits.
std::string Printf1(float value) {
  std::array<char, 80> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.1f", static_cast<double>(value));
  return buffer.data();
}

TEST(CsvRows, OneDecimalMatchesPrintf) {
  // Signed zeros, near-ties, infinities, NaNs and magnitudes far beyond any field test the
  // rounding and the special texts. The loop of n / 4 below gives exact floats, so odd n end in
  // .25 or .75, which are ties at one decimal.
  std::vector<float> values{0.0F,     -0.0F,      0.05F,       -0.05F,   0.25F,     -0.25F,
                            0.75F,    2.25F,      -3.75F,      1234.25F, 0.45F,     -0.04F,
                            9.95F,    99.95F,     1e15F,       -1e15F,   1e20F,     3.4e38F,
                            -3.4e38F, 1.0e-30F,   8.5e14F,     INFINITY, -INFINITY, NAN,
                            -NAN,     1677721.5F, 16777215.0F, 0.15F};
  // Every value a record field can hold, and its Fahrenheit form.
  for (int raw = -32768; raw <= 65535; ++raw) {
    // Raw values from -32768 to 65535 cover a signed temperature and an unsigned humidity in
    // tenths. The nextafter neighbours sit one float step on either side.
    const float tenths = static_cast<float>(raw * 0.1);
    values.push_back(tenths);
    values.push_back(static_cast<float>(static_cast<double>(tenths) * 1.8 + 32.0));
    values.push_back(std::nextafter(tenths, 1e9F));
    values.push_back(std::nextafter(tenths, -1e9F));
  }
  // Exact ties x.x5 and x.x25 at many magnitudes.
  for (int n = -200000; n <= 200000; n += 7)
    values.push_back(static_cast<float>(n) / 4.0F);
  // A stride through every bit pattern.
  for (std::uint64_t bits = 0; bits < (1ULL << 32); bits += 4099) {
    // The stride of 4099 walks all 2^32 patterns in about a million steps, reaching subnormals,
    // NaNs and infinities of both signs.
    float f;
    const auto b = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &b, sizeof f);
    values.push_back(f);
  }
  int mismatches = 0;
  for (float f : values) {
    const std::string expected = Printf1(f);
    // Only the first ten mismatches are reported, so a broken formatter does not flood the output,
    // but the count still covers them all.
    if (FormatFloatFixed1(f).view() != expected && ++mismatches <= 10) {
      ADD_FAILURE() << "value " << expected << " formatted as " << FormatFloatFixed1(f).str();
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// ---- walks --------------------------------------------------------------------------------

class LogWalks : public ::testing::Test {
protected:
  // A block with records in page 0 slots 0, 1 and 3, slot 2 erased, and the rest erased.
  LogWalks() : block(kLogBlockSize, 0xFF) {
    PutRecord(block, 0, 0, MakeRecord(24, 5, 9, 14, 0, 0, 200, 500));
    // Humidity 0 here makes this record carry over the dew point from slot 0.
    PutRecord(block, 0, 1, MakeRecord(24, 5, 9, 14, 1, 0, 201, 0));
    PutRecord(block, 0, 3, MakeRecord(24, 5, 9, 14, 3, 0, 203, 500));
  }
  std::vector<std::uint8_t> block;
};

TEST_F(LogWalks, ChartStopsAtTheFirstErasedRecord) {
  SampleValues values;
  std::vector<std::string> labels;
  // The chart walk ends at erased slot 2, so slot 3 is never seen and no EOF length is given.
  // values keeps the last record decoded.
  const LogWalkEnd end = WalkChartRecords(
      block, values, [&](const SampleValues& v) { labels.push_back(PointLabel(v).str()); });
  EXPECT_EQ(labels, (std::vector<std::string>{"2024/05/09-14:00:00", "2024/05/09-14:01:00"}));
  EXPECT_EQ(end.recordsVisited, 2u);
  EXPECT_FALSE(end.eofLength);
  // The second record had no humidity: it kept the first record's dew point.
  EXPECT_EQ(values.humidity, 0.0F);
  EXPECT_NE(values.dewPoint, 0.0F);
}

TEST_F(LogWalks, ReadingsWalkMatchesTheChartWalkWithLabelsMadeOnDemand) {
  SampleValues withTexts;
  std::vector<std::pair<std::string, float>> expected;
  WalkChartRecords(block, withTexts, [&](const SampleValues& v) {
    expected.emplace_back(PointLabel(v).str(), v.dewPoint);
  });
  SampleValues readings;
  std::vector<std::pair<std::string, float>> walked;
  // The readings walk hands over the record bytes, so a label is formatted only when asked for.
  const LogWalkEnd end =
      WalkChartReadings(block, readings, [&](const SampleValues& v, LogRecordBytes record) {
        walked.emplace_back(PointLabel(record).str(), v.dewPoint);
      });
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(end.recordsVisited, 2u);
  EXPECT_TRUE(readings.dateText.empty()) << "texts are made when shown, not per record";
}

TEST_F(LogWalks, CsvSkipsErasedRecordsAndReachesTheEnd) {
  std::vector<std::string> rows;
  // The CSV walk passes over erased slot 2 and goes on to the end of the block, reporting all
  // 65536 bytes as the EOF length.
  const LogWalkEnd end =
      WalkCsvRecords(block, [&](LogRecordBytes r) { rows.push_back(FormatCsvLine(r, 1).str()); });
  EXPECT_EQ(rows, (std::vector<std::string>{"2024/05/09,14:00:00,20.0,68.0,50.0,9.3",
                                            "2024/05/09,14:01:00,20.1,68.2,0.0,Err",
                                            "2024/05/09,14:03:00,20.3,68.5,50.0,9.5"}));
  EXPECT_EQ(end.eofLength, 65536u);
  EXPECT_EQ(EofTraceLine(*end.eofLength), "EOF Len:65536");
}

TEST_F(LogWalks, ErasedFirstRecordGivesAnEmptyChart) {
  SampleValues values;
  int points = 0;
  const std::vector<std::uint8_t> erased(kLogBlockSize, 0xFF);
  const LogWalkEnd end = WalkChartRecords(erased, values, [&](const SampleValues&) { ++points; });
  EXPECT_EQ(points, 0);
  EXPECT_FALSE(end.eofLength);
}

TEST(LogWalkValues, ChartWalkDecodesAsDecodeRecord) {
  // Varied records: repeated and changing dates, humidity 0, negative temperatures, and raw
  // values that differ by multiples of 256 (they share a slot of the walk's remembered terms).
  std::vector<std::uint8_t> image(8 * kLogPageSize, 0xFF);
  std::uint32_t seed = 7;
  // A fixed seed makes the pseudo-random records the same on each run, and each draw uses the
  // upper bits of the state.
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1103515245U + 12345U;
    return static_cast<int>((seed >> 8) % range);
  };
  for (std::size_t page = 0; page < 8; ++page) {
    for (std::size_t k = 0; k < kRecordsPerPage; ++k) {
      const int temperature = next(4) == 0 ? -next(400) : 100 + 256 * next(3) + next(4);
      const int humidity = next(5) == 0 ? 0 : 300 + 256 * next(3) + next(4);
      PutRecord(image, page, k,
                MakeRecord(24, 3, 9 + next(2), next(24), next(60), next(60), temperature, humidity,
                           next(100000)));
    }
  }
  SampleValues walked;
  SampleValues single;
  std::size_t compared = 0;
  std::size_t offset = 0;
  WalkChartRecords(image, walked, [&](const SampleValues& v) {
    // offset follows the walk slot by slot, so DecodeRecord sees the same bytes on their own. Its
    // separate SampleValues carries dew points the way the walk's does.
    const LogRecordBytes record(image.data() + offset, kLogRecordSize);
    DecodeRecord(record, single);
    EXPECT_EQ(v.dateText.view(), single.dateText.view());
    EXPECT_EQ(v.timeText.view(), single.timeText.view());
    EXPECT_EQ(v.temperatureC, single.temperatureC);
    EXPECT_EQ(v.temperatureF, single.temperatureF);
    EXPECT_EQ(v.humidity, single.humidity);
    EXPECT_EQ(v.dewPoint, single.dewPoint) << "record " << compared;
    EXPECT_EQ(v.illuminance, single.illuminance);
    ++compared;
    offset += kLogRecordSize;
    // Past a page's last slot the 4 tail bytes up to the next page are skipped, since 21 slots of
    // 12 bytes end at byte 252 of a 256-byte page.
    if (offset % kLogPageSize == kRecordsPerPage * kLogRecordSize)
      offset += 4;
  });
  EXPECT_EQ(compared, 8 * kRecordsPerPage);
}

TEST(LogWalkCounts, DecodeOnlyRecordsWhollyInsideTheCount) {
  // The bytes after the count hold stale records that must not be read.
  const std::vector<std::uint8_t> image = FullyWrittenImage(4 * kLogPageSize);
  struct Case {
    std::size_t count;
    std::size_t records;
    std::uint32_t eof;
  };
  // Only whole records inside the count are walked, and the EOF length rounds up to a whole page.
  // For 300, page 0 gives 21 records and the 44 bytes from 256 hold 3 more (a fourth would end at
  // 304), so 24 records and EOF 512. A count of 0 still reports 256.
  const Case cases[] = {
      {0, 0, 256},    {12, 1, 256},   {23, 1, 256},   {252, 21, 256},
      {256, 21, 256}, {300, 24, 512}, {512, 42, 512}, {1024, 84, 1024},
  };
  for (const auto& c : cases) {
    const ByteSpan valid = LogBytesToWalk(image, c.count);
    std::size_t chartPoints = 0;
    std::size_t csvRows = 0;
    SampleValues values;
    const LogWalkEnd chart =
        WalkChartRecords(valid, values, [&](const SampleValues&) { ++chartPoints; });
    const LogWalkEnd csv = WalkCsvRecords(valid, [&](LogRecordBytes r) {
      // No record passed to the callback may reach past the counted bytes.
      EXPECT_LE(r.data() + r.size(), valid.data() + valid.size());
      ++csvRows;
    });
    EXPECT_EQ(chartPoints, c.records) << c.count;
    EXPECT_EQ(csvRows, c.records) << c.count;
    EXPECT_EQ(chart.eofLength, c.eof) << c.count;
    EXPECT_EQ(csv.eofLength, c.eof) << c.count;
  }
}

TEST(LogWalkCounts, CountBeyondTheImageStopsAtItsEnd) {
  const std::vector<std::uint8_t> image = FullyWrittenImage(kLogImageSize);
  // A count past the image is clamped to the image's size, and every slot of every page then
  // becomes a row.
  const ByteSpan valid = LogBytesToWalk(image, kLogImageSize + 5000);
  EXPECT_EQ(valid.size(), kLogImageSize);
  std::size_t rows = 0;
  const LogWalkEnd end = WalkCsvRecords(valid, [&](LogRecordBytes) { ++rows; });
  EXPECT_EQ(rows, kLogImageSize / kLogPageSize * kRecordsPerPage);
  EXPECT_EQ(end.eofLength, kLogImageSize);
}

// ---- raw block file -----------------------------------------------------------------------

TEST(RawBlockFile, MarksTheTailOfPageZeroOnly) {
  std::vector<std::uint8_t> image = FullyWrittenImage(kLogBlockSize);
  std::vector<std::uint8_t> expected = image;
  // PrepareRawBlockFile writes 0x01 and then the device type into the last two bytes of page 0,
  // the tail that no record slot uses, and leaves every other byte alone.
  expected[254] = 0x01;
  expected[255] = 0x0A;
  PrepareRawBlockFile(image, 10);
  EXPECT_EQ(image, expected);
  EXPECT_EQ(DeviceTypeOfRawBlock(image), 10);
  PrepareRawBlockFile(image, 1);
  EXPECT_EQ(image[255], 0x01);
}

TEST(RawBlockFile, DeviceTypeOfALoadedFile) {
  std::vector<std::uint8_t> image(256, 0);
  for (const auto& [byte255, deviceType] :
       std::vector<std::pair<std::uint8_t, std::uint8_t>>{{10, 10}, {1, 1}, {0, 1}, {7, 1}}) {
    image[255] = byte255;
    // Byte 255 gives the device type only when it is 10. The values 0, 1 and 7 read as 1, and so
    // does a file too short to have a byte 255.
    EXPECT_EQ(DeviceTypeOfRawBlock(image), deviceType) << int(byte255);
  }
  EXPECT_EQ(DeviceTypeOfRawBlock(ByteSpan(image).first(255)), 1);
}

} // namespace
} // namespace quillon
