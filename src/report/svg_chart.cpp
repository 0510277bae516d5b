// Drawing histograms and traces as inline SVG. Coordinates are written with one decimal;
// the page's style sheet gives the classes their colours.
#include "report/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/marker_table.h"
#include "base/text_output.h"
#include "report/posterior.h"

namespace hapfine::report {

namespace {

struct Frame {
  double width, height, left, right, top, bottom;
  double plot_left() const { return left; }
  double plot_right() const { return width - right; }
  double plot_top() const { return top; }
  double plot_bottom() const { return height - bottom; }
};

// Each chart is drawn at the width it is shown at (see kWideChartWidth), so that its text,
// sized in the chart's own units, keeps the size the style sheet gives it. Map axes carry
// two or three lines of tick labels and numbered markers above the plot; a frame's bottom
// margin is set to the depth of its axis when the chart is drawn.
constexpr Frame kHistogramFrame{kGridChartWidth, 218, 62, 16, 14, 40};
constexpr Frame kMapHistogramFrame{kGridChartWidth, 262, 62, 16, 30, 80};
constexpr Frame kMapOverlayFrame{kWideChartWidth, 300, 76, 16, 30, 80};
constexpr Frame kOverlayFrame{kWideChartWidth, 232, 76, 16, 14, 40};
constexpr Frame kStripFrame{kWideChartWidth, 104, 24, 24, 34, 46};
constexpr Frame kTraceFrame{kWideChartWidth, 218, 76, 16, 22, 38};
constexpr Frame kCompactTraceFrame{kGridChartWidth, 198, 60, 12, 22, 38};
// Text metrics of the style sheet's chart fonts, a little generous so estimates err wide.
constexpr double kTickFont = 11;       // tick and marker labels, px
constexpr double kTitleAscent = 9;     // of an axis title, above its baseline
constexpr double kTitleDescent = 3;    // of an axis title, below its baseline
constexpr double kTitleDrop = 17;      // an axis title's baseline below the last line of tick labels
constexpr double kTickLineGap = 13;    // between the lines of a map axis's tick labels
constexpr double kLabelClearance = 6;  // between two labels, or a label and what it names
constexpr int kSeriesColours = 8;

std::string px(double v) {
  if (!std::isfinite(v)) v = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string label_number(double v) {
  return format_general(v, 4);
}

// Iterations and sample counts: whole numbers written out ("15000", never "1.5e+04").
std::string integer_label(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

enum class TickKind { kNumber, kInteger };

// Ticks of an axis; on an integer axis only the whole ones.
std::vector<double> axis_ticks(const Range& range, int target_count, TickKind kind) {
  std::vector<double> ticks = nice_ticks(range, target_count);
  if (kind == TickKind::kNumber) return ticks;
  std::erase_if(ticks, [](double t) { return t != std::round(t); });
  return ticks;
}

std::string tick_label(double v, TickKind kind) {
  return kind == TickKind::kInteger ? integer_label(v) : label_number(v);
}

// Maps a data range onto a pixel range; a range of zero width maps to its middle.
struct Axis {
  Range data;
  double from, to;
  double operator()(double v) const {
    const double span = data.high - data.low;
    if (!(span > 0)) return (from + to) / 2;
    return from + (v - data.low) / span * (to - from);
  }
};

// Widens an empty or one-point range so that it can be drawn.
Range drawable(Range r) {
  if (!std::isfinite(r.low) || !std::isfinite(r.high)) return {0, 1};
  if (r.high > r.low) return r;
  const double pad = r.low != 0 ? std::fabs(r.low) * 0.05 : 1;
  return {r.low - pad, r.high + pad};
}

Range padded(Range r, double share) {
  const double pad = (r.high - r.low) * share;
  return {r.low - pad, r.high + pad};
}

// Never narrower than drawn: a narrow window scrolls the chart's figure instead of shrinking
// its text. A wide chart also stretches to fill its column.
std::string svg_open(const Frame& f, const std::string& cls, const std::string& data_attributes,
                     const std::string& label, bool wide) {
  return "<svg class=\"chart " + cls + "\" " + data_attributes + " viewBox=\"0 0 " + px(f.width) + " " + px(f.height) +
         "\" width=\"" + px(f.width) + "\" height=\"" + px(f.height) + "\" style=\"" + (wide ? "width:100%;" : "") +
         "min-width:" + px(f.width) + "px\" role=\"img\" aria-label=\"" + html_escape(label) +
         "\" xmlns=\"http://www.w3.org/2000/svg\">\n";
}

// The frame with a bottom margin of `bottom` and the plot's height unchanged.
Frame with_bottom(Frame f, double bottom) {
  f.height += bottom - f.bottom;
  f.bottom = bottom;
  return f;
}

// The bottom margin that holds an axis title `title_drop` below the axis.
double axis_depth(double title_drop) {
  return title_drop + kTitleDescent + 3;
}

// Where a rotated y-axis title stands: its baseline just clear of the widest tick label.
double y_title_baseline(const Frame& f, double widest_tick) {
  const double labels_left = f.plot_left() - 7 - widest_tick;
  return std::max(labels_left - kLabelClearance - kTitleDescent, kTitleAscent + 3);
}

std::string line(double x1, double y1, double x2, double y2, const std::string& cls) {
  return "<line class=\"" + cls + "\" x1=\"" + px(x1) + "\" y1=\"" + px(y1) + "\" x2=\"" + px(x2) + "\" y2=\"" +
         px(y2) + "\"/>";
}

std::string text(double x, double y, const std::string& cls, const std::string& content) {
  return "<text class=\"" + cls + "\" x=\"" + px(x) + "\" y=\"" + px(y) + "\">" + html_escape(content) + "</text>";
}

// Tick labels sit `label_drop` below the axis (lower under a row of marker ticks), the title
// just below them; the frame's bottom margin is axis_depth(label_drop + kTitleDrop).
std::string x_axis(const Frame& f, const Axis& x, const std::string& label, double label_drop, TickKind kind) {
  std::string s = line(f.plot_left(), f.plot_bottom(), f.plot_right(), f.plot_bottom(), "axis") + "\n";
  for (const double t : axis_ticks(x.data, 6, kind)) {
    s += line(x(t), f.plot_bottom(), x(t), f.plot_bottom() + 4, "axis");
    s += text(x(t), f.plot_bottom() + label_drop, "tick-label x", tick_label(t, kind)) + "\n";
  }
  return s +
         text((f.plot_left() + f.plot_right()) / 2, f.plot_bottom() + label_drop + kTitleDrop, "axis-label x", label) +
         "\n";
}

std::string y_axis(const Frame& f, const Axis& y, const std::string& label, TickKind kind) {
  std::string s = line(f.plot_left(), f.plot_top(), f.plot_left(), f.plot_bottom(), "axis") + "\n";
  double widest = 0;
  for (const double t : axis_ticks(y.data, 4, kind)) {
    const std::string tick = tick_label(t, kind);
    widest = std::max(widest, label_width(tick, kTickFont));
    s += line(f.plot_left() - 4, y(t), f.plot_right(), y(t), "grid");
    s += text(f.plot_left() - 7, y(t) + 4, "tick-label y", tick) + "\n";
  }
  const double middle = (f.plot_top() + f.plot_bottom()) / 2;
  return s + "<text class=\"axis-label y\" transform=\"translate(" + px(y_title_baseline(f, widest)) + " " +
         px(middle) + ") rotate(-90)\">" + html_escape(label) + "</text>\n";
}

std::string histogram_bars(const HistogramChart& chart, const Axis& x, const Axis& y) {
  const HistogramBlock& block = *chart.block;
  const double width = bar_width(block);
  std::string s;
  for (std::size_t k = 0; k < block.bars.size(); ++k) {
    const HistogramBar& bar = block.bars[k];
    const double finite_centre = std::isfinite(bar.centre) ? bar.centre : x.data.low;
    double left = x(finite_centre - width / 2);
    double right = x(finite_centre + width / 2);
    if (right - left < 3) {  // keep a bar of no width (all samples equal) visible
      left = (left + right) / 2 - 1.5;
      right = left + 3;
    }
    // A shared, zoomed range can leave a bar partly or wholly outside: clip it to the plot.
    left = std::max(left, std::min(x.from, x.to));
    right = std::min(right, std::max(x.from, x.to));
    if (right <= left) continue;
    const double top = y(bar.count);
    s += "<rect class=\"bar" + std::string(bar.in_region ? " hdr" : "") + "\" data-bar=\"" + std::to_string(k) +
         "\" x=\"" + px(left) + "\" y=\"" + px(top) + "\" width=\"" + px(right - left) + "\" height=\"" +
         px(y(0) - top) + "\"><title>" +
         html_escape("centre " + label_number(bar.centre) + ": " + label_number(bar.count) + " samples (" +
                     label_number(bar.share * 100) + "%)" + (bar.in_region ? ", in the highest-density region" : "")) +
         "</title></rect>\n";
  }
  return s;
}

bool inside(double v, const Range& r) {
  return v >= r.low && v <= r.high;
}

std::string marker_title(std::size_t index, double m, const MapScale* map) {
  std::string title = "marker " + std::to_string(index + 1) + " at " + label_number(m);
  if (map != nullptr) {
    title += " M (" + centimorgans_text(m);
    const std::string bp = base_pairs_text(m, *map);
    title += bp.empty() ? ")" : ", " + bp + ")";
  }
  return title;
}

// Ticks under the axis for the markers in range; with `numbered`, a faint line through the
// plot and the marker's number above it where the number has room: a number that would come
// closer to the last one drawn than kLabelClearance is left out (its tick's tooltip names it).
std::string marker_ticks(const std::vector<double>& markers, const Frame& f, const Axis& x, bool numbered,
                         const MapScale* map) {
  std::string s;
  double last_right = -HUGE_VAL;  // where the last drawn number ends
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const double m = markers[i];
    if (!std::isfinite(m) || !inside(m, x.data)) continue;
    s += "<g class=\"marker\">" + line(x(m), f.plot_bottom() + 1, x(m), f.plot_bottom() + 12, "marker-tick");
    if (numbered) {
      s += line(x(m), f.plot_top(), x(m), f.plot_bottom(), "marker-line");
      const std::string number = "M" + std::to_string(i + 1);
      const double half = label_width(number, kTickFont) / 2;
      if (x(m) - half >= last_right + kLabelClearance) {
        s += text(x(m), f.plot_top() - 6, "marker-label", number);
        last_right = x(m) + half;
      }
    }
    s += "<title>" + html_escape(marker_title(i, m, map)) + "</title></g>\n";
  }
  return s;
}

constexpr double kMapTickDrop = 27;  // the first line of a map axis's tick labels, under the marker ticks

// How far below a map axis its title stands: under the cM line, or the bp line when known.
double map_title_drop(const Axis& x, const MapScale& map) {
  bool with_bp = false;
  for (const double t : nice_ticks(x.data, 5)) with_bp = with_bp || !base_pairs_text(t, map).empty();
  return kMapTickDrop + (with_bp ? 2 : 1) * kTickLineGap + kTitleDrop;
}

// A map axis: each tick in Morgans, with cM (and bp when known) on the lines below.
std::string map_x_axis(const Frame& f, const Axis& x, const MapScale& map, const std::string& label) {
  std::string s = line(f.plot_left(), f.plot_bottom(), f.plot_right(), f.plot_bottom(), "axis") + "\n";
  for (const double t : nice_ticks(x.data, 5)) {
    s += line(x(t), f.plot_bottom(), x(t), f.plot_bottom() + 4, "axis");
    s += text(x(t), f.plot_bottom() + kMapTickDrop, "tick-label x", label_number(t));
    s += text(x(t), f.plot_bottom() + kMapTickDrop + kTickLineGap, "tick-label x unit", centimorgans_text(t));
    const std::string bp = base_pairs_text(t, map);
    if (!bp.empty()) s += text(x(t), f.plot_bottom() + kMapTickDrop + 2 * kTickLineGap, "tick-label x unit", bp);
    s += "\n";
  }
  return s +
         text((f.plot_left() + f.plot_right()) / 2, f.plot_bottom() + map_title_drop(x, map), "axis-label x", label) +
         "\n";
}

std::string shaded_ranges(const std::vector<Range>& ranges, const std::string& label, const Frame& f, const Axis& x) {
  std::string s;
  for (const Range& r : ranges) {
    const double left = std::max(x(r.low), f.plot_left());
    const double right = std::min(x(r.high), f.plot_right());
    if (!(right >= left)) continue;
    s += "<rect class=\"region\" x=\"" + px(left) + "\" y=\"" + px(f.plot_top()) + "\" width=\"" +
         px(std::max(right - left, 1.0)) + "\" height=\"" + px(f.plot_bottom() - f.plot_top()) + "\"><title>" +
         html_escape(label + ": " + label_number(r.low) + " to " + label_number(r.high)) + "</title></rect>\n";
  }
  return s;
}

std::string simulated_line(const std::optional<double>& simulated, const Frame& f, const Axis& x) {
  if (!simulated || !std::isfinite(*simulated) || !inside(*simulated, x.data)) return "";
  const double at = x(*simulated);
  return "<g class=\"simulated\">" + line(at, f.plot_top(), at, f.plot_bottom(), "simulated-line") +
         text(at + 4, f.plot_top() + 10, "note-label", "simulated " + label_number(*simulated)) + "<title>" +
         html_escape("simulated value " + label_number(*simulated)) + "</title></g>\n";
}

// Indices of the points to draw: all of them, or each stretch's lowest and highest value.
std::vector<std::size_t> thinned(const std::vector<double>& values) {
  std::vector<std::size_t> keep;
  if (values.size() <= kMaxTracePoints) {
    for (std::size_t i = 0; i < values.size(); ++i) keep.push_back(i);
    return keep;
  }
  const std::size_t stretches = kMaxTracePoints / 2;
  for (std::size_t b = 0; b < stretches; ++b) {
    const std::size_t from = b * values.size() / stretches;
    const std::size_t to = (b + 1) * values.size() / stretches;
    std::size_t low = to, high = to;
    for (std::size_t i = from; i < to; ++i) {
      if (!std::isfinite(values[i])) continue;
      if (low == to || values[i] < values[low]) low = i;
      if (high == to || values[i] > values[high]) high = i;
    }
    if (low == to) {
      keep.push_back(from);  // a stretch with no finite value: a gap
      continue;
    }
    keep.push_back(std::min(low, high));
    if (low != high) keep.push_back(std::max(low, high));
  }
  return keep;
}

std::string series_path(const std::vector<double>& values, const std::vector<long long>& iterations, const Axis& x,
                        const Axis& y, double cap) {
  std::string d;
  bool pen_down = false;
  const std::size_t n = std::min(values.size(), iterations.size());
  for (const std::size_t i : thinned(values)) {
    if (i >= n) break;
    if (!std::isfinite(values[i])) {
      pen_down = false;
      continue;
    }
    d += (pen_down ? "L" : "M") + px(x(static_cast<double>(iterations[i]))) + " " + px(y(std::min(values[i], cap))) +
         " ";
    pen_down = true;
  }
  return d;
}

Range trace_y_range(const TraceChart& chart, double cap) {
  if (chart.fixed_y) return *chart.fixed_y;
  Range r{HUGE_VAL, -HUGE_VAL};
  for (const auto& series : chart.series) {
    for (const double v : *series.values) {
      if (!std::isfinite(v)) continue;
      r.low = std::min(r.low, std::min(v, cap));
      r.high = std::max(r.high, std::min(v, cap));
    }
  }
  if (chart.reference && std::isfinite(*chart.reference)) {
    r.low = std::min(r.low, *chart.reference);
    r.high = std::max(r.high, *chart.reference);
  }
  if (r.low > r.high) return {0, 1};
  return padded(drawable(r), 0.05);
}

bool any_above(const TraceChart& chart, double cap) {
  for (const auto& series : chart.series) {
    for (const double v : *series.values) {
      if (v > cap) return true;
    }
  }
  return false;
}

std::string burn_in_shade(const TraceChart& chart, const Frame& f, const Axis& x) {
  const std::vector<long long>& its = *chart.iterations;
  if (its.empty() || chart.burn_in <= its.front()) return "";
  const double end = static_cast<double>(std::min(chart.burn_in, its.back()));
  const double left = x(static_cast<double>(its.front()));
  // The label stands above the plot, where no series or reference line can cross it.
  return "<rect class=\"burnin\" x=\"" + px(left) + "\" y=\"" + px(f.plot_top()) + "\" width=\"" + px(x(end) - left) +
         "\" height=\"" + px(f.plot_bottom() - f.plot_top()) + "\"><title>burn-in</title></rect>" +
         text(left + 2, f.plot_top() - 6, "note-label", "burn-in") + "\n";
}

}  // namespace

std::string html_escape(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (const char c : in) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<double> nice_ticks(const Range& range, int target_count) {
  const double span = range.high - range.low;
  if (!std::isfinite(span) || !(span > 0) || target_count < 1) {
    return std::isfinite(range.low) ? std::vector<double>{range.low} : std::vector<double>{};
  }
  const double rough = span / target_count;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power * 10;
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (power * factor >= rough) {
      step = power * factor;
      break;
    }
  }
  std::vector<double> ticks;
  const double first = std::ceil(range.low / step);
  for (int i = 0; i <= 4 * target_count + 4; ++i) {
    const double t = (first + i) * step;
    if (t > range.high + step * 1e-9) break;
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);  // no "-0" or 1e-18 for zero
  }
  return ticks;
}

Range histogram_range(const HistogramBlock& block, const std::vector<double>& markers) {
  const double half = bar_width(block) / 2;
  Range r{HUGE_VAL, -HUGE_VAL};
  for (const auto& bar : block.bars) {
    if (!std::isfinite(bar.centre)) continue;
    r.low = std::min(r.low, bar.centre - half);
    r.high = std::max(r.high, bar.centre + half);
  }
  for (const double m : markers) {
    if (!std::isfinite(m)) continue;
    r.low = std::min(r.low, m);
    r.high = std::max(r.high, m);
  }
  if (r.low > r.high) return {0, 1};
  return padded(drawable(r), 0.02);
}

// Tick labels of a plain x axis: lower under a row of marker ticks.
double plain_tick_drop(const std::vector<double>& markers) {
  return markers.empty() ? 15 : 26;
}

// The frame of a histogram or an overlay: on the map or plain, with room for its x axis.
Frame location_frame(const Frame& map_frame, const Frame& plain_frame, const Range& x_range, const MapScale* map,
                     const std::vector<double>& markers) {
  if (map == nullptr) return with_bottom(plain_frame, axis_depth(plain_tick_drop(markers) + kTitleDrop));
  const Axis x{x_range, map_frame.plot_left(), map_frame.plot_right()};
  return with_bottom(map_frame, axis_depth(map_title_drop(x, *map)));
}

// What a histogram and an overlay of histograms end with: the simulated value, the x axis
// (on the map when there is one), the marker ticks and the closing tag.
template <typename Chart>
std::string location_chart_foot(const Chart& chart, const Frame& f, const Axis& x) {
  std::string s = simulated_line(chart.simulated, f, x);
  s += chart.map != nullptr ? map_x_axis(f, x, *chart.map, chart.x_label)
                            : x_axis(f, x, chart.x_label, plain_tick_drop(chart.markers), TickKind::kNumber);
  s += marker_ticks(chart.markers, f, x, chart.map != nullptr, chart.map);
  return s + "</svg>\n";
}

std::string histogram_svg(const HistogramChart& chart) {
  const HistogramBlock& block = *chart.block;
  Range x_range = chart.x_range ? *chart.x_range : histogram_range(block, chart.markers);
  if (!chart.x_range && chart.simulated && std::isfinite(*chart.simulated)) {
    x_range = {std::min(x_range.low, *chart.simulated), std::max(x_range.high, *chart.simulated)};
  }
  const Frame f = location_frame(kMapHistogramFrame, kHistogramFrame, x_range, chart.map, chart.markers);
  double highest = 0;
  for (const auto& bar : block.bars) highest = std::max(highest, bar.count);
  const Axis x{x_range, f.plot_left(), f.plot_right()};
  const Axis y{{0, highest > 0 ? highest * 1.05 : 1}, f.plot_bottom(), f.plot_top()};
  const std::string title = "Mutation " + chart.quantity + ", chain " + chart.chain;
  std::string s = svg_open(f, "histogram",
                           "data-quantity=\"" + html_escape(chart.quantity) + "\" data-chain=\"" +
                               html_escape(chart.chain) + "\" data-bars=\"" + std::to_string(block.bars.size()) + "\"",
                           title, false);
  s += "<title>" + html_escape(title) + "</title>\n";
  s += y_axis(f, y, "samples", TickKind::kInteger);
  s += histogram_bars(chart, x, y);
  return s + location_chart_foot(chart, f, x);
}

std::string trace_svg(const TraceChart& chart) {
  constexpr double kTickDrop = 15;
  const Frame f = with_bottom(chart.compact ? kCompactTraceFrame : kTraceFrame, axis_depth(kTickDrop + kTitleDrop));
  const std::vector<long long>& its = *chart.iterations;
  const Range x_range =
      its.empty() ? Range{0, 1} : drawable({static_cast<double>(its.front()), static_cast<double>(its.back())});
  const double cap = chart.y_cap.value_or(HUGE_VAL);
  const Axis x{x_range, f.plot_left(), f.plot_right()};
  const Axis y{trace_y_range(chart, cap), f.plot_bottom(), f.plot_top()};
  std::string s = svg_open(f, "trace", "data-trace=\"" + html_escape(chart.name) + "\"", chart.y_label, !chart.compact);
  s += "<title>" + html_escape(chart.y_label + " against iteration") + "</title>\n";
  s += burn_in_shade(chart, f, x);
  s += y_axis(f, y, chart.y_label, TickKind::kNumber);
  s += x_axis(f, x, "iteration", kTickDrop, TickKind::kInteger);
  if (chart.reference && std::isfinite(*chart.reference)) {
    s += "<g class=\"reference\">" +
         line(f.plot_left(), y(*chart.reference), f.plot_right(), y(*chart.reference), "reference-line") + "<title>" +
         html_escape(label_number(*chart.reference)) + "</title></g>\n";
  }
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const std::string d = series_path(*chart.series[i].values, its, x, y, cap);
    if (d.empty()) continue;
    s += "<path class=\"series s" + std::to_string(i % kSeriesColours) + "\" d=\"" + d + "\"><title>" +
         html_escape(chart.series[i].label) + "</title></path>\n";
  }
  if (chart.y_cap && any_above(chart, cap)) {
    s += text(f.plot_right(), f.plot_top() - 6, "note-label end",
              "values above " + label_number(cap) + " are drawn at the top edge");
  }
  return s + "</svg>\n";
}

std::string svg_coordinate(double v) {
  return px(v);
}

std::string svg_line(double x1, double y1, double x2, double y2, const std::string& cls) {
  return line(x1, y1, x2, y2, cls);
}

std::string svg_text(double x, double y, const std::string& cls, const std::string& content) {
  return text(x, y, cls, content);
}

std::string svg_chart_open(double width, double height, const std::string& cls, const std::string& data_attributes,
                           const std::string& label, bool wide) {
  return svg_open(Frame{width, height, 0, 0, 0, 0}, cls, data_attributes, label, wide);
}

double label_width(std::string_view text, double font) {
  double em = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      em += 0.64;
    } else if (c == '.' || c == ',' || c == ' ') {
      em += 0.33;
    } else if (c == '-') {
      em += 0.37;
    } else if (c == '%') {
      em += 0.95;
    } else if (c >= 'A' && c <= 'Z') {
      em += 0.86;
    } else {
      em += 0.62;
    }
  }
  return em * font;
}

std::string morgans_text(double morgans) {
  return label_number(morgans) + " M";
}

std::string centimorgans_text(double morgans) {
  return label_number(morgans * 100) + " cM";
}

std::string base_pairs_text(double morgans, const MapScale& scale) {
  if (scale.marker_bp.size() != scale.marker_morgans.size() || !std::isfinite(morgans)) return "";
  // Beyond the end markers the map says nothing of base pairs: no label is invented there.
  const GenomePosition at = genome_position(scale.marker_morgans, scale.marker_bp, morgans, SharedMapPosition::kFirst);
  if (!at.known) return "";
  // Digits in groups of three, as genome browsers show positions.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%lld", at.bp);
  std::string plain = digits;
  const bool negative = !plain.empty() && plain.front() == '-';
  if (negative) plain.erase(0, 1);
  std::string grouped;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && (plain.size() - i) % 3 == 0) grouped += ',';
    grouped += plain[i];
  }
  return (negative ? "-" : "") + grouped + " bp";
}

Range shared_range(const std::vector<const HistogramBlock*>& blocks) {
  Range r{HUGE_VAL, -HUGE_VAL};
  for (const HistogramBlock* block : blocks) {
    const Range own = histogram_range(*block, {});
    r.low = std::min(r.low, own.low);
    r.high = std::max(r.high, own.high);
  }
  if (r.low > r.high) return {0, 1};
  return r;
}

std::string overlay_svg(const OverlayChart& chart) {
  const Frame f = location_frame(kMapOverlayFrame, kOverlayFrame, drawable(chart.x_range), chart.map, chart.markers);
  const Axis x{drawable(chart.x_range), f.plot_left(), f.plot_right()};
  // Each chain's density per bar: its share of the samples over the bar's width. A chain
  // whose bars have no width (every sample equal) stands as a spike to the top.
  std::vector<std::vector<double>> densities(chart.chains.size());
  double highest = 0;
  for (std::size_t c = 0; c < chart.chains.size(); ++c) {
    const HistogramBlock& block = *chart.chains[c];
    double total = 0;
    for (const auto& bar : block.bars) total += bar.count;
    const double width = bar_width(block);
    for (const auto& bar : block.bars) {
      const double d = total > 0 && width > 0 ? bar.count / total / width : 0;
      densities[c].push_back(d);
      highest = std::max(highest, d);
    }
  }
  const Axis y{{0, highest > 0 ? highest * 1.08 : 1}, f.plot_bottom(), f.plot_top()};
  const std::string title = "Mutation " + chart.quantity + ", every chain";
  std::string s = svg_open(f, "overlay", "data-quantity=\"" + html_escape(chart.quantity) + "\"", title, true);
  s += "<title>" + html_escape(title) + "</title>\n";
  s += shaded_ranges(chart.shaded, chart.shaded_label, f, x);
  s += y_axis(f, y, chart.y_label, TickKind::kNumber);
  const double left_edge = f.plot_left();
  const double right_edge = f.plot_right();
  const auto clip = [&](double v) { return std::clamp(v, left_edge, right_edge); };
  for (std::size_t c = 0; c < chart.chains.size(); ++c) {
    const HistogramBlock& block = *chart.chains[c];
    const double width = bar_width(block);
    std::string d;
    if (width > 0) {
      bool first = true;
      for (std::size_t k = 0; k < block.bars.size(); ++k) {
        const double centre = block.bars[k].centre;
        if (!std::isfinite(centre)) continue;
        const double left = clip(x(centre - width / 2));
        const double right = clip(x(centre + width / 2));
        const double top = y(densities[c][k]);
        if (first) d += "M" + px(left) + " " + px(y(0)) + " ";
        first = false;
        d += "L" + px(left) + " " + px(top) + " L" + px(right) + " " + px(top) + " ";
        if (k + 1 == block.bars.size()) d += "L" + px(right) + " " + px(y(0));
      }
    } else if (!block.bars.empty() && std::isfinite(block.bars.front().centre)) {
      const double at = clip(x(block.bars.front().centre));
      d = "M" + px(at) + " " + px(y(0)) + " L" + px(at) + " " + px(f.plot_top());
    }
    if (d.empty()) continue;
    s += "<path class=\"series outline s" + std::to_string(c % kSeriesColours) + "\" data-chain=\"" +
         std::to_string(c + 1) + "\" d=\"" + d + "\"><title>chain " + std::to_string(c + 1) + "</title></path>\n";
  }
  return s + location_chart_foot(chart, f, x);
}

std::string map_strip_svg(const MapStrip& strip) {
  const Frame& f = kStripFrame;
  Range whole{strip.window.low, strip.window.high};
  for (const double m : strip.scale.marker_morgans) {
    if (!std::isfinite(m)) continue;
    whole.low = std::min(whole.low, m);
    whole.high = std::max(whole.high, m);
  }
  if (strip.search) whole = {std::min(whole.low, strip.search->low), std::max(whole.high, strip.search->high)};
  const Axis x{padded(drawable(whole), 0.01), f.plot_left(), f.plot_right()};
  std::string s = svg_open(f, "map-strip", "data-quantity=\"map\"", "The whole marker map", true);
  s += "<title>The whole marker map: markers, the interval searched and the window shown below</title>\n";
  if (strip.search) {
    s += "<rect class=\"search\" x=\"" + px(x(strip.search->low)) + "\" y=\"" + px(f.plot_top()) + "\" width=\"" +
         px(std::max(x(strip.search->high) - x(strip.search->low), 1.0)) + "\" height=\"" +
         px(f.plot_bottom() - f.plot_top()) + "\"><title>" +
         html_escape("interval searched: " + label_number(strip.search->low) + " to " +
                     label_number(strip.search->high) + " M") +
         "</title></rect>\n";
  }
  const double window_left = x(strip.window.low);
  const double window_width = std::max(x(strip.window.high) - window_left, 2.0);
  s += "<rect class=\"window\" x=\"" + px(window_left) + "\" y=\"" + px(f.plot_top() - 4) + "\" width=\"" +
       px(window_width) + "\" height=\"" + px(f.plot_bottom() - f.plot_top() + 8) + "\"><title>" +
       html_escape("shown below: " + label_number(strip.window.low) + " to " + label_number(strip.window.high) +
                   " M") +
       "</title></rect>\n";
  s += line(f.plot_left(), f.plot_bottom(), f.plot_right(), f.plot_bottom(), "axis") + "\n";
  for (const double t : nice_ticks(x.data, 6)) {
    s += line(x(t), f.plot_bottom(), x(t), f.plot_bottom() + 4, "axis");
    s += text(x(t), f.plot_bottom() + kMapTickDrop, "tick-label x", label_number(t) + " M");
    s += text(x(t), f.plot_bottom() + kMapTickDrop + kTickLineGap, "tick-label x unit", centimorgans_text(t)) + "\n";
  }
  s += marker_ticks(strip.scale.marker_morgans, f, x, true, &strip.scale);
  s += simulated_line(strip.simulated, f, x);
  return s + "</svg>\n";
}

}  // namespace hapfine::report
