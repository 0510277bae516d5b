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

// The widths charts are drawn at, in pixels: a wide chart fits the page's column at a window
// 800 pixels wide, a chart in a grid of two fits half the column at 1600. A chart is never
// shown narrower (its box scrolls instead), so its text never shrinks below the style
// sheet's sizes; wide charts stretch to fill wider columns.
inline constexpr double kWideChartWidth = 720;
inline constexpr double kGridChartWidth = 500;

struct Range {
  double low = 0;
  double high = 0;
};

// Evenly spaced round values (steps of 1, 2 or 5 times a power of ten) within the range.
std::vector<double> nice_ticks(const Range& range, int target_count);

// How map positions are labelled: Morgans, with cM beside them, and base pairs when the
// markers' physical positions are known (interpolated between the nearest markers).
struct MapScale {
  std::vector<double> marker_morgans;  // map positions in input order
  std::vector<long long> marker_bp;    // the same markers' base-pair positions; empty when unknown
};

// "0.0114 M", "1.14 cM", and "117,301,206 bp" or "" when bp are unknown.
std::string morgans_text(double morgans);
std::string centimorgans_text(double morgans);
std::string base_pairs_text(double morgans, const MapScale& scale);

struct HistogramChart {
  std::string quantity;  // "location" or "age", also the data-quantity attribute
  std::string chain;     // "1", "2", ... or "pooled"
  std::string x_label;
  const HistogramBlock* block = nullptr;
  std::vector<double> markers;      // ticks under the axis; empty for none
  std::optional<double> simulated;  // the true value of simulated data
  std::optional<Range> x_range;     // a range shared with other charts instead of the bars' own
  const MapScale* map = nullptr;    // map positions: ticks in Morgans with cM (and bp) below
};

// Several chains' histograms on one axis, each drawn as the outline of its density (share of
// samples per unit, so chains with bars of different widths compare), with a shaded region.
struct OverlayChart {
  std::string quantity;
  std::string x_label;
  std::string y_label;
  std::vector<const HistogramBlock*> chains;
  Range x_range;
  std::vector<Range> shaded;  // e.g. the pooled 95% highest-density region
  std::string shaded_label;
  std::vector<double> markers;  // labelled by number where they fall in the range
  std::optional<double> simulated;
  const MapScale* map = nullptr;
};

std::string overlay_svg(const OverlayChart& chart);

// A thin strip of the whole map: every marker (numbered), the interval searched for the
// mutation, and the window that the charts below zoom into.
struct MapStrip {
  MapScale scale;
  std::optional<Range> search;
  Range window;
  std::optional<double> simulated;
};

std::string map_strip_svg(const MapStrip& strip);

// The x range that shows the bars at full width and every marker.
Range histogram_range(const HistogramBlock& block, const std::vector<double>& markers);
// The x range that shows every chain's bars at full width.
Range shared_range(const std::vector<const HistogramBlock*>& blocks);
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

// Pieces for charts drawn in other files: a coordinate with one decimal, a line, an escaped
// text, and the opening tag of a chart of that size (its label escaped).
std::string svg_coordinate(double v);
std::string svg_line(double x1, double y1, double x2, double y2, const std::string& cls);
std::string svg_text(double x, double y, const std::string& cls, const std::string& content);
// `wide`: stretched to the width of its column, like the overlays and traces.
std::string svg_chart_open(double width, double height, const std::string& cls, const std::string& data_attributes,
                           const std::string& label, bool wide);

// How far a label of the chart fonts reaches, estimated from its characters; `font` in px.
double label_width(std::string_view text, double font);

// The number of drawn points a trace keeps at most per series (long traces are thinned to
// each stretch's lowest and highest value, which keeps their envelope).
inline constexpr std::size_t kMaxTracePoints = 1200;

}  // namespace hapfine::report
