#pragma once
// quillon-cli report: the PDF report of raw files or of a logger's range in the archive. It
// draws a chart, so it runs in an application with a window system of its own (offscreen: it
// never shows a window and needs no display).

#include "cli/cli_arguments.h"

#include <iosfwd>

namespace quillon::cli {

int RunReportCommand(const Arguments& arguments, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
