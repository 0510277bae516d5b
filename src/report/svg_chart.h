// Inline SVG charts for the report: a histogram with its highest-density bars marked and
// marker ticks on its axis, and a trace of several series against iteration. Every chart is
// drawn from plain numbers; texts are escaped here, so callers pass raw strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/result_files.h"

namespace hapfine::report {

std::string html_escape(std::string_view text);

struct Range {
  double low = 0;
  double high = 0;
};

// Evenly spaced round values (steps of 1, 2 or 5 times a power of ten) within the range.
std::vector<double> nice_ticks(const Range& range, int target_count);

struct HistogramChart {
  std::string quantity;  // "location" or "age", also the data-quantity attribute
  std::string chain;     // "1", "2", ... or "pooled"
  std::string x_label;
  const HistogramBlock* block = nullptr;
  std::vector<double> markers;      // ticks under the axis; empty for none
  std::optional<double> simulated;  // the true value of simulated data
};

// The x range that shows the bars at full width and every marker.
Range histogram_range(const HistogramBlock& block, const std::vector<double>& markers);
std::string histogram_svg(const HistogramChart& chart);

struct TraceSeries {
  std::string label;
  const std::vector<double>* values = nullptr;  // one per iteration; NaN leaves a gap
};

struct TraceChart {
  std::string name;  // the data-trace attribute
  std::string y_label;
  const std::vector<long long>* iterations = nullptr;
  std::vector<TraceSeries> series;
  long long burn_in = 0;            // iterations below it are shaded
  std::optional<double> reference;  // a horizontal line, e.g. a threshold or a true value
  std::optional<Range> fixed_y;     // a fixed y range instead of the data's
  std::optional<double> y_cap;      // values above it are drawn at the top edge
  bool compact = false;             // half width, for small multiples
};

std::string trace_svg(const TraceChart& chart);

// The number of drawn points a trace keeps at most per series (long traces are thinned to
// each stretch's lowest and highest value, which keeps their envelope).
inline constexpr std::size_t kMaxTracePoints = 1200;

}  // namespace hapfine::report
