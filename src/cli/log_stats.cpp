/*
 * Summarises records for log stats and report. The records come either from raw files, merged and
 * put in time order, or from one logger's range in an archive. ComputeStatistics then runs with
 * the limits and the MKT activation energy, and the result is rendered as one JSON object or as
 * aligned text tables. A problem that stops the work goes into StatsOutput's error. Things worth
 * saying that do not stop it pile up in its note.
 */
#include "log_stats.h"

#include "archive/archive.h"
#include "archive/location.h"
#include "core/log_memory.h"
#include "logs/log_files.h"
#include "raw_block_check.h"

#include <algorithm>
#include <charconv>

namespace quillon::cli {

namespace {

// Only the error is set: there is no output text and no note.
StatsOutput Failed(std::string message) {
  return {{}, std::move(message), {}};
}

// Readings come in tenths (the dew point is shown as they are).
std::string ValueText(double value) {
  return DecimalText(value, 1);
}

// to_chars without a format writes the shortest text that reads back as the same double, so a
// bound of 8 prints "8" and 2.5 prints "2.5", not padded decimals.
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

// The first Add writes "{" and every later one writes ",", so Close only has to append "}". An
// object with no fields closes as "{}". Keys appear in the order they were added, and duplicates
// are not checked.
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
  // With no readings, min, max, their times, the mean and the sd are all null, but count still
  // says 0.
  const bool any = s.count > 0;
  JsonObject o;
  o.Add("count", std::to_string(s.count))
      .Add("min", any ? ValueText(s.min) : "null")
      .Add("min_at", any ? TimeJson(s.minAt) : "null")
      .Add("max", any ? ValueText(s.max) : "null")
      .Add("max_at", any ? TimeJson(s.maxAt) : "null")
      .Add("mean", any ? DecimalText(s.mean, kDerivedDecimals) : "null")
      .Add("sd", any ? DecimalText(s.sd, kDerivedDecimals) : "null");
  // Only the temperature series carry an "mkt" key. It is null there when the statistics gave no
  // MKT.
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

template <typename Items, typename ToJson>
std::string JsonArray(const Items& items, ToJson toJson) {
  std::string text = "[";
  for (const auto& item : items) {
    // A length above 1 means something already follows "[", so every item except the first is
    // preceded by a comma: three items give "[a,b,c]".
    text += (text.size() > 1 ? "," : "") + toJson(item);
  }
  return text + "]";
}

// Left-aligned columns, two spaces apart.
std::string Columns(const std::vector<std::vector<std::string>>& rows) {
  // Each width is the widest cell in that column across all rows, and rows may have different
  // lengths. The last cell of a row is not padded, so lines carry no trailing spaces. Example:
  // widths {6, 5} with the row {"min", "2"} give "min" plus 6-3+2 = 5 spaces, then "2".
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

// Adds a line to what goes to standard error beside the output.
void AddNote(std::string& note, const std::string& line) {
  // Every line after the first starts with a newline and "quillon-cli: ". For the first line, the
  // caller puts on the prefix when printing, so notes "a" then "b" give "a\nquillon-cli: b".
  note += (note.empty() ? "" : "\nquillon-cli: ") + line;
}

// Raw files in time order as one set of records; lux only when every file has the light sensor.
// A file that does not look like a raw block is read all the same, and said.
StatsOutput ReadFiles(const std::vector<std::string>& files, RecordSeries& records) {
  RecordSeries all;
  bool allWithLight = true;
  StatsOutput output;
  for (const std::string& file : files) {
    const FileRead read = ReadRawLogFile(file);
    // One unreadable file fails the whole run, and any notes gathered so far are dropped with it.
    if (!read.ok()) {
      return Failed(file + ": " + read.error);
    }
    if (const std::string warning = RawBlockWarning(file, read.bytes, "read all the same");
        !warning.empty()) {
      AddNote(output.note, warning);
    }
    // A single file without the light sensor turns lux off for the merged set.
    allWithLight = allWithLight && DeviceTypeOfRawBlock(read.bytes) == kDeviceTypeWithLight;
    if (const std::size_t skipped = AppendBlockRecords(read.bytes, all); skipped > 0) {
      AddNote(output.note, file + ": " + std::to_string(skipped) +
                               " records have no valid date or time and are left out");
    }
  }
  all.hasIlluminance = allWithLight;
  std::size_t repeated = 0;
  // InTimeOrder counts the records whose time was already taken from an earlier file.
  records = InTimeOrder(all, repeated);
  if (repeated > 0) {
    AddNote(output.note,
            std::to_string(repeated) +
                " records repeat a time already read from an earlier file; the first is kept");
  }
  return output;
}

// The records of an archive range, with the range asked for and the logger's interval when the
// archive knows it.
StatsOutput ReadArchiveRange(const StatsArguments& a, archive::ArchiveFor use,
                             RecordSeries& records, StatisticsOptions& options) {
  // The archive comes from --archive or from the sources the process finds for this use, opened
  // for reading only.
  const auto location = archive::ResolveLocation(archive::LocationSourcesOfProcess(a.archive, use),
                                                 archive::Access::Read);
  if (!location) {
    return Failed(location.error());
  }
  auto opened = archive::Archive::Open(*location, archive::Access::Read);
  if (!opened) {
    return Failed(opened.error());
  }
  archive::Archive& store = *opened;
  // A MAC that does not normalise is looked up as typed.
  const std::string mac = archive::NormalizeMac(*a.logger).value_or(*a.logger);
  // A logger the archive does not know fails here, before any record is read.
  const auto logger = store.Logger(mac);
  if (!logger) {
    return Failed(logger.error());
  }
  archive::TimeRange range;
  if (a.from) {
    range.from = archive::ParseRangeTime(*a.from, archive::RangeEdge::From);
  }
  if (a.to) {
    range.to = archive::ParseRangeTime(*a.to, archive::RangeEdge::To);
  }
  auto read = store.Records(mac, range);
  if (!read) {
    return Failed(read.error());
  }
  records = std::move(*read);
  // Without a stored interval, options.intervalSeconds keeps its default.
  if (logger->intervalSeconds) {
    options.intervalSeconds = *logger->intervalSeconds;
  }
  // The asked range goes to the statistics too, and a gap marked rangeEdge is printed as a stretch
  // of that range with no records.
  options.rangeFrom = range.from;
  options.rangeTo = range.to;
  return {};
}

} // namespace

std::string StatisticsJson(const Statistics& statistics) {
  JsonObject series;
  for (const SeriesStatistics& s : statistics.series) {
    series.Add(SeriesKey(s.series), SeriesJson(s));
  }
  // A gap's "range_edge" tells whether it touches the range that was asked for.
  const std::string gapList = JsonArray(statistics.gaps.gaps, [](const Gap& gap) {
    return JsonObject()
        .Add("from", TimeJson(gap.start))
        .Add("to", TimeJson(gap.end))
        .Add("seconds", std::to_string(gap.seconds()))
        .Add("range_edge", gap.rangeEdge ? "true" : "false")
        .Close();
  });
  const std::string gaps = JsonObject()
                               .Add("count", std::to_string(statistics.gaps.gaps.size()))
                               .Add("longest_s", std::to_string(statistics.gaps.longestSeconds()))
                               .Add("list", gapList)
                               .Close();
  const std::string intervals =
      JsonArray(statistics.intervals, [](const IntervalInForce& interval) {
        return JsonObject()
            .Add("seconds", std::to_string(interval.seconds))
            .Add("from", TimeJson(interval.from))
            .Add("to", TimeJson(interval.to))
            .Close();
      });
  // "one_record_weight_s" is null when the statistics set no weight for a single record.
  const auto& lone = statistics.loneRecordWeight;
  const std::string method =
      JsonObject()
          .Add("weighting", Quoted("time"))
          .Add("sd", Quoted("population"))
          .Add("mkt_dh_kj_per_mol", BoundText(statistics.mktActivationKjPerMol))
          .Add("one_record_weight_s", lone ? std::to_string(lone->seconds) : "null")
          .Add("text", Quoted(MethodText(statistics)))
          .Close();
  // The top-level keys come in this fixed order, and the text ends with one newline.
  return JsonObject()
             .Add("records", std::to_string(statistics.records))
             .Add("from", TimeJson(statistics.from))
             .Add("to", TimeJson(statistics.to))
             .Add("intervals", intervals)
             .Add("series", series.Close())
             .Add("limits", JsonArray(statistics.limits, LimitJson))
             .Add("gaps", gaps)
             .Add("method", method)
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
    // A series with no readings still gets a row, with dashes in place of values.
    if (s.count == 0) {
      rows.push_back({std::string(SeriesKey(s.series)), "0", "-", "-", "-", "-", "-", "-", "-"});
      continue;
    }
    // The table rounds means, deviations and MKT to two decimals, while the JSON uses three.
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
      rows.push_back({LimitArgumentText(l.limit), Seconds(l.secondsBelow), Seconds(l.secondsAbove),
                      std::to_string(l.excursions.size()), Seconds(l.longestSeconds()),
                      start ? IsoTimeText(*start) : "-"});
    }
    text += "\n" + Columns(rows);
  }
  text += "\ngaps: " + std::to_string(statistics.gaps.gaps.size());
  if (!statistics.gaps.gaps.empty()) {
    text += ", longest " + Seconds(statistics.gaps.longestSeconds());
  }
  for (const Gap& gap : statistics.gaps.gaps) {
    // Only the gaps at the range's edges are described one by one; the others are just counted.
    if (gap.rangeEdge) {
      text += "; no records in the range asked for from " + IsoTimeText(gap.start) + " to " +
              IsoTimeText(gap.end);
    }
  }
  if (!statistics.intervals.empty()) {
    text += "\nlogging interval:";
    for (std::size_t i = 0; i < statistics.intervals.size(); ++i) {
      const IntervalInForce& interval = statistics.intervals[i];
      text += std::string(i > 0 ? "," : "") + " " + Seconds(interval.seconds) + " from " +
              IsoTimeText(interval.from) + " to " + IsoTimeText(interval.to);
    }
  }
  return text + "\nmethod: " + MethodText(statistics) + "\n";
}

StatsOutput RunLogStats(const StatsArguments& arguments, archive::ArchiveFor use) {
  RecordSeries records;
  StatisticsOptions options;
  // --logger chooses the archive range; without it, the files given are read.
  StatsOutput read = arguments.logger ? ReadArchiveRange(arguments, use, records, options)
                                      : ReadFiles(arguments.files, records);
  if (!read.error.empty()) {
    return read;
  }
  std::string note = read.note;
  // The lux check runs only after reading, because hasIlluminance is known only once every file or
  // the archive range has been read.
  if (!records.hasIlluminance &&
      std::any_of(arguments.limits.begin(), arguments.limits.end(),
                  [](const Limit& l) { return l.series == SeriesId::Illuminance; })) {
    // Said, so that nothing outside is not taken for light kept within its limit.
    AddNote(
        note,
        "these records have no lux (the model has no light sensor): the lux limit finds nothing");
  }
  // Only these two fields are set here, so the interval and range that ReadArchiveRange put into
  // options are kept.
  options.mktActivationKjPerMol = arguments.mktActivationKjPerMol;
  options.limits = arguments.limits;
  const Statistics statistics = ComputeStatistics(records, options);
  return {arguments.json ? StatisticsJson(statistics) : StatisticsTable(statistics), {}, note};
}

} // namespace quillon::cli
