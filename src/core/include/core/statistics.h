#pragma once
// What a set of records says: per series the count, extremes with their times, mean, standard
// deviation and (for temperatures) the mean kinetic temperature; per limit the time outside and
// the excursions; and the gaps in the record. Pure computation over RecordSeries columns.
//
// Weighting: each record stands for the time until the next record, but never more than the
// spacing in force around it (the last record weighs as much as the one before), so a gap in
// the record never counts as time outside a limit, every record of a steady session weighs the
// same, and a session at a slower interval weighs its own spacing. A single record has no
// spacing: it stands for the spacing of the records beside it, else for the logging interval.
// Gaps follow gaps.h; a start or end of the range asked for without records is a gap too.

#include "gaps.h"
#include "record_series.h"
#include "records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// ---- series ----
enum class SeriesId : std::uint8_t { TemperatureC, TemperatureF, Humidity, DewPoint, Illuminance };
inline constexpr std::size_t kSeriesCount = 5;
inline constexpr std::array<SeriesId, kSeriesCount> kAllSeries = {
    SeriesId::TemperatureC, SeriesId::TemperatureF, SeriesId::Humidity, SeriesId::DewPoint,
    SeriesId::Illuminance};

// The key used on the command line and in JSON: "temperature_c", "temperature_f", "humidity",
// "dew_point", "lux".
std::string_view SeriesKey(SeriesId series);
std::optional<SeriesId> SeriesOfKey(std::string_view key);
// The column of a series (empty for lux when the model has no light sensor).
std::span<const float> SeriesValues(const RecordSeries& records, SeriesId series);
// The series a set of records carries: all but lux unless hasIlluminance.
std::vector<SeriesId> SeriesOf(const RecordSeries& records);

// The records in time order (a stable sort); a time already taken, as where raw files overlap,
// keeps its first record and counts in repeated.
RecordSeries InTimeOrder(const RecordSeries& records, std::size_t& repeated);

// A whole text as a finite number, without the locale; a leading '+' is allowed.
std::optional<double> ReadFiniteNumber(std::string_view text);
// A float as the decimal it is shown as: 12.3F is 12.3, not 12.3000002, so a reading or a limit
// a person typed compares as they see it.
double DecimalOfFloat(float value);

// ---- limits ----
// Where a limit came from: typed by the user (a product's range), or one of the logger's output
// rules. Reports and charts name it, so a reader knows which limit an excursion broke.
enum class LimitSource : std::uint8_t { Entered, OutputRule };
// "entered", "output rule".
std::string_view LimitSourceName(LimitSource source);

// A lower and/or upper bound on one series; a value below low or above high is outside.
struct Limit {
  SeriesId series = SeriesId::TemperatureC;
  std::optional<double> low;
  std::optional<double> high;
  LimitSource source = LimitSource::Entered;
};

// "SERIES:LOW..HIGH" with either bound left out ("humidity:..60", "temperature_c:2..8",
// "lux:100.."), numbers read without the locale. A bad text gives its message instead.
struct LimitReading {
  std::optional<Limit> limit;
  std::string error; // the message when limit is empty
};
LimitReading ReadLimitText(std::string_view text);
// The text ReadLimitText reads back ("temperature_c:2..8").
std::string LimitArgumentText(const Limit& limit);

// The limits of the logger's two output rules: a rule whose source is a reading (1 to 5) gives
// that series with its lower and upper limit; disabled or unknown sources give none. Lux only
// when hasIlluminance.
std::vector<Limit> LimitsOfOutputRules(const OutputRules& rules, bool hasIlluminance);

// ---- what to compute ----
inline constexpr double kDefaultMktActivationKjPerMol = 83.144;
inline constexpr double kGasConstant = 8.3144; // J/(mol K)

struct StatisticsOptions {
  double mktActivationKjPerMol = kDefaultMktActivationKjPerMol; // the MKT's ΔH
  // The logging interval, when known; a spacing above three intervals (or above three spacings
  // around it, when they are longer) is a gap.
  std::optional<std::int64_t> intervalSeconds;
  std::vector<Limit> limits;
  // The range asked for, when the records are those of a range: a start or end of it without
  // records, longer than a gap, is reported as a gap (nothing is known there either).
  std::optional<LoggerSeconds> rangeFrom;
  std::optional<LoggerSeconds> rangeTo;
};

// A range of records by index, [first, first + count).
struct RecordRange {
  std::size_t first = 0;
  std::size_t count = 0;
};
RecordRange AllRecords(const RecordSeries& records);
// The records whose time lies in [from, to], for times in ascending order.
RecordRange RecordsBetween(const RecordSeries& records, LoggerSeconds from, LoggerSeconds to);

// ---- results ----
struct SeriesStatistics {
  SeriesId series = SeriesId::TemperatureC;
  std::size_t count = 0;   // records with a value (a dew point of 0 %RH has none)
  LoggerSeconds first = 0; // times of the first and last record with a value
  LoggerSeconds last = 0;
  double min = 0.0;
  LoggerSeconds minAt = 0; // where the minimum first occurred
  double max = 0.0;
  LoggerSeconds maxAt = 0;
  double mean = 0.0; // weighted
  double sd = 0.0;   // weighted, of the population
  // Mean kinetic temperature in the series' own unit; temperature series only, with a value.
  std::optional<double> mkt;
};

struct Excursion {
  LoggerSeconds start = 0; // time of the first record outside
  // Time the last record outside stops standing for: its time plus its weight, or its own time
  // when it is the last record (never past the records).
  LoggerSeconds end = 0;
  std::int64_t seconds = 0; // weighted time outside in this run
  double extreme = 0.0;     // the value furthest beyond its bound
  LoggerSeconds extremeAt = 0;
};

struct LimitStatistics {
  Limit limit;
  std::int64_t secondsBelow = 0;
  std::int64_t secondsAbove = 0;
  // Runs of consecutive records outside, ended by a record inside or by a gap (records without
  // a value neither extend nor end one).
  std::vector<Excursion> excursions;
  std::size_t longest = 0; // index into excursions of the longest (the first of equals)
  std::int64_t longestSeconds() const;
  std::optional<LoggerSeconds> longestStart() const;
};

struct GapStatistics {
  std::vector<Gap> gaps;
  std::int64_t longestSeconds() const;
};

// What a single record weighs, having no spacing of its own.
struct LoneRecordWeight {
  enum class Source : std::uint8_t {
    RecordsBeside,   // the spacing in force among the records beside it, outside the range
    LoggingInterval, // the logging interval known for the logger
    Unknown,         // neither: it weighs nothing
  };
  Source source = Source::Unknown;
  std::int64_t seconds = 0;
};

// A logging interval the records were written at, from the first record to the last at it.
struct IntervalInForce {
  std::int64_t seconds = 0;
  LoggerSeconds from = 0;
  LoggerSeconds to = 0;
};

struct Statistics {
  std::size_t records = 0;
  std::optional<LoggerSeconds> from; // first and last record's time; empty without records
  std::optional<LoggerSeconds> to;
  std::int64_t medianSpacing = 0; // the lower median of the spacings (0 with fewer than 2 records)
  std::vector<SeriesStatistics> series; // in kAllSeries order, the series the records carry
  std::vector<LimitStatistics> limits;  // in the order of the options' limits
  GapStatistics gaps;
  // The intervals the records were written at, in time order: the weights of steady runs of
  // records (a late or missed record is no interval of its own); empty below two records.
  std::vector<IntervalInForce> intervals;
  std::optional<LoneRecordWeight> loneRecordWeight; // set when there is exactly one record
  double mktActivationKjPerMol = kDefaultMktActivationKjPerMol; // the ΔH the MKT was taken with

  const SeriesStatistics* Find(SeriesId id) const;
};

// The statistics of a range of the records (times in ascending order). Limits on a series the
// records do not carry are reported with nothing outside.
Statistics ComputeStatistics(const RecordSeries& records, RecordRange range,
                             const StatisticsOptions& options);
Statistics ComputeStatistics(const RecordSeries& records, const StatisticsOptions& options);

// The mean kinetic temperature of values in degrees Celsius with their weights (seconds), in
// degrees Celsius; empty when no value has a positive weight. Values that are not numbers are
// left out.
std::optional<double> MeanKineticTemperatureC(std::span<const float> celsius,
                                              std::span<const std::int64_t> weights,
                                              double activationKjPerMol);

// How the figures were reached, in words: the time weighting and its rule, the population SD,
// the MKT's ΔH, and what a single record stood for.
std::string MethodText(const Statistics& statistics);

// The intervals in force over records (ascending times), from each spacing's weight; the
// spacings after the records at gapAfter (ascending indices) are gaps and belong to no interval.
std::vector<IntervalInForce> IntervalsInForce(std::span<const LoggerSeconds> times,
                                              std::span<const std::int64_t> weights,
                                              std::span<const std::size_t> gapAfter);

// "2026-11-15T17:07:00" of a logger time.
std::string IsoTimeText(LoggerSeconds time);
// "%.2f"-like text of a number, locale-free, for tables and JSON ("nan" never: callers skip).
std::string DecimalText(double value, int decimals);

} // namespace quillon
