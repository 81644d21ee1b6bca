/*
 * Turns a report request and its records into a ReportDocument, and from there into PDF bytes or a
 * file. RenderReport first maps the records onto a timeline with ReportTimes, moves the options
 * and period bounds onto it and computes Statistics there. MakeReportDocument then assembles the
 * parts in a fixed order: logger and period facts, summary, method, chart, the limits table and
 * one excursion table per limit, gaps, raw sources and, when present, the audit trail. Each helper
 * turns one slice of the request or the statistics into facts (name and value pairs) or a table of
 * text cells. All numbers and times become text here, and a dash stands for a missing value.
 */
#include "report/report.h"

#include "archive/archive.h"
#include "core/instants.h"
#include "logs/chart_model.h"
#include "logs/log_files.h"

#include <algorithm>

namespace quillon {

namespace {

// Decimals for readings, minima, maxima and excursion extremes.
constexpr int kReadingDecimals = 1;
// Decimals for means, standard deviations and MKT.
constexpr int kMeanDecimals = 2;

// Defaults to the reading precision; limit bounds pass 2 and the activation energy passes 3.
std::string Number(double value, int decimals = kReadingDecimals) {
  return DecimalText(value, decimals);
}

std::string Count(std::size_t n) {
  return std::to_string(n);
}

// Empty text prints as a dash, so no fact or cell looks left blank by mistake.
std::string OrDash(const std::string& text) {
  return text.empty() ? "-" : text;
}

// A missing limit bound prints as a dash; a present bound prints with two decimals.
std::string BoundText(const std::optional<double>& bound) {
  return bound ? Number(*bound, 2) : "-";
}

// The limit as a person reads it: "Temperature °C 2.0 .. 8.0".
std::string LimitTitle(const Limit& limit) {
  // Words the limit as what counts as outside it. With both bounds the text reads "<title> <unit>
  // below <low> or above <high>"; with one bound, only that clause follows the unit.
  std::string text = SeriesTitle(limit.series) + " " + SeriesUnit(limit.series);
  if (limit.low)
    text += " below " + Number(*limit.low, 2);
  if (limit.low && limit.high)
    text += " or";
  if (limit.high)
    text += " above " + Number(*limit.high, 2);
  return text;
}

QColor SeriesColour(SeriesId series) {
  // Indexes kChartSeriesLooks by the enum's numeric value, so the order of that table must follow
  // SeriesId.
  return QColor(static_cast<QRgb>(kChartSeriesLooks[static_cast<std::size_t>(series)].rgb));
}

// Gives the logger's model, MAC, firmware and location, each shown as a dash when unknown.
ReportFacts LoggerFacts(const ReportLogger& logger) {
  return {"Logger",
          {{"Model", OrDash(logger.model)},
           {"MAC", OrDash(logger.mac)},
           {"Firmware", OrDash(logger.firmware)},
           {"Location", OrDash(logger.location)}}};
}

// Which clock the times are of: the zone of the downloads, or the logger's clock alone.
std::string TimesText(const ReportRequest& request, const ReportTimes& times) {
  // Without instants the records carry only logger-clock times, so no zone is named.
  if (!times.instants())
    return "the logger's clock (no zone)";
  std::vector<std::string> zones;
  for (const ReportSource& source : request.sources) {
    // All sources without a stored zone share one guessed-zone label, so that label is listed only
    // once.
    const std::string zone = source.zone ? *source.zone : "the PC's zone now (not stored, guessed)";
    // Keeps each zone once, in the order the sources first name it. Two sources in the same zone
    // add it only once.
    if (std::find(zones.begin(), zones.end(), zone) == zones.end())
      zones.push_back(zone);
  }
  // With zones A and B the text ends "...was written under; zone A, B".
  std::string text = "ISO 8601 with the UTC offset each record was written under";
  for (std::size_t i = 0; i < zones.size(); ++i)
    text += (i == 0 ? "; zone " : ", ") + zones[i];
  return text;
}

// The logger's clock against the PC's at the latest download that measured it.
std::string LoggerClockText(const ReportRequest& request) {
  const ReportSource* latest = nullptr;
  // Only sources that measured the clock offset count. Among those, the source with the greatest
  // downloadedAtUtc wins, and a later source with an equal time does not replace an earlier one.
  for (const ReportSource& source : request.sources)
    if (source.clockOffsetSeconds && (!latest || source.downloadedAtUtc > latest->downloadedAtUtc))
      latest = &source;
  if (!latest)
    return "not measured";
  // For example, an offset of -90 reads "00:01:30 behind the PC at the download of <time>".
  return ClockOffsetText(*latest->clockOffsetSeconds) + " at the download of " +
         IsoTimeText(latest->downloadedAtUtc, latest->downloadOffsetSeconds);
}

// The intervals the records were written at, or what stood in for them with fewer than two.
std::string IntervalText(const ReportRequest& request, const Statistics& statistics,
                         const ReportTimes& times) {
  constexpr std::size_t kMostListed = 8;
  const auto& intervals = statistics.intervals;
  // A single interval has no change to date, so only its length is given.
  if (intervals.size() == 1)
    return ClockDurationText(intervals.front().seconds);
  std::string text;
  // Lists at most the first eight intervals, each with the times it applied. For example, 11
  // intervals list 8 and end with "; and 3 more changes".
  for (std::size_t i = 0; i < intervals.size() && i < kMostListed; ++i)
    text += (i > 0 ? "; " : "") + ClockDurationText(intervals[i].seconds) + " from " +
            times.Text(intervals[i].from) + " to " + times.Text(intervals[i].to);
  if (intervals.size() > kMostListed)
    text += "; and " + Count(intervals.size() - kMostListed) + " more changes";
  // With no intervals found, the text falls back to the interval set on the logger, then to "not
  // known".
  if (!text.empty())
    return text;
  if (request.options.intervalSeconds)
    return ClockDurationText(*request.options.intervalSeconds) + " (as set on the logger)";
  return "not known";
}

ReportFacts PeriodFacts(const ReportRequest& request, const Statistics& statistics,
                        const ReportTimes& times) {
  // A bound the request asked for takes precedence over the first or last record found. With
  // neither, the cell is a dash.
  const auto edge = [&](std::optional<LoggerSeconds> asked, std::optional<LoggerSeconds> found) {
    if (asked)
      return times.Text(*asked);
    return found ? times.Text(*found) : std::string("-");
  };
  std::string records = Count(statistics.records);
  // The record count gains its first and last times only when both are known.
  if (statistics.from && statistics.to)
    records += ", " + times.Text(*statistics.from) + " to " + times.Text(*statistics.to);
  // Eight facts in this order. The MKT activation energy prints with three decimals.
  return {"Period",
          {{"From", edge(request.from, statistics.from)},
           {"To", edge(request.to, statistics.to)},
           {"Records", records},
           {"Logging interval", IntervalText(request, statistics, times)},
           {"MKT activation energy", Number(request.options.mktActivationKjPerMol, 3) + " kJ/mol"},
           {"Gaps", Count(statistics.gaps.gaps.size())},
           {"Times", TimesText(request, times)},
           {"Logger clock", LoggerClockText(request)}}};
}

ReportTable SummaryTable(const Statistics& statistics, const ReportTimes& times) {
  // Ten columns; every row pushed below has exactly ten cells. The two "at" columns hold the times
  // of the minimum and the maximum.
  ReportTable table{
      "Summary",
      {"Series", "Unit", "Records", "Minimum", "at", "Maximum", "at", "Mean", "SD", "MKT"},
      {}};
  for (const SeriesStatistics& s : statistics.series) {
    // A series with no records still gets a row, with dashes for every figure, so it shows as
    // empty rather than absent.
    if (s.count == 0) {
      table.rows.push_back(
          {SeriesTitle(s.series), SeriesUnit(s.series), "0", "-", "-", "-", "-", "-", "-", "-"});
      continue;
    }
    // MKT can be absent even when the series has records; it then prints as a dash.
    table.rows.push_back({SeriesTitle(s.series), SeriesUnit(s.series), Count(s.count),
                          Number(s.min), times.Text(s.minAt), Number(s.max), times.Text(s.maxAt),
                          Number(s.mean, kMeanDecimals), Number(s.sd, kMeanDecimals),
                          s.mkt ? Number(*s.mkt, kMeanDecimals) : "-"});
  }
  return table;
}

ReportTable LimitsTable(const Statistics& statistics, const ReportTimes& times) {
  ReportTable table{"Limits",
                    {"Series", "Source", "Low", "High", "Time below", "Time above", "Excursions",
                     "Longest", "Longest from"},
                    {}};
  for (const LimitStatistics& l : statistics.limits) {
    // The start of the longest excursion, absent when there was none; its cell is then a dash.
    const auto start = l.longestStart();
    table.rows.push_back({SeriesTitle(l.limit.series) + " " + SeriesUnit(l.limit.series),
                          std::string(LimitSourceName(l.limit.source)),
                          BoundText(l.limit.low), BoundText(l.limit.high),
                          ClockDurationText(l.secondsBelow), ClockDurationText(l.secondsAbove),
                          Count(l.excursions.size()), ClockDurationText(l.longestSeconds()),
                          start ? times.Text(*start) : "-"});
  }
  return table;
}

ReportTable ExcursionTable(const LimitStatistics& l, const ReportTimes& times) {
  // One table per limit, headed by the limit's wording and its source. Rows are numbered from 1 in
  // the order of l.excursions.
  ReportTable table{"Excursions: " + LimitTitle(l.limit) + " (" +
                        std::string(LimitSourceName(l.limit.source)) + ")",
                    {"No.", "Start", "End", "Time outside", "Extreme", "at"},
                    {}};
  for (std::size_t i = 0; i < l.excursions.size(); ++i) {
    const Excursion& e = l.excursions[i];
    table.rows.push_back({Count(i + 1), times.Text(e.start), times.Text(e.end),
                          ClockDurationText(e.seconds), Number(e.extreme),
                          times.Text(e.extremeAt)});
  }
  return table;
}

// Where a gap lies: between two records, or where the period asked for has no records.
std::string GapPlace(const Gap& gap, const Statistics& statistics) {
  // A gap not flagged as a range edge lies between two records.
  if (!gap.rangeEdge)
    return "between records";
  // A range-edge gap that ends at the first record lies at the start, and one that starts at the
  // last record lies at the end. Any other range-edge gap, as when the period has no records at
  // all, covers the whole period.
  if (statistics.from && gap.end == *statistics.from)
    return "start of the period, no records";
  if (statistics.to && gap.start == *statistics.to)
    return "end of the period, no records";
  return "no records in the period";
}

ReportTable GapTable(const Statistics& statistics, const ReportTimes& times) {
  ReportTable table{"Gaps (spacings above three logging intervals, and a start or end of the "
                    "period without records)",
                    {"No.", "From", "To", "Length", "Where"},
                    {}};
  const auto& gaps = statistics.gaps.gaps;
  // Rows are numbered from 1 in the order of statistics.gaps.gaps.
  for (std::size_t i = 0; i < gaps.size(); ++i)
    table.rows.push_back({Count(i + 1), times.Text(gaps[i].start), times.Text(gaps[i].end),
                          ClockDurationText(gaps[i].seconds()), GapPlace(gaps[i], statistics)});
  return table;
}

ReportTable SourceTable(const std::vector<ReportSource>& sources) {
  ReportTable table{"Raw blocks the records came from", {"Block", "Stamp", "SHA-256"}, {}};
  // Monospace so that the hex digests line up column by column.
  table.monospace = true;
  for (const ReportSource& source : sources)
    table.rows.push_back({source.origin, OrDash(source.stamp), archive::DigestHex(source.sha256)});
  return table;
}

std::string EventReason(const archive::AuditEvent& event) {
  // An event with no stated reason shows a dash.
  return event.entry.reason ? *event.entry.reason : "-";
}

ReportTable AuditEventTable(const ReportAudit& audit) {
  ReportTable table{"Audit events of this logger in the period",
                    {"Time (UTC)", "User", "What", "Reason"},
                    {}};
  // Each row gives the event's UTC time to the millisecond, the actor as user@host, the action and
  // the reason.
  for (const archive::AuditEvent& event : audit.events)
    table.rows.push_back({archive::FormatUtcMilliseconds(event.atUtcMilliseconds),
                          event.actor.user + "@" + event.actor.host, event.entry.action,
                          EventReason(event)});
  return table;
}

ReportFacts AuditTrailFacts(const ReportAudit& audit) {
  ReportFacts facts{"Audit trail", {}};
  // When events were left out of the table, this says how many and gives the command that lists
  // them all. Otherwise it points to the same command for each event's values before and after.
  if (audit.eventsLeftOut > 0)
    facts.facts.push_back({"Not listed", Count(audit.eventsLeftOut) +
                                             " later events of the period; all of them with "
                                             "their values: " +
                                             audit.listCommand});
  else
    facts.facts.push_back({"Values", "each event's values before and after: " +
                                         audit.listCommand});
  // An audit trail without a head has no chain to name, so the verification facts are left out.
  if (!audit.head) {
    facts.facts.push_back({"Chain head", "the audit trail held no events"});
    return facts;
  }
  // The head's hash and sequence number let a reader match this report against the chain printed
  // by the named commands.
  facts.facts.push_back({"Chain head", archive::DigestHex(audit.head->hash)});
  facts.facts.push_back({"Last event", "#" + std::to_string(audit.head->sequence) +
                                           " when this report was made"});
  facts.facts.push_back(
      {"To check", "quillon-cli audit verify walks the chain and the raw blocks and prints its "
                   "head; quillon-cli audit list --json shows event #" +
                       std::to_string(audit.head->sequence) + " with this hash"});
  return facts;
}

} // namespace

std::string SeriesTitle(SeriesId series) {
  // Fahrenheit and Celsius temperature share one title; only SeriesUnit tells them apart.
  switch (series) {
  case SeriesId::TemperatureC:
  case SeriesId::TemperatureF:
    return "Temperature";
  case SeriesId::Humidity:
    return "Humidity";
  case SeriesId::DewPoint:
    return "Dew point";
  case SeriesId::Illuminance:
    return "Illuminance";
  }
  // Reached only for a value outside the listed cases, and it then gives an empty title.
  return {};
}

std::string SeriesUnit(SeriesId series) {
  switch (series) {
  case SeriesId::TemperatureC:
  // Dew point shares the Celsius unit.
  case SeriesId::DewPoint:
    return "°C";
  case SeriesId::TemperatureF:
    return "°F";
  case SeriesId::Humidity:
    return "%RH";
  case SeriesId::Illuminance:
    return "lux";
  }
  return {};
}

std::string ClockOffsetText(std::int64_t seconds) {
  // Zero reads as on time. Otherwise the magnitude is printed, and the sign becomes "behind" when
  // negative or "ahead" when positive.
  if (seconds == 0)
    return "on time with the PC";
  return ClockDurationText(seconds < 0 ? -seconds : seconds) +
         (seconds < 0 ? " behind the PC" : " ahead of the PC");
}

std::string ClockDurationText(std::int64_t seconds) {
  // Below one minute it prints plain seconds; for example, 45 gives "45 s".
  if (seconds < 60)
    return std::to_string(seconds) + " s";
  // Pads to two digits, so 5 reads "05".
  const auto twoDigits = [](std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  // For example, 90061 s splits into 1 day with 3661 s left, shown as "1 d 01:01:01". A length
  // under a day has no day part, so 3600 reads "01:00:00".
  const std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  const std::string clock =
      twoDigits(rest / 3600) + ":" + twoDigits(rest / 60 % 60) + ":" + twoDigits(rest % 60);
  return days > 0 ? std::to_string(days) + " d " + clock : clock;
}

std::string LimitName(const Limit& limit) {
  // Names the range inside the bounds, unlike LimitTitle, which names what falls outside. Both
  // bounds read "low to high"; a single bound reads "at least" or "at most". The limit's source
  // follows in brackets.
  std::string text = SeriesTitle(limit.series) + " " + SeriesUnit(limit.series) + " ";
  if (limit.low && limit.high)
    text += Number(*limit.low, 2) + " to " + Number(*limit.high, 2);
  else if (limit.low)
    text += "at least " + Number(*limit.low, 2);
  else
    text += "at most " + Number(limit.high.value_or(0.0), 2);
  return text + " (" + std::string(LimitSourceName(limit.source)) + ")";
}

RangePlot PlotOfRecords(const RecordSeries& records, const Statistics& statistics,
                        std::span<const SeriesId> charted) {
  RangePlot plot;
  // The plot takes the records' time vector, and each series' values are indexed along it.
  plot.time = records.time;
  std::vector<SeriesId> shown = SeriesOf(records);
  // An empty charted list shows every series the records hold. Otherwise only the series also
  // listed in charted are kept, in the records' order.
  if (!charted.empty())
    std::erase_if(shown, [&](SeriesId id) {
      return std::find(charted.begin(), charted.end(), id) == charted.end();
    });
  for (const SeriesId id : shown)
    plot.series.push_back({QString::fromStdString(SeriesTitle(id) + " " + SeriesUnit(id)),
                           SeriesColour(id), SeriesValues(records, id),
                           id == SeriesId::Illuminance});
  // A band's series is its index in shown, not a SeriesId, so bands are built only after shown is
  // final. A limit on a series that is not shown gets no band.
  for (const LimitStatistics& l : statistics.limits)
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i] == l.limit.series)
        plot.bands.push_back({static_cast<int>(i), l.limit.low, l.limit.high,
                              QString::fromStdString(LimitName(l.limit))});
  // Each gap keeps only its start and end for shading.
  for (const Gap& gap : statistics.gaps.gaps)
    plot.gaps.push_back({gap.start, gap.end});
  return plot;
}

ReportDocument MakeReportDocument(const ReportRequest& request, const RecordSeries& records,
                                  const Statistics& statistics) {
  // Without a ReportTimes, times are printed through a default-constructed one.
  return MakeReportDocument(request, records, statistics, ReportTimes{});
}

ReportDocument MakeReportDocument(const ReportRequest& request, const RecordSeries& records,
                                  const Statistics& statistics, const ReportTimes& times) {
  ReportDocument document;
  document.title = "Data logger report";
  // The footer, drawn on every page, repeats the logger's model and MAC and names the program and
  // time that made the report.
  document.footer = request.logger.model + " " + request.logger.mac + "  ·  made by " +
                    request.program + " at " + request.madeAt;
  document.Add(LoggerFacts(request.logger));
  document.Add(PeriodFacts(request, statistics, times));
  document.Add(ReportFacts{"Made by", {{"Program", request.program}, {"At", request.madeAt}}});
  document.Add(SummaryTable(statistics, times));
  document.Add(ReportFacts{"Method", {{"Weighting", MethodText(statistics)}}});
  // The chart uses the same Statistics as the tables, so its bands and gaps match the limits and
  // gap tables.
  document.Add(ReportChartPart{"Chart of the period",
                               PlotOfRecords(records, statistics, request.chartedSeries)});
  document.Add(LimitsTable(statistics, times));
  // Adds one excursion table per limit, in the order of statistics.limits, even when a limit has
  // no excursions.
  for (const LimitStatistics& l : statistics.limits)
    document.Add(ExcursionTable(l, times));
  document.Add(GapTable(statistics, times));
  document.Add(SourceTable(request.sources));
  // The audit parts appear only when the request carries an audit.
  if (request.audit) {
    document.Add(AuditEventTable(*request.audit));
    document.Add(AuditTrailFacts(*request.audit));
  }
  // Whether PageWriter ends the PDF with a page of signature places.
  document.signaturePage = request.signable;
  return document;
}

std::string RenderReport(const ReportRequest& request, const RecordSeries& records) {
  // Figures on the records' instants where they are known; times printed with their offsets.
  const ReportTimes times(records);
  const RecordSeries timeline = times.Timeline(records);
  ReportRequest onTimeline = request;
  onTimeline.options = times.OnTimeline(request.options);
  // Period bounds converted onto the timeline replace the requested ones. A bound the options do
  // not carry stays as it was requested.
  onTimeline.from = onTimeline.options.rangeFrom ? onTimeline.options.rangeFrom : request.from;
  onTimeline.to = onTimeline.options.rangeTo ? onTimeline.options.rangeTo : request.to;
  // Statistics are computed on the timeline records with the converted options, so every figure
  // and the document share one time base.
  const Statistics statistics = ComputeStatistics(timeline, onTimeline.options);
  return RenderReportPdf(MakeReportDocument(onTimeline, timeline, statistics, times));
}

std::optional<std::string> WriteReport(const ReportRequest& request, const RecordSeries& records,
                                       const std::string& path) {
  const std::string pdf = RenderReport(request, records);
  // Empty text means drawing failed, and that becomes the error message. Otherwise the result of
  // the file write is passed on.
  if (pdf.empty())
    return std::string("the PDF could not be drawn");
  return WriteWholeFile(path, std::string_view(pdf));
}

} // namespace quillon
