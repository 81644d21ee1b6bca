#include "cli/log_stats.h"

#include "core/log_memory.h"
#include "log_chart_window/log_files.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace quillon::cli {

namespace {

// Readings come in tenths (the dew point is shown as they are).
std::string ValueText(double value) {
  return DecimalText(value, 1);
}

std::string BoundText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, result.ptr};
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string TimeJson(const std::optional<LoggerSeconds>& time) {
  return time ? Quoted(IsoTimeText(*time)) : "null";
}

// Means, deviations and MKT to a thousandth: finer than any reading, steady across machines.
constexpr int kDerivedDecimals = 3;

class JsonObject {
public:
  JsonObject& Add(std::string_view key, const std::string& value) {
    text_ += text_.empty() ? "{" : ",";
    text_ += Quoted(key) + ":" + value;
    return *this;
  }
  std::string Close() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
  std::string text_;
};

std::string SeriesJson(const SeriesStatistics& s) {
  const bool any = s.count > 0;
  JsonObject o;
  o.Add("count", std::to_string(s.count))
      .Add("min", any ? ValueText(s.min) : "null")
      .Add("min_at", any ? TimeJson(s.minAt) : "null")
      .Add("max", any ? ValueText(s.max) : "null")
      .Add("max_at", any ? TimeJson(s.maxAt) : "null")
      .Add("mean", any ? DecimalText(s.mean, kDerivedDecimals) : "null")
      .Add("sd", any ? DecimalText(s.sd, kDerivedDecimals) : "null");
  if (s.series == SeriesId::TemperatureC || s.series == SeriesId::TemperatureF) {
    o.Add("mkt", s.mkt ? DecimalText(*s.mkt, kDerivedDecimals) : "null");
  }
  return o.Close();
}

std::string LimitJson(const LimitStatistics& l) {
  return JsonObject()
      .Add("series", Quoted(SeriesKey(l.limit.series)))
      .Add("low", l.limit.low ? BoundText(*l.limit.low) : "null")
      .Add("high", l.limit.high ? BoundText(*l.limit.high) : "null")
      .Add("seconds_below", std::to_string(l.secondsBelow))
      .Add("seconds_above", std::to_string(l.secondsAbove))
      .Add("excursions", std::to_string(l.excursions.size()))
      .Add("longest_excursion_s", std::to_string(l.longestSeconds()))
      .Add("longest_excursion_at", TimeJson(l.longestStart()))
      .Close();
}

// Left-aligned columns, two spaces apart.
std::string Columns(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], row[c].size());
    }
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) {
        line.append(widths[c] - row[c].size() + 2, ' ');
      }
    }
    text += line + "\n";
  }
  return text;
}

std::string Seconds(std::int64_t seconds) {
  return std::to_string(seconds) + " s";
}

// Raw files in time order as one set of records; lux only when every file has the light sensor.
StatsOutput ReadFiles(const std::vector<std::string>& files, RecordSeries& records) {
  bool allWithLight = true;
  for (const std::string& file : files) {
    const FileRead read = ReadRawLogFile(file);
    if (!read.ok()) {
      return {{}, file + ": " + read.error};
    }
    allWithLight = allWithLight && DeviceTypeOfRawBlock(read.bytes) == kDeviceTypeWithLight;
    AppendBlockRecords(read.bytes, records);
  }
  records.hasIlluminance = allWithLight;
  if (!std::is_sorted(records.time.begin(), records.time.end())) {
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return records.time[x] < records.time[y];
    });
    RecordSeries sorted;
    sorted.reserve(order.size());
    sorted.hasIlluminance = records.hasIlluminance;
    for (const std::size_t i : order) {
      sorted.time.push_back(records.time[i]);
      sorted.temperatureC.push_back(records.temperatureC[i]);
      sorted.temperatureF.push_back(records.temperatureF[i]);
      sorted.humidity.push_back(records.humidity[i]);
      sorted.dewPoint.push_back(records.dewPoint[i]);
      sorted.illuminance.push_back(records.illuminance[i]);
    }
    records = std::move(sorted);
  }
  return {};
}

} // namespace

std::string StatisticsJson(const Statistics& statistics) {
  JsonObject series;
  for (const SeriesStatistics& s : statistics.series) {
    series.Add(SeriesKey(s.series), SeriesJson(s));
  }
  std::string limits = "[";
  for (const LimitStatistics& l : statistics.limits) {
    limits += (limits.size() > 1 ? "," : "") + LimitJson(l);
  }
  limits += "]";
  const std::string gaps = JsonObject()
                               .Add("count", std::to_string(statistics.gaps.gaps.size()))
                               .Add("longest_s", std::to_string(statistics.gaps.longestSeconds()))
                               .Close();
  return JsonObject()
             .Add("records", std::to_string(statistics.records))
             .Add("from", TimeJson(statistics.from))
             .Add("to", TimeJson(statistics.to))
             .Add("series", series.Close())
             .Add("limits", limits)
             .Add("gaps", gaps)
             .Close() +
         "\n";
}

std::string StatisticsTable(const Statistics& statistics) {
  std::string text = std::to_string(statistics.records) + " records";
  if (statistics.from) {
    text += " from " + IsoTimeText(*statistics.from) + " to " + IsoTimeText(*statistics.to);
  }
  text += "\n\n";
  std::vector<std::vector<std::string>> rows = {
      {"series", "count", "min", "at", "max", "at", "mean", "sd", "mkt"}};
  for (const SeriesStatistics& s : statistics.series) {
    if (s.count == 0) {
      rows.push_back({std::string(SeriesKey(s.series)), "0", "-", "-", "-", "-", "-", "-", "-"});
      continue;
    }
    rows.push_back({std::string(SeriesKey(s.series)), std::to_string(s.count), ValueText(s.min),
                    IsoTimeText(s.minAt), ValueText(s.max), IsoTimeText(s.maxAt),
                    DecimalText(s.mean, 2), DecimalText(s.sd, 2),
                    s.mkt ? DecimalText(*s.mkt, 2) : "-"});
  }
  text += Columns(rows);
  if (!statistics.limits.empty()) {
    rows = {{"limit", "below", "above", "excursions", "longest", "from"}};
    for (const LimitStatistics& l : statistics.limits) {
      const auto start = l.longestStart();
      rows.push_back({LimitArgumentText(l.limit), Seconds(l.secondsBelow),
                      Seconds(l.secondsAbove), std::to_string(l.excursions.size()),
                      Seconds(l.longestSeconds()), start ? IsoTimeText(*start) : "-"});
    }
    text += "\n" + Columns(rows);
  }
  text += "\ngaps: " + std::to_string(statistics.gaps.gaps.size());
  if (!statistics.gaps.gaps.empty()) {
    text += ", longest " + Seconds(statistics.gaps.longestSeconds());
  }
  return text + "\n";
}

StatsOutput RunLogStats(const StatsArguments& arguments) {
  if (arguments.logger) {
    return {{}, "log stats --logger needs the archive, which this build does not have"};
  }
  RecordSeries records;
  if (StatsOutput failed = ReadFiles(arguments.files, records); !failed.error.empty()) {
    return failed;
  }
  StatisticsOptions options;
  options.mktActivationKjPerMol = arguments.mktActivationKjPerMol;
  options.limits = arguments.limits;
  const Statistics statistics = ComputeStatistics(records, options);
  return {arguments.json ? StatisticsJson(statistics) : StatisticsTable(statistics), {}};
}

} // namespace quillon::cli
