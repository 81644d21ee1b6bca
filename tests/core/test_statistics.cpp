#include "core/statistics.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace quillon {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Records of °C (and °F from it) at the given times; humidity 50, dew point NaN where asked.
RecordSeries Celsius(std::vector<LoggerSeconds> times, const std::vector<float>& celsius) {
  RecordSeries r;
  r.time = std::move(times);
  for (const float c : celsius) {
    r.temperatureC.push_back(c);
    r.temperatureF.push_back(c * 1.8F + 32.0F);
    r.humidity.push_back(50.0F);
    r.dewPoint.push_back(c - 10.0F);
    r.illuminance.push_back(0.0F);
  }
  return r;
}

// Excursions as {start, end, seconds} and intervals as {seconds, from, to}, to compare whole.
using Triple = std::array<std::int64_t, 3>;
std::vector<Triple> StartEndSeconds(const std::vector<Excursion>& excursions) {
  std::vector<Triple> triples;
  for (const Excursion& e : excursions)
    triples.push_back({e.start, e.end, e.seconds});
  return triples;
}
std::vector<Triple> SecondsFromTo(const std::vector<IntervalInForce>& intervals) {
  std::vector<Triple> triples;
  for (const IntervalInForce& i : intervals)
    triples.push_back({i.seconds, i.from, i.to});
  return triples;
}

StatisticsOptions WithLimit(SeriesId series, std::optional<double> low,
                            std::optional<double> high) {
  StatisticsOptions options;
  options.limits.push_back({series, low, high});
  return options;
}

TEST(Statistics, ConstantSeriesHasNoSpreadAndItsValueAsMeanAndMkt) {
  const RecordSeries r = Celsius({0, 60, 120, 180}, {21.5F, 21.5F, 21.5F, 21.5F});
  const Statistics s = ComputeStatistics(r, {});
  EXPECT_EQ(s.records, 4U);
  EXPECT_EQ(s.from, 0);
  EXPECT_EQ(s.to, 180);
  EXPECT_EQ(s.medianSpacing, 60);
  ASSERT_EQ(s.series.size(), 4U); // no lux without the light sensor
  const SeriesStatistics& c = *s.Find(SeriesId::TemperatureC);
  EXPECT_EQ(c.count, 4U);
  EXPECT_FLOAT_EQ(c.min, 21.5F);
  EXPECT_EQ(c.minAt, 0); // first occurrence
  EXPECT_EQ(c.maxAt, 0);
  EXPECT_DOUBLE_EQ(c.mean, 21.5);
  EXPECT_DOUBLE_EQ(c.sd, 0.0);
  ASSERT_TRUE(c.mkt);
  EXPECT_NEAR(*c.mkt, 21.5, 1e-9);
  EXPECT_NEAR(*s.Find(SeriesId::TemperatureF)->mkt, 21.5 * 1.8 + 32, 1e-4);
  EXPECT_FALSE(s.Find(SeriesId::Humidity)->mkt);
  EXPECT_TRUE(s.gaps.gaps.empty());
}

TEST(Statistics, StepGivesExtremesAtTheirFirstTimesMeanAndPopulationDeviation) {
  // 10, 10, 20, 20 at a steady minute: mean 15, deviation 5.
  const RecordSeries r = Celsius({0, 60, 120, 180}, {10.0F, 10.0F, 20.0F, 20.0F});
  const SeriesStatistics c = *ComputeStatistics(r, {}).Find(SeriesId::TemperatureC);
  EXPECT_EQ(c.minAt, 0);
  EXPECT_EQ(c.maxAt, 120);
  EXPECT_DOUBLE_EQ(c.mean, 15.0);
  EXPECT_DOUBLE_EQ(c.sd, 5.0);
  EXPECT_EQ(c.first, 0);
  EXPECT_EQ(c.last, 180);
  // The warm half weighs more in the MKT than in the mean.
  EXPECT_GT(*c.mkt, 15.0);
  EXPECT_LT(*c.mkt, 20.0);
}

TEST(Statistics, EachRecordWeighsItsSpacingCappedAtTheMedian) {
  // Spacings 60, 60, 3600 (a gap), 60: median 60, so the 10 before the gap weighs 60, not 3600.
  const RecordSeries r = Celsius({0, 60, 120, 3720, 3780}, {20, 20, 10, 20, 20});
  const Statistics s = ComputeStatistics(r, {});
  EXPECT_DOUBLE_EQ(s.Find(SeriesId::TemperatureC)->mean, 18.0);
  ASSERT_EQ(s.gaps.gaps.size(), 1U);
  EXPECT_EQ(s.gaps.gaps[0].start, 120);
  EXPECT_EQ(s.gaps.gaps[0].end, 3720);
  EXPECT_EQ(s.gaps.longestSeconds(), 3600);
}

TEST(Statistics, AKnownIntervalRaisesTheGapThresholdAndTwoRecordsAloneNeedIt) {
  // A minute's records with one 10-minute pause: a gap, unless the logger's interval is 5 min.
  const RecordSeries paused = Celsius({0, 60, 120, 720, 780, 840}, {1, 1, 1, 1, 1, 1});
  EXPECT_EQ(ComputeStatistics(paused, {}).gaps.gaps.size(), 1U);
  StatisticsOptions fiveMinutes;
  fiveMinutes.intervalSeconds = 300;
  EXPECT_TRUE(ComputeStatistics(paused, fiveMinutes).gaps.gaps.empty());
  // Two records an hour apart: a gap only for a logger known to log every minute.
  const RecordSeries two = Celsius({0, 3600}, {1, 1});
  EXPECT_TRUE(ComputeStatistics(two, {}).gaps.gaps.empty());
  StatisticsOptions minute;
  minute.intervalSeconds = 60;
  EXPECT_EQ(ComputeStatistics(two, minute).gaps.gaps.size(), 1U);
}

TEST(Statistics, AnEarlierSessionAtASlowerIntervalWeighsItsOwnSpacingAndHasNoGaps) {
  // An hour at 10 min (7 records at 10 °C), a real pause of 2 h, then an hour at 1 min (61
  // records at 20 °C, the interval the logger reports now) with one 5-minute pause in it.
  std::vector<LoggerSeconds> times;
  std::vector<float> celsius;
  for (LoggerSeconds t = 0; t <= 3600; t += 600) {
    times.push_back(t);
    celsius.push_back(10.0F);
  }
  for (LoggerSeconds t = 10800; t <= 14400; t += 60) {
    if (t > 12000 && t < 12300)
      continue;
    times.push_back(t);
    celsius.push_back(20.0F);
  }
  const RecordSeries r = Celsius(times, celsius);
  StatisticsOptions options;
  options.intervalSeconds = 60;
  const Statistics s = ComputeStatistics(r, options);
  ASSERT_EQ(s.gaps.gaps.size(), 2U);
  EXPECT_EQ(s.gaps.gaps[0].start, 3600);
  EXPECT_EQ(s.gaps.gaps[0].end, 10800);
  EXPECT_EQ(s.gaps.gaps[1].start, 12000);
  EXPECT_EQ(s.gaps.gaps[1].end, 12300);
  // 7 records of 10 min at 10 °C (the last before the pause stands for its session's 10 min);
  // 57 records of a minute at 20 °C, the one before the 5-minute pause standing for a minute.
  const double expected = (7 * 600 * 10.0 + 57 * 60 * 20.0) / (7 * 600 + 57 * 60);
  EXPECT_NEAR(s.Find(SeriesId::TemperatureC)->mean, expected, 1e-9);
  // 10 °C is below a limit of 15 °C for the whole first hour and its last record's 10 min.
  const Statistics limited =
      ComputeStatistics(r, WithLimit(SeriesId::TemperatureC, 15.0, std::nullopt));
  EXPECT_EQ(limited.limits.at(0).secondsBelow, 7 * 600);
}

TEST(Statistics, RunsOutsideTouchingBothEndsCountOnceEachWithTheirExtremes) {
  //            out   out   in    in    out   out   out
  const RecordSeries r =
      Celsius({0, 60, 120, 180, 240, 300, 360}, {9.0F, 8.5F, 5.0F, 5.0F, 1.0F, -0.5F, 12.0F});
  const Statistics s = ComputeStatistics(r, WithLimit(SeriesId::TemperatureC, 2.0, 8.0));
  const LimitStatistics& l = s.limits.at(0);
  EXPECT_EQ(l.secondsAbove, 180); // 9.0, 8.5 and the last record, which stands for the median
  EXPECT_EQ(l.secondsBelow, 120);
  ASSERT_EQ(l.excursions.size(), 2U); // below then above without coming back is one run
  EXPECT_EQ(l.excursions[0].start, 0);
  EXPECT_EQ(l.excursions[0].end, 120);
  EXPECT_EQ(l.excursions[0].seconds, 120);
  EXPECT_FLOAT_EQ(l.excursions[0].extreme, 9.0F);
  EXPECT_EQ(l.excursions[1].start, 240);
  EXPECT_EQ(l.excursions[1].end, 360); // the records end there
  EXPECT_EQ(l.excursions[1].seconds, 180);
  EXPECT_FLOAT_EQ(l.excursions[1].extreme, 12.0F); // 4 above beats 2.5 below
  EXPECT_EQ(l.excursions[1].extremeAt, 360);
  EXPECT_EQ(l.longestSeconds(), 180);
  EXPECT_EQ(l.longestStart(), 240);
}

TEST(Statistics, AGapEndsAnExcursionAndNoExcursionRunsPastTheData) {
  // Above 25 at 60 and 120, two hours of nothing, above again at 7320 and 7380, back at 7440.
  const RecordSeries r = Celsius({0, 60, 120, 7320, 7380, 7440}, {5, 30, 31, 32, 30, 5});
  const Statistics s = ComputeStatistics(r, WithLimit(SeriesId::TemperatureC, std::nullopt, 25.0));
  const LimitStatistics& l = s.limits.at(0);
  EXPECT_EQ(l.secondsAbove, 4 * 60);
  // The record at 120 stands for the minute in force, not for the two hours after it.
  EXPECT_EQ(StartEndSeconds(l.excursions),
            (std::vector<Triple>{{60, 180, 120}, {7320, 7440, 120}}));
  ASSERT_EQ(l.excursions.size(), 2U);
  EXPECT_FLOAT_EQ(l.excursions[0].extreme, 31.0F);
  EXPECT_FLOAT_EQ(l.excursions[1].extreme, 32.0F);
  EXPECT_EQ(s.gaps.gaps.size(), 1U);

  // Still above at the last record: the excursion ends where the records end.
  const RecordSeries open = Celsius({0, 60, 120}, {5, 30, 31});
  const LimitStatistics o =
      ComputeStatistics(open, WithLimit(SeriesId::TemperatureC, std::nullopt, 25.0)).limits.at(0);
  EXPECT_EQ(StartEndSeconds(o.excursions), (std::vector<Triple>{{60, 120, 120}}));
}

TEST(Statistics, AStartOrEndOfTheAskedRangeWithoutRecordsIsAGap) {
  // Asked from 0 to 10000; records a minute apart from 3600 to 3720 only.
  const RecordSeries r = Celsius({3600, 3660, 3720}, {1, 1, 1});
  StatisticsOptions options;
  options.rangeFrom = 0;
  options.rangeTo = 10000;
  Statistics s = ComputeStatistics(r, options);
  ASSERT_EQ(s.gaps.gaps.size(), 2U);
  EXPECT_EQ(s.gaps.gaps[0].start, 0);
  EXPECT_EQ(s.gaps.gaps[0].end, 3600);
  EXPECT_TRUE(s.gaps.gaps[0].rangeEdge);
  EXPECT_EQ(s.gaps.gaps[1].start, 3720);
  EXPECT_EQ(s.gaps.gaps[1].end, 10000);
  EXPECT_TRUE(s.gaps.gaps[1].rangeEdge);
  EXPECT_EQ(s.gaps.longestSeconds(), 6280);
  // Within three spacings of an edge is no gap: 3420 and 3900 are three minutes away.
  options.rangeFrom = 3420;
  options.rangeTo = 3900;
  EXPECT_TRUE(ComputeStatistics(r, options).gaps.gaps.empty());
  options.rangeFrom = 3419;
  EXPECT_EQ(ComputeStatistics(r, options).gaps.gaps.size(), 1U);
  // A range without any record is one gap, the whole of it.
  options.rangeFrom = 0;
  options.rangeTo = 600;
  s = ComputeStatistics(RecordSeries{}, options);
  ASSERT_EQ(s.gaps.gaps.size(), 1U);
  EXPECT_EQ(s.gaps.gaps[0].seconds(), 600);
}

TEST(Statistics, AReadingEqualToAFloatLimitIsInside) {
  const RecordSeries r = Celsius({0, 60}, {12.3F, 12.4F});
  const Statistics s = ComputeStatistics(r, WithLimit(SeriesId::TemperatureC, 12.3, 12.3));
  EXPECT_EQ(s.limits[0].secondsBelow, 0);
  EXPECT_EQ(s.limits[0].secondsAbove, 60);
}

TEST(Statistics, MissingDewPointsAreLeftOutWithoutEndingARun) {
  RecordSeries r = Celsius({0, 60, 120, 180}, {20, 20, 20, 20});
  r.dewPoint = {15.0F, kNaN, 16.0F, 2.0F};
  const Statistics s = ComputeStatistics(r, WithLimit(SeriesId::DewPoint, std::nullopt, 14.0));
  const SeriesStatistics& d = *s.Find(SeriesId::DewPoint);
  EXPECT_EQ(d.count, 3U);
  EXPECT_FLOAT_EQ(d.max, 16.0F);
  EXPECT_EQ(s.limits[0].excursions.size(), 1U);
  EXPECT_EQ(s.limits[0].secondsAbove, 120);
}

TEST(Statistics, OneRecordAndNone) {
  const RecordSeries one = Celsius({500}, {7.0F});
  StatisticsOptions options = WithLimit(SeriesId::TemperatureC, std::nullopt, 5.0);
  Statistics s = ComputeStatistics(one, options);
  const SeriesStatistics& c = *s.Find(SeriesId::TemperatureC);
  EXPECT_EQ(c.count, 1U);
  EXPECT_DOUBLE_EQ(c.mean, 7.0);
  EXPECT_DOUBLE_EQ(c.sd, 0.0);
  EXPECT_NEAR(*c.mkt, 7.0, 1e-9);
  EXPECT_EQ(s.limits[0].excursions.size(), 1U);
  // No spacing and no interval: no time to count, and the statistics say why.
  EXPECT_EQ(s.limits[0].secondsAbove, 0);
  ASSERT_TRUE(s.loneRecordWeight);
  EXPECT_EQ(s.loneRecordWeight->source, LoneRecordWeight::Source::Unknown);
  options.intervalSeconds = 600;
  s = ComputeStatistics(one, options);
  EXPECT_EQ(s.limits[0].secondsAbove, 600);
  EXPECT_EQ(s.loneRecordWeight->source, LoneRecordWeight::Source::LoggingInterval);
  EXPECT_EQ(s.loneRecordWeight->seconds, 600);

  s = ComputeStatistics(RecordSeries{}, options);
  EXPECT_EQ(s.records, 0U);
  EXPECT_FALSE(s.from);
  EXPECT_FALSE(s.loneRecordWeight);
  EXPECT_EQ(s.Find(SeriesId::TemperatureC)->count, 0U);
  EXPECT_FALSE(s.Find(SeriesId::TemperatureC)->mkt);
  EXPECT_TRUE(s.limits[0].excursions.empty());
  EXPECT_FALSE(s.limits[0].longestStart());
}

TEST(Statistics, ARangeOfOneRecordWeighsItByTheRecordsBesideIt) {
  // One record out of limits in view, its neighbours two minutes away: it counts two minutes,
  // with no logging interval known.
  const RecordSeries r = Celsius({0, 120, 240, 360, 480}, {1, 1, 9, 1, 1});
  const Statistics s = ComputeStatistics(r, RecordsBetween(r, 200, 300),
                                         WithLimit(SeriesId::TemperatureC, std::nullopt, 5.0));
  EXPECT_EQ(s.records, 1U);
  EXPECT_EQ(s.limits.at(0).secondsAbove, 120);
  EXPECT_EQ(s.limits.at(0).excursions.at(0).seconds, 120);
  ASSERT_TRUE(s.loneRecordWeight);
  EXPECT_EQ(s.loneRecordWeight->source, LoneRecordWeight::Source::RecordsBeside);
  EXPECT_EQ(s.loneRecordWeight->seconds, 120);
}

TEST(Statistics, IntervalsInForceFollowTheSessions) {
  // Three records at 5 min, a pause of an hour, six at 1 min with one a second late, then a
  // record missed: the intervals are 5 min and 1 min, the late and missed records none.
  const RecordSeries r = Celsius({0, 300, 600, 4200, 4260, 4321, 4380, 4440, 4560, 4620},
                                 {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(SecondsFromTo(ComputeStatistics(r, {}).intervals),
            (std::vector<Triple>{{300, 0, 600}, {60, 4200, 4620}}));
  EXPECT_TRUE(ComputeStatistics(Celsius({5}, {1}), {}).intervals.empty());
  // Weights that never settle (5, 7, 5, 7 ... seconds) name no interval.
  std::vector<LoggerSeconds> times = {0};
  std::vector<std::int64_t> weights;
  for (int i = 0; i < 40; ++i) {
    weights.push_back(i % 2 == 0 ? 5 : 7);
    times.push_back(times.back() + weights.back());
  }
  EXPECT_TRUE(IntervalsInForce(times, weights, {}).empty());
}

TEST(Statistics, TheMethodIsStated) {
  StatisticsOptions options;
  options.mktActivationKjPerMol = 60.5;
  const std::string text = MethodText(ComputeStatistics(Celsius({0, 60}, {1, 2}), options));
  for (const char* part : {"time-weighted", "SD of the population", "the time to the next record",
                           "gap", "60.5 kJ/mol"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  options.intervalSeconds = 600;
  EXPECT_NE(MethodText(ComputeStatistics(Celsius({0}, {1}), options))
                .find("The one record stands for the logging interval, 600 s"),
            std::string::npos);
  EXPECT_NE(MethodText(ComputeStatistics(Celsius({0}, {1}), {}))
                .find("the one record counts for no time"),
            std::string::npos);
}

TEST(Statistics, RangesByIndexAndByTime) {
  const RecordSeries r = Celsius({0, 60, 120, 180, 240}, {1, 2, 3, 4, 5});
  const RecordRange range = RecordsBetween(r, 50, 180);
  EXPECT_EQ(range.first, 1U);
  EXPECT_EQ(range.count, 3U);
  const Statistics s = ComputeStatistics(r, range, {});
  EXPECT_EQ(s.from, 60);
  EXPECT_EQ(s.to, 180);
  EXPECT_DOUBLE_EQ(s.Find(SeriesId::TemperatureC)->mean, 3.0);
  EXPECT_EQ(ComputeStatistics(r, {4, 99}, {}).records, 1U); // clipped to what exists
}

TEST(Statistics, RecordsInTimeOrderKeepTheFirstOfARepeatedTime) {
  const RecordSeries r = Celsius({120, 0, 60, 60}, {3, 1, 2, 9});
  std::size_t repeated = 0;
  const RecordSeries sorted = InTimeOrder(r, repeated);
  EXPECT_EQ(repeated, 1U);
  EXPECT_EQ(sorted.time, (std::vector<LoggerSeconds>{0, 60, 120}));
  EXPECT_EQ(sorted.temperatureC, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(sorted.dewPoint, (std::vector<float>{-9, -8, -7}));
}

TEST(Statistics, LuxOnlyForTheModelWithTheLightSensor) {
  RecordSeries r = Celsius({0, 60}, {1, 1});
  r.illuminance = {100.0F, 300.0F};
  r.hasIlluminance = true;
  const Statistics s = ComputeStatistics(r, {});
  ASSERT_EQ(s.series.size(), 5U);
  EXPECT_DOUBLE_EQ(s.Find(SeriesId::Illuminance)->mean, 200.0);
}

// Independent reference: the textbook formula in long double, no scaling.
long double ReferenceMktC(const std::vector<float>& celsius, const std::vector<std::int64_t>& w,
                          long double dhKjPerMol) {
  const long double k = dhKjPerMol * 1000.0L / 8.3144L;
  long double num = 0;
  long double den = 0;
  for (std::size_t i = 0; i < celsius.size(); ++i) {
    num += static_cast<long double>(w[i]) * std::exp(-k / (celsius[i] + 273.15L));
    den += static_cast<long double>(w[i]);
  }
  return k / -std::log(num / den) - 273.15L;
}

TEST(Statistics, MeanKineticTemperatureMatchesTheFormula) {
  const std::vector<float> celsius = {20.0F, 25.0F, 30.0F, 35.0F, 22.5F, -5.0F};
  const std::vector<std::int64_t> weights = {60, 60, 120, 30, 60, 600};
  for (const double dh : {83.144, 60.0, 120.0}) {
    SCOPED_TRACE(dh);
    const auto mkt = MeanKineticTemperatureC(celsius, weights, dh);
    ASSERT_TRUE(mkt);
    EXPECT_NEAR(*mkt, static_cast<double>(ReferenceMktC(celsius, weights, dh)), 1e-9);
  }
  // Exponents of several thousand would underflow the plain formula; the scaled sum does not.
  const auto huge = MeanKineticTemperatureC(celsius, weights, 50000.0);
  ASSERT_TRUE(huge);
  EXPECT_GT(*huge, 34.0);
  EXPECT_LT(*huge, 35.0);
  EXPECT_FALSE(MeanKineticTemperatureC({}, {}, 83.144));
  // A wild reading below absolute zero would swamp the sum; it is left out.
  const std::vector<float> wild = {20.0F, -3276.8F, 20.0F};
  const std::vector<std::int64_t> minutes = {60, 60, 60};
  EXPECT_NEAR(*MeanKineticTemperatureC(wild, minutes, 83.144), 20.0, 1e-9);
}

TEST(Statistics, LimitTexts) {
  struct Case {
    const char* text;
    SeriesId series;
    std::optional<double> low;
    std::optional<double> high;
  };
  const Case good[] = {
      {"temperature_c:2..8", SeriesId::TemperatureC, 2.0, 8.0},
      {"humidity:..60", SeriesId::Humidity, std::nullopt, 60.0},
      {"lux:100..", SeriesId::Illuminance, 100.0, std::nullopt},
      {"dew_point:-5.5..+3", SeriesId::DewPoint, -5.5, 3.0},
      {"temperature_f:-40..-40", SeriesId::TemperatureF, -40.0, -40.0},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    const LimitReading reading = ReadLimitText(c.text);
    ASSERT_TRUE(reading.limit) << reading.error;
    EXPECT_EQ(reading.limit->series, c.series);
    EXPECT_EQ(reading.limit->low, c.low);
    EXPECT_EQ(reading.limit->high, c.high);
    EXPECT_EQ(LimitArgumentText(*reading.limit), c.text[0] == 'd' ? "dew_point:-5.5..3" : c.text);
  }
  const std::pair<const char*, const char*> bad[] = {
      {"temperature_c", "expected SERIES:LOW..HIGH"},
      {"temperature_c:5", "expected SERIES:LOW..HIGH"},
      {"pressure:1..2", "unknown series 'pressure'"},
      {"humidity:1,5..2", "'1,5' is not a number"},
      {"humidity:..nan", "'nan' is not a number"},
      {"humidity:..", "give a lower bound"},
      {"humidity:70..60", "lower bound is above the upper bound"},
  };
  for (const auto& [text, message] : bad) {
    SCOPED_TRACE(text);
    const LimitReading reading = ReadLimitText(text);
    EXPECT_FALSE(reading.limit);
    EXPECT_NE(reading.error.find(message), std::string::npos) << reading.error;
    EXPECT_NE(reading.error.find(text), std::string::npos);
  }
}

TEST(Statistics, OutputRulesGiveLimitsOnTheirSources) {
  OutputRules rules{};
  rules[0] = {1, 0, 2.0F, 8.0F};  // temperature °C
  rules[1] = {5, 5, 0.0F, 12.3F}; // lux, only on the model that has it
  std::vector<Limit> limits = LimitsOfOutputRules(rules, false);
  ASSERT_EQ(limits.size(), 1U);
  EXPECT_EQ(limits[0].series, SeriesId::TemperatureC);
  EXPECT_EQ(limits[0].low, 2.0);
  EXPECT_EQ(limits[0].source, LimitSource::OutputRule); // named so in charts and reports
  limits = LimitsOfOutputRules(rules, true);
  ASSERT_EQ(limits.size(), 2U);
  EXPECT_EQ(limits[1].high, 12.3); // the limit as shown, not the float's long tail
  rules[0].source = 0;
  rules[1].source = 7;
  EXPECT_TRUE(LimitsOfOutputRules(rules, true).empty());
}

TEST(Statistics, TimeAndNumberTexts) {
  EXPECT_EQ(IsoTimeText(ToLoggerSeconds({2026, 11, 15, 17, 7, 0})), "2026-11-15T17:07:00");
  EXPECT_EQ(IsoTimeText(0), "2000-01-01T00:00:00");
  EXPECT_EQ(DecimalText(21.456, 2), "21.46");
  EXPECT_EQ(DecimalText(-0.001, 1), "0.0");
  EXPECT_EQ(DecimalText(-1.25, 1), "-1.2");
}

} // namespace
} // namespace quillon
