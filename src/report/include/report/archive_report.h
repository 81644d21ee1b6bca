#pragma once
// What a report of an archive range needs, read from the archive: the logger as last seen, its
// logging interval, the records of the range and the blocks they came from with their digests.

#include "archive/archive.h"
#include "report/report.h"

#include <string_view>

namespace quillon {

struct ReportMaterial {
  ReportRequest request; // logger, period, interval and sources filled; the rest is the caller's
  RecordSeries records;
};

// The records of mac in range, ready for a report with options (the logger's interval is added
// when the archive knows it), with the logger's audit events of the range and the chain head; the
// report can be signed once it is recorded. Fails with the archive's message.
archive::Result<ReportMaterial> ArchiveReportMaterial(archive::Archive& archive,
                                                      std::string_view mac,
                                                      const archive::TimeRange& range,
                                                      StatisticsOptions options);

// "segment 2 block 05" for a downloaded block, "imported file" for one that came from a file.
std::string SourceBlockOrigin(const archive::SourceBlock& block);

} // namespace quillon
