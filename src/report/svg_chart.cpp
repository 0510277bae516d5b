// Drawing histograms and traces as inline SVG. Coordinates are written with one decimal;
// the page's style sheet gives the classes their colours.
#include "report/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

constexpr Frame kHistogramFrame{560, 236, 62, 16, 14, 58};
constexpr Frame kTraceFrame{1000, 214, 76, 16, 12, 44};
constexpr Frame kCompactTraceFrame{500, 194, 60, 12, 12, 44};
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

std::string svg_open(const Frame& f, const std::string& cls, const std::string& data_attributes,
                     const std::string& label) {
  return "<svg class=\"chart " + cls + "\" " + data_attributes + " viewBox=\"0 0 " + px(f.width) + " " + px(f.height) +
         "\" width=\"" + px(f.width) + "\" height=\"" + px(f.height) + "\" role=\"img\" aria-label=\"" +
         html_escape(label) + "\" xmlns=\"http://www.w3.org/2000/svg\">\n";
}

std::string line(double x1, double y1, double x2, double y2, const std::string& cls) {
  return "<line class=\"" + cls + "\" x1=\"" + px(x1) + "\" y1=\"" + px(y1) + "\" x2=\"" + px(x2) + "\" y2=\"" +
         px(y2) + "\"/>";
}

std::string text(double x, double y, const std::string& cls, const std::string& content) {
  return "<text class=\"" + cls + "\" x=\"" + px(x) + "\" y=\"" + px(y) + "\">" + html_escape(content) + "</text>";
}

// `label_drop`: how far below the axis the tick labels sit (lower under a row of marker ticks).
std::string x_axis(const Frame& f, const Axis& x, const std::string& label, double label_drop) {
  std::string s = line(f.plot_left(), f.plot_bottom(), f.plot_right(), f.plot_bottom(), "axis") + "\n";
  for (const double t : nice_ticks(x.data, 6)) {
    s += line(x(t), f.plot_bottom(), x(t), f.plot_bottom() + 4, "axis");
    s += text(x(t), f.plot_bottom() + label_drop, "tick-label x", label_number(t)) + "\n";
  }
  return s + text((f.plot_left() + f.plot_right()) / 2, f.height - 6, "axis-label x", label) + "\n";
}

std::string y_axis(const Frame& f, const Axis& y, const std::string& label) {
  std::string s = line(f.plot_left(), f.plot_top(), f.plot_left(), f.plot_bottom(), "axis") + "\n";
  for (const double t : nice_ticks(y.data, 4)) {
    s += line(f.plot_left() - 4, y(t), f.plot_right(), y(t), "grid");
    s += text(f.plot_left() - 7, y(t) + 4, "tick-label y", label_number(t)) + "\n";
  }
  const double middle = (f.plot_top() + f.plot_bottom()) / 2;
  return s + "<text class=\"axis-label y\" transform=\"translate(14 " + px(middle) + ") rotate(-90)\">" +
         html_escape(label) + "</text>\n";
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

std::string marker_ticks(const HistogramChart& chart, const Frame& f, const Axis& x) {
  std::string s;
  for (std::size_t i = 0; i < chart.markers.size(); ++i) {
    const double m = chart.markers[i];
    if (!std::isfinite(m)) continue;
    s += "<g class=\"marker\">" + line(x(m), f.plot_bottom() + 1, x(m), f.plot_bottom() + 12, "marker-tick") +
         "<title>" + html_escape("marker " + std::to_string(i + 1) + " at " + label_number(m)) + "</title></g>\n";
  }
  return s;
}

std::string simulated_line(const HistogramChart& chart, const Frame& f, const Axis& x) {
  if (!chart.simulated || !std::isfinite(*chart.simulated)) return "";
  const double at = x(*chart.simulated);
  return "<g class=\"simulated\">" + line(at, f.plot_top(), at, f.plot_bottom(), "simulated-line") +
         text(at + 4, f.plot_top() + 10, "note-label", "simulated " + label_number(*chart.simulated)) + "<title>" +
         html_escape("simulated value " + label_number(*chart.simulated)) + "</title></g>\n";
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
  return "<rect class=\"burnin\" x=\"" + px(left) + "\" y=\"" + px(f.plot_top()) + "\" width=\"" + px(x(end) - left) +
         "\" height=\"" + px(f.plot_bottom() - f.plot_top()) + "\"><title>burn-in</title></rect>" +
         text(left + 4, f.plot_top() + 12, "note-label", "burn-in") + "\n";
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

std::string histogram_svg(const HistogramChart& chart) {
  const Frame& f = kHistogramFrame;
  const HistogramBlock& block = *chart.block;
  Range x_range = histogram_range(block, chart.markers);
  if (chart.simulated && std::isfinite(*chart.simulated)) {
    x_range = {std::min(x_range.low, *chart.simulated), std::max(x_range.high, *chart.simulated)};
  }
  double highest = 0;
  for (const auto& bar : block.bars) highest = std::max(highest, bar.count);
  const Axis x{x_range, f.plot_left(), f.plot_right()};
  const Axis y{{0, highest > 0 ? highest * 1.05 : 1}, f.plot_bottom(), f.plot_top()};
  const std::string title = "Mutation " + chart.quantity + ", chain " + chart.chain;
  std::string s = svg_open(f, "histogram",
                           "data-quantity=\"" + html_escape(chart.quantity) + "\" data-chain=\"" +
                               html_escape(chart.chain) + "\" data-bars=\"" + std::to_string(block.bars.size()) + "\"",
                           title);
  s += "<title>" + html_escape(title) + "</title>\n";
  s += y_axis(f, y, "samples");
  s += histogram_bars(chart, x, y);
  s += simulated_line(chart, f, x);
  s += x_axis(f, x, chart.x_label, 26);
  s += marker_ticks(chart, f, x);
  return s + "</svg>\n";
}

std::string trace_svg(const TraceChart& chart) {
  const Frame& f = chart.compact ? kCompactTraceFrame : kTraceFrame;
  const std::vector<long long>& its = *chart.iterations;
  const Range x_range =
      its.empty() ? Range{0, 1} : drawable({static_cast<double>(its.front()), static_cast<double>(its.back())});
  const double cap = chart.y_cap.value_or(HUGE_VAL);
  const Axis x{x_range, f.plot_left(), f.plot_right()};
  const Axis y{trace_y_range(chart, cap), f.plot_bottom(), f.plot_top()};
  std::string s = svg_open(f, "trace", "data-trace=\"" + html_escape(chart.name) + "\"", chart.y_label);
  s += "<title>" + html_escape(chart.y_label + " against iteration") + "</title>\n";
  s += burn_in_shade(chart, f, x);
  s += y_axis(f, y, chart.y_label);
  s += x_axis(f, x, "iteration", 15);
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
    s += text(f.plot_right() - 4, f.plot_top() + 12, "note-label end",
              "values above " + label_number(cap) + " are drawn at the top edge");
  }
  return s + "</svg>\n";
}

}  // namespace hapfine::report
