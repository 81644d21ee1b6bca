#pragma once
// log stats: the statistics of raw log files (or an archive range) as a table or as JSON.

#include "archive/location.h"
#include "cli/stats_arguments.h"
#include "core/statistics.h"

#include <string>

namespace quillon::cli {

// The JSON object of statistics: records, from, to, the intervals in force, series (count, min,
// min_at, max, max_at, mean, sd, and mkt for the temperatures), limits, gaps (with the list, a
// start or end of the range asked for without records marked range_edge), and the method of the
// weighted figures. Absent values are null.
std::string StatisticsJson(const Statistics& statistics);
// The same as a table for people.
std::string StatisticsTable(const Statistics& statistics);

// What log stats prints, or why it cannot.
struct StatsOutput {
  std::string text;
  std::string error; // empty when text holds the output
  std::string note;  // for standard error beside the output, when not empty
};
// An archive range is read from the demonstration's archive with --demo.
StatsOutput RunLogStats(const StatsArguments& arguments,
                        archive::ArchiveFor use = archive::ArchiveFor::Loggers);

} // namespace quillon::cli
