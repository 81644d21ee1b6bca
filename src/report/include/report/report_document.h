#pragma once
// A report as it is laid out: headed facts, tables of text and one chart, written as one A4 PDF
// whose text is real text (searchable, copyable). The document holds finished texts, so the page
// layout knows nothing of statistics and the statistics nothing of pages.

#include "report/range_plot.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

struct ReportFact {
  std::string name;
  std::string value;
};

struct ReportTable {
  std::string heading;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  std::string emptyText = "none"; // shown in place of the rows when there are none
  bool monospace = false;         // hashes and such read better in fixed columns
};

// One part of the report, in page order: a heading with facts, a table, or the chart.
struct ReportFacts {
  std::string heading;
  std::vector<ReportFact> facts;
};
struct ReportChartPart {
  std::string heading;
  RangePlot plot;
};

struct ReportDocument {
  std::string title;
  // The line at the foot of every page beside its number (who and what the report is about).
  std::string footer;
  struct Part {
    std::optional<ReportFacts> facts;
    std::optional<ReportTable> table;
    std::optional<ReportChartPart> chart;
  };
  std::vector<Part> parts;
  // A last page of empty signature places (report/signature_page.h), for a report that can be
  // signed later.
  bool signaturePage = false;

  void Add(ReportFacts facts) { parts.push_back({std::move(facts), std::nullopt, std::nullopt}); }
  void Add(ReportTable table) { parts.push_back({std::nullopt, std::move(table), std::nullopt}); }
  void Add(ReportChartPart chart) {
    parts.push_back({std::nullopt, std::nullopt, std::move(chart)});
  }
};

// The PDF's bytes, each page numbered "Page n of N". Needs a QApplication (the chart is a widget, never shown).
std::string RenderReportPdf(const ReportDocument& document);

// Writes the PDF to path as one whole: nothing when done, else why not (an old file at path is
// left as it was).
std::optional<std::string> WriteReportPdf(const ReportDocument& document, const std::string& path);

} // namespace quillon
