// The report page: the answer at the top, then the location and age posteriors, the traces,
// the haplotypes and the run's parameters. Every text that comes from a file is escaped.
#include "report/html_report.h"

#include <algorithm>
#include <cmath>

#include "report/data_echo.h"
#include "report/founder_section.h"
#include "report/html_page.h"
#include "report/svg_chart.h"

namespace hapfine::report {

namespace {

// ---- The answer ----

std::string estimate_row(const std::string& label, const std::optional<PosteriorEstimate>& e, const RunSummary& s,
                         bool with_markers) {
  // A chain without an estimate still gets a row, so the chain numbers stay complete. Its note
  // spans the cells after the label. In the location table with a genome these are 8: samples,
  // mode, median, mean, region, the marker text and two genome cells. A new column in the row
  // below changes this count too.
  if (!e) {
    const int columns = with_markers && has_genome(s) ? 8 : 6;
    return "<tr><td>" + esc(label) + "</td><td colspan=\"" + std::to_string(columns) +
           "\" class=\"note\">no samples</td></tr>\n";
  }
  // The sample count is held as a floating-point number, so it is rounded to a whole number here
  // rather than formatted by num_cell like the estimates beside it.
  const std::string samples = "<td class=\"num\">" + std::to_string(std::llround(e->samples)) + "</td>";
  std::string row = "<tr><td>" + esc(label) + "</td>" + samples + num_cell(e->mode) + num_cell(e->median) +
                    num_cell(e->mean) + "<td>" + esc(intervals_text(e->region)) + "</td>";
  // The row ends at one of three points: after the region, after the marker text, or after the two
  // genome cells. The tests must mirror those in estimates_table, which writes the headings
  // separately, or cells and headings drift apart.
  if (!with_markers) return row + "</tr>\n";
  if (!has_genome(s)) return row + "<td>" + esc(flanks_text(e->mode, s.markers)) + "</td></tr>\n";
  return row + "<td>" + esc(flanks_text(e->mode, s.markers, s.genome.ids)) + "</td><td>" +
         esc(genome_text(locate(s, e->mode), s.genome)) + "</td><td>" + esc(genome_intervals_text(e->region, s)) +
         "</td></tr>\n";
}

// Builds one row per chain through estimate_row and then the pooled row. The headings added under
// with_markers and has_genome follow the order in which estimate_row appends its cells, so a
// column has to be added in both functions at the same place.
std::string estimates_table(const QuantityEstimates& q, const RunSummary& s, const std::string& units,
                            bool with_markers) {
  std::string t =
      "<table class=\"estimates\"><thead><tr><th>chain</th><th>samples</th><th>mode</th><th>median</th>"
      "<th>mean</th><th>" +
      esc(coverage_text(s.coverage)) + " highest-density region (" + esc(units) + ")</th>";
  if (with_markers) t += "<th>mode relative to the markers</th>";
  if (with_markers && has_genome(s)) {
    t += "<th>mode on the genome</th><th>" + esc(coverage_text(s.coverage)) +
         " highest-density region on the genome</th>";
  }
  t += "</tr></thead><tbody>\n";
  for (std::size_t c = 0; c < q.chains.size(); ++c) {
    t += estimate_row(std::to_string(c + 1), q.chains[c], s, with_markers);
  }
  // With a single chain the pooled row would only repeat it, so it appears from two chains on.
  if (q.chains.size() > 1) t += estimate_row("pooled", q.pooled, s, with_markers);
  return t + "</tbody></table>\n";
}

// Turns the newline-separated answer text into one paragraph per line, then adds the note on units
// and the estimate tables. The text itself comes from answer_sentences, so wording is changed
// there and only the layout here.
std::string answer_section(const RunSummary& s) {
  std::string html = section_open("answer", "The answer", false);
  html += "<div class=\"answer\">\n";
  // The headline is the verdict's own line of the answer, set apart so it reads first.
  const std::string headline = verdict_headline(s.diagnostics);
  std::string sentences = answer_sentences(s);
  std::size_t start = 0;
  while (start < sentences.size()) {
    const std::size_t end = sentences.find('\n', start);
    // At the last line end is npos, and end - start is then a huge count that substr cuts to what
    // is left. For "A\nB" the first pass takes "A" and moves start to 2, and the second takes "B"
    // and sets start to the size, which ends the loop. A trailing newline adds no empty paragraph.
    const std::string line = sentences.substr(start, end - start);
    // The headline is found by exact comparison with a whole line. If verdict_headline and
    // answer_sentences word it differently, no line is emphasised and the text still appears as
    // plain paragraphs.
    html += line == headline ? "<p class=\"verdict\"><strong>" + esc(line) + "</strong></p>\n"
                             : "<p>" + esc(line) + "</p>\n";
    start = end == std::string::npos ? sentences.size() : end + 1;
  }
  html +=
      "<p class=\"units\">Locations are in Morgans, the map units of the input file; ages in generations "
      "(1 Morgan is 100 cM). Estimates "
      "are read off the histograms: the mode is the centre of the fullest bar, the median is interpolated "
      "within its bar, the mean weights the bar centres by their counts. Pooled values spread every chain's "
      "bars evenly onto one common set of bars; the pooled mean is exact." +
      (has_genome(s) ? " " + esc(genome_units_text(s)) : std::string()) + "</p>\n</div>\n";
  // Each table depends on its own estimates, so a run with only one of the two still shows that
  // one. Only the location table asks for the marker columns, since an age has no place on the
  // map.
  if (s.location)
    html += "<h3>Mutation location (Morgans)</h3>\n" + estimates_table(*s.location, s, "Morgans", true);
  if (s.age) html += "<h3>Mutation age (generations)</h3>\n" + estimates_table(*s.age, s, "generations", false);
  return html + "</section>\n";
}

// ---- Location and age posteriors ----

struct QuantityView {
  // The id does double duty: it is passed to section_open as the section's id and to the charts as
  // their quantity, so it has to stay a plain token such as "age".
  std::string id;  // section id and data-quantity
  std::string title;
  std::string units;
  std::string unit_singular;  // "Morgan", "generation"
  std::string axis_label;
  // Both pointers are borrowed. They refer to members of the RunResults and RunSummary given to
  // render_report, so a view must not outlive those two objects. The section code dereferences
  // them without a null check, so both must be set.
  const Loaded<HistogramFile>* file;
  const std::optional<QuantityEstimates>* estimates;
  bool with_markers;
};

// Headings come from kCoveragePercents and cells from each block's coverage_lengths, in two
// separate loops. The columns line up only if every block holds its lengths in the same order and
// number as the percentages.
std::string coverage_table(const std::vector<HistogramBlock>& chains, const HistogramBlock* pooled,
                           const std::string& units) {
  std::string t = "<table class=\"coverage\"><thead><tr><th>chain</th>";
  for (const int percent : kCoveragePercents) t += "<th>" + std::to_string(percent) + "%</th>";
  t += "</tr></thead><tbody>\n";
  const auto row = [&](const std::string& label, const HistogramBlock& block) {
    t += "<tr><td>" + esc(label) + "</td>";
    for (const double length : block.coverage_lengths) t += num_cell(length);
    t += "</tr>\n";
  };
  for (std::size_t c = 0; c < chains.size(); ++c) row(std::to_string(c + 1), chains[c]);
  // A null pooled block means there is no pool to show, and the row is then left out.
  if (pooled != nullptr) row("pooled", *pooled);
  return "<p>Length of the highest-density region at each coverage level, in " + esc(units) + ":</p>\n" + t +
         "</tbody></table>\n";
}

// Draws one block, either a chain's or the pooled one. The chart keeps pointers to the block and
// the map scale rather than copies, so it is rendered to text before this function returns.
std::string histogram_figure(const QuantityView& v, const RunResults& r, const HistogramBlock& block,
                             const std::string& chain, const std::string& caption, const Range& window,
                             const MapScale* map) {
  HistogramChart chart;
  chart.quantity = v.id;
  chart.chain = chain;
  chart.x_label = v.axis_label;
  chart.block = &block;
  chart.x_range = window;
  chart.map = map;
  // Marker positions and the simulated location are read from the log. Without one the chart is
  // drawn bare, and the age view never asks for them.
  if (v.with_markers && r.log.data) {
    chart.markers = r.log.data->settings.markers;
    if (r.log.data->settings.simulated) chart.simulated = r.log.data->settings.simulated_location;
  }
  return "<figure>" + histogram_svg(chart) + "<figcaption>" + esc(caption) + "</figcaption></figure>\n";
}

std::string chart_key(bool with_markers, bool simulated, double coverage) {
  std::string key = "<p class=\"key\"><span><i class=\"swatch box hdr\"></i>bars of the " +
                    esc(coverage_text(coverage)) +
                    " highest-density region</span><span><i class=\"swatch box bar\"></i>other bars</span>";
  if (with_markers) key += "<span><i class=\"swatch marker\"></i>marker positions (M1 is marker 1)</span>";
  if (simulated) key += "<span><i class=\"swatch simulated\"></i>simulated location</span>";
  return key + "</p>\n";
}

// Where the location charts look: every chain's 99% highest-density region, with a margin
// of a sixth of its width on either side so the tails show.
Range location_window(const std::vector<HistogramBlock>& chains) {
  // The window starts inside out, from plus to minus infinity, so the first interval sets both
  // ends and later ones can only widen it.
  Range window{HUGE_VAL, -HUGE_VAL};
  for (const auto& block : chains) {
    for (const Interval& i : chain_region(block, 0.99)) {
      window.low = std::min(window.low, i.low);
      window.high = std::max(window.high, i.high);
    }
  }
  // If the window is still inside out, no chain gave a region. The charts then fall back to the
  // range shared by all bars instead of an infinite axis.
  if (window.low > window.high) {
    std::vector<const HistogramBlock*> blocks;
    for (const auto& block : chains) blocks.push_back(&block);
    return shared_range(blocks);
  }
  // For regions reaching from 0.12 to 0.18 the width is 0.06 and the margin 0.01, so the axis runs
  // from 0.11 to 0.19.
  double margin = (window.high - window.low) / 6;
  // A region of no width would give an axis of no width. The margin is then 1% of the position, so
  // 0.5 gives 0.005, and at least 1e-6 so that a region at 0 gets one too. The negated test also
  // catches a margin that is nan.
  if (!(margin > 0)) margin = std::max(std::fabs(window.low) * 0.01, 1e-6);
  return {window.low - margin, window.high + margin};
}

// Converts the region part by part without merging. A posterior with two peaks can have a region
// in two pieces, and the gap between them stays unshaded.
std::vector<Range> region_ranges(const std::vector<Interval>& intervals) {
  std::vector<Range> ranges;
  for (const Interval& i : intervals) ranges.push_back({i.low, i.high});
  return ranges;
}

// Puts all chains on one axis as densities, not counts, since bars of different widths can't be
// compared by count. Only the pooled region is shaded, because one region per chain would hide the
// outlines.
std::string overlay_figure(const QuantityView& v, const RunResults& r, const RunSummary& s,
                           const std::vector<HistogramBlock>& chains, const Range& window, const MapScale* map) {
  OverlayChart chart;
  chart.quantity = v.id;
  chart.x_label = v.axis_label;
  chart.y_label = "density (per " + v.unit_singular + ")";
  for (const auto& block : chains) chart.chains.push_back(&block);
  chart.x_range = window;
  chart.map = map;
  // The conditional mixes an optional with nullopt, so it yields a temporary copy, which the const
  // reference keeps alive to the end of the function. The reference therefore does not point into
  // the summary.
  const std::optional<PosteriorEstimate>& pooled = (*v.estimates) ? (*v.estimates)->pooled : std::nullopt;
  if (pooled) chart.shaded = region_ranges(pooled->region);
  // With one chain the pooled estimate is that chain's own, so the label leaves out "of the pool".
  const std::string region_name =
      coverage_text(s.coverage) + " highest-density region" + (chains.size() > 1 ? " of the pool" : "");
  chart.shaded_label = region_name;
  if (v.with_markers && r.log.data) {
    chart.markers = r.log.data->settings.markers;
    if (r.log.data->settings.simulated) chart.simulated = r.log.data->settings.simulated_location;
  }
  std::string key = "<p class=\"key\">";
  for (std::size_t c = 0; c < chains.size(); ++c) {
    // The line styles repeat after eight chains: chain 9 gets s0 again, like chain 1. The traces'
    // legend uses the same rule, so a chain keeps its style from one section to the next.
    key +=
        "<span><i class=\"swatch line s" + std::to_string(c % 8) + "\"></i>chain " + std::to_string(c + 1) + "</span>";
  }
  key += "<span><i class=\"swatch box region\"></i>" + esc(region_name) + "</span></p>\n";
  return key + "<figure>" + overlay_svg(chart) + "<figcaption>" +
         esc(chains.size() > 1 ? "Every chain on one axis: each outline is a chain's share of its samples per " +
                                     v.unit_singular + ", so chains with bars of different widths compare."
                               : "The chain's share of its samples per " + v.unit_singular + ".") +
         "</figcaption></figure>\n";
}

// Shows where the zoomed window lies on the whole map. It reads the log's settings without testing
// for them, so it may only be called when the log was loaded. quantity_section ensures that
// through on_map.
std::string map_strip_figure(const RunResults& r, const MapScale& scale, const Range& window) {
  MapStrip strip;
  strip.scale = scale;
  strip.window = window;
  const LoggedSettings& settings = r.log.data->settings;
  // The optional is set only when the log gave the interval. The caption below tests the same
  // optional, so it never describes shading that isn't drawn.
  if (settings.search_interval_known) strip.search = Range{settings.search_low, settings.search_high};
  if (settings.simulated) strip.simulated = settings.simulated_location;
  std::string caption = "The whole map: the markers (M1 to M" + std::to_string(scale.marker_morgans.size()) + ")";
  if (strip.search) caption += ", the interval searched for the mutation (shaded)";
  caption += " and the window the charts below zoom into (outlined).";
  return "<figure class=\"strip\">" + map_strip_svg(strip) + "<figcaption>" + esc(caption) +
         "</figcaption></figure>\n";
}

// Lays out one quantity from the general view to the detail: the map strip where there is a map,
// all chains overlaid, each chain's histogram, the pool, and the table of region lengths. Location
// and age share this code and differ by their view.
std::string quantity_section(const QuantityView& v, const RunResults& r, const RunSummary& s, const MapScale& scale) {
  // Without the histogram file nothing else can be drawn, so the reason recorded at loading
  // becomes the section's only content.
  if (!v.file->data) return left_out_section(v.id, v.title, {v.file->note});
  const std::vector<HistogramBlock>& chains = v.file->data->chains;
  // A place on the map needs both a quantity that is a location and a log that lists the markers.
  // This flag guards the later uses of the log's settings here.
  const bool on_map = v.with_markers && r.log.data;
  const bool simulated = on_map && r.log.data->settings.simulated;
  // A null scale tells the charts to draw no map units beside the axis, as for the age.
  const MapScale* map = on_map ? &scale : nullptr;
  std::vector<const HistogramBlock*> blocks;
  for (const auto& block : chains) blocks.push_back(&block);
  // One window is computed for all chains and passed to every chart of the section, so the same
  // horizontal place means the same value in each of them.
  const Range window = on_map ? location_window(chains) : shared_range(blocks);
  std::string html = section_open(v.id, v.title, false);
  if (on_map) {
    html +=
        "<p>The posterior of the mutation location over the sampling iterations. Positions are in Morgans "
        "(the map units of the input file), with centimorgans beside them" +
        std::string(scale.marker_bp.empty() ? ""
                                            : " and base pairs (interpolated between the markers of " +
                                                  esc(r.input_name) + ".markers.tsv)") +
        ". The charts zoom into where every chain's 99% highest-density region lies.</p>\n";
    if (!r.marker_table_note.empty()) html += note(r.marker_table_note);
    html += map_strip_figure(r, scale, window);
  } else {
    html += "<p>The posterior of the mutation age over the sampling iterations, on one axis for every chain.</p>\n";
  }
  html += overlay_figure(v, r, s, chains, window, map);
  html += "<h3>Each chain's histogram, on the same axis</h3>\n";
  html += chart_key(v.with_markers, simulated, s.coverage);
  html += "<div class=\"charts\">\n";
  for (std::size_t c = 0; c < chains.size(); ++c) {
    html += histogram_figure(v, r, chains[c], std::to_string(c + 1), "Chain " + std::to_string(c + 1), window, map);
  }
  const HistogramBlock* pooled = nullptr;
  // A pool is drawn only if there are several chains, estimates exist and the pooled histogram has
  // bars. Otherwise the pointer stays null, which also drops the pooled row from the coverage
  // table. It points into the summary, so nothing is copied.
  if (chains.size() > 1 && *v.estimates && !(*v.estimates)->pooled_histogram.bars.empty()) {
    pooled = &(*v.estimates)->pooled_histogram;
    html += histogram_figure(v, r, *pooled, "pooled",
                             "All chains pooled on common bars (each chain's counts spread evenly over its bars)",
                             window, map);
  }
  html += "</div>\n" + coverage_table(chains, pooled, v.units);
  return html + "</section>\n";
}

// ---- Traces ----

std::string legend(std::size_t chains) {
  std::string html = "<p class=\"key\">";
  // The entries are numbered and styled in chain order, which must match the order in which
  // chain_trace adds its series.
  for (std::size_t c = 0; c < chains; ++c) {
    html +=
        "<span><i class=\"swatch line s" + std::to_string(c % 8) + "\"></i>chain " + std::to_string(c + 1) + "</span>";
  }
  return html + "<span><i class=\"swatch box burnin\"></i>burn-in</span></p>\n";
}

std::string trace_figure(const TraceChart& chart, const std::string& caption) {
  return "<figure>" + trace_svg(chart) + "<figcaption>" + esc(caption) + "</figcaption></figure>\n";
}

// Builds a trace chart for whichever quantity the member pointer selects, such as
// &ChainTrace::age, so one loop serves them all. The chart stores the addresses of the iterations
// and the values, so the trace must outlive it.
TraceChart chain_trace(const std::string& name, const std::string& label, const SampleTrace& trace, long long burn_in,
                       std::vector<double> ChainTrace::*values) {
  TraceChart chart;
  chart.name = name;
  chart.y_label = label;
  chart.iterations = &trace.iterations;
  chart.burn_in = burn_in;
  for (std::size_t c = 0; c < trace.chains.size(); ++c) {
    chart.series.push_back({"chain " + std::to_string(c + 1), &(trace.chains[c].*values)});
  }
  return chart;
}

std::string acceptance_part(const SampleTrace& trace, long long burn_in, bool stored) {
  // The first chain's first kind stands for all of them: if it is empty, nothing was stored. The
  // test for no chains has to come before the look at chains[0].
  if (!stored || trace.chains.empty() || trace.chains[0].acceptance[0].empty()) {
    return "<h3>Acceptance proportions</h3>\n" +
           note("Acceptance proportions were not stored (the run's \"store acceptance props\" setting is 0).");
  }
  std::string html = "<h3>Acceptance proportions</h3>\n<div class=\"charts\">\n";
  for (int k = 0; k < kAcceptanceKinds; ++k) {
    TraceChart chart;
    chart.name = "acceptance-" + std::to_string(k);
    chart.y_label = kAcceptanceNames[k];
    chart.iterations = &trace.iterations;
    chart.burn_in = burn_in;
    // Proportions share the fixed axis from 0 to 1, so the small charts can be compared by height.
    // An axis fitted to each chart would make a slight drift look large.
    chart.fixed_y = Range{0, 1};
    chart.compact = true;
    for (std::size_t c = 0; c < trace.chains.size(); ++c) {
      chart.series.push_back({"chain " + std::to_string(c + 1), &trace.chains[c].acceptance[k]});
    }
    html += trace_figure(chart, std::string("Accepted share of ") + kAcceptanceNames[k] + " moves");
  }
  html += "</div>\n<table class=\"acceptance\"><thead><tr><th>chain</th>";
  for (const char* name : kAcceptanceNames) html += "<th>" + esc(name) + "</th>";
  html += "</tr></thead><tbody>\n";
  for (std::size_t c = 0; c < trace.chains.size(); ++c) {
    html += "<tr><td>" + std::to_string(c + 1) + "</td>";
    // A chain lacking values for a kind gets NAN, because back() on an empty vector is undefined.
    // The cell is written either way, which keeps the columns aligned.
    for (const auto& values : trace.chains[c].acceptance) html += num_cell(values.empty() ? NAN : values.back());
    html += "</tr>\n";
  }
  return html + "</tbody></table>\n" + note("Final proportions, at the last line of the trace.");
}

// Takes one of two forms. Combined runs get a list with one last value each and no curve, since
// the statistic belongs to the chains of a single run. A lone run gets its last value and, if the
// trace has the column, the curve.
std::string convergence_part(const SampleTrace& trace, long long burn_in, const RunSummary& s) {
  if (!s.runs.empty()) {
    std::string html =
        "<h3>Convergence statistic</h3>\n<p>The program computes it over the chains of one run, so "
        "each run has its own; last values:</p>\n<ul>\n";
    for (const auto& run : s.runs) {
      html += "<li>" + esc(run.input_name + " (" + chain_range_text(run) + "): " + convergence_text(run.convergence)) +
              "</li>\n";
    }
    return html + "</ul>\n";
  }
  std::string html =
      "<h3>Convergence statistic</h3>\n<p>" + esc("Last value: " + convergence_text(s.convergence)) + ".</p>\n";
  // A trace without this column still reports the last value as text; only the chart is dropped.
  if (trace.psrf.empty()) return html;
  // 0 means "not computed yet": leave a gap rather than a plunge to zero.
  std::vector<double> shown = trace.psrf;
  // The zeros are replaced in a copy, so the trace itself keeps them. The chart below points at
  // this copy, which is why it has to be rendered before the function returns.
  for (double& v : shown) v = v == 0 ? NAN : v;
  // Early values can be huge; above 3 they would flatten the rest of the curve.
  TraceChart chart;
  chart.name = "psrf";
  chart.y_label = "psrf";
  chart.iterations = &trace.iterations;
  chart.series = {{"psrf", &shown}};
  chart.burn_in = burn_in;
  // The caption spells the threshold out as 1.1, so a change of the constant needs a change of
  // that text.
  chart.reference = kConvergenceThreshold;
  chart.y_cap = 3.0;
  return html + trace_figure(chart,
                             "Potential scale reduction factor of the mutation location over the chains; "
                             "the dashed line marks 1.1. Gaps: not computed yet, or undefined (nan).");
}

// A statistic, or "undefined" where it can't be computed (a value that never moved).
std::string statistic_cell(double v) {
  return std::isnan(v) ? "<td class=\"num\">undefined</td>" : num_cell(v);
}

// Effective sample sizes are rounded down, so 399.9 shows as 399 and never looks like a reached
// 400. Flooring keeps nan as nan, which statistic_cell then shows as undefined.
std::string statistics_row(const std::string& quantity, const std::string& chain, const Diagnostics& d) {
  return "<tr><td>" + esc(quantity) + "</td><td>" + esc(chain) + "</td><td class=\"num\">" + std::to_string(d.draws) +
         "</td>" + statistic_cell(d.rhat_bulk) + statistic_cell(d.rhat_tail) + statistic_cell(std::floor(d.ess_bulk)) +
         statistic_cell(std::floor(d.ess_tail)) + "</tr>\n";
}

std::string diagnostics_part(const RunSummary& s) {
  const RunDiagnostics& d = s.diagnostics;
  // The advice stands in the answer at the top of the page.
  std::string html = "<h3>Diagnostics of the draws</h3>\n<p>" + esc(verdict_sentence(d)) + "</p>\n";
  // With no verdict there are no statistics to tabulate, so the sentence stands alone.
  if (d.verdict == DrawVerdict::kUnavailable) return html;
  html +=
      "<table class=\"diagnostics\"><thead><tr><th>quantity</th><th>chain</th><th>draws</th><th>R-hat</th>"
      "<th>R-hat (tail)</th><th>ESS (bulk)</th><th>ESS (tail)</th></tr></thead><tbody>\n";
  // A null entry means the quantity was not part of the run and is skipped below. The founder
  // lineages come last and are labelled as outside the verdict, so their values aren't read as its
  // cause.
  const std::pair<const char*, const QuantityDiagnostics*> quantities[] = {
      {"mutation location", &d.location},
      {"mutation age", &d.age},
      {"log posterior", &d.log_posterior},
      {"further founder lineages (not in the verdict)", d.lineages_known ? &d.lineages : nullptr}};
  for (const auto& [name, q] : quantities) {
    if (q == nullptr) continue;
    for (std::size_t c = 0; c < q->chains.size(); ++c)
      html += statistics_row(name, std::to_string(c + 1), q->chains[c]);
    if (q->chains.size() > 1) html += statistics_row(name, "pooled", q->pooled);
  }
  html += "</tbody></table>\n";
  // The trend is put together in pieces: the z value or "undefined", then "(a trend)" if it was
  // flagged, then the climb if that is finite. Without a finite climb a plain full stop ends the
  // sentence, so each path reads as complete text.
  return html + note(
                    "Draws: the trace's lines at or after the burn-in. Rank-normalised split R-hat and bulk and "
                    "tail effective sample sizes (Vehtari et al. 2021); a chain's own R-hat compares its two "
                    "halves, the pooled one all chains' halves. Trend of the log posterior: its least-squares "
                    "slope against the draw, fitted to each chain and averaged, in standard errors that allow "
                    "for the residuals' autocorrelation (flagged beyond 3): " +
                    (std::isnan(d.trend.z) ? "undefined (too few or constant draws)" : number_text(d.trend.z)) +
                    (d.trend.flagged ? " (a trend)" : "") +
                    (std::isfinite(d.trend.climb)
                         ? ", a rise of " + number_text(d.trend.climb) + " residual standard deviations over the draws."
                         : std::string(".")));
}

// Draws the traces first, then the three parts that judge them: convergence, diagnostics and
// acceptance. Notes on a cut or broken trace file come at the end, as they explain oddities in the
// curves above.
std::string traces_section(const RunResults& r, const RunSummary& s) {
  if (!r.samples.data) return left_out_section("traces", "Traces", {r.samples.note});
  // A file that was read but has no complete line is a different case from one that could not be
  // loaded, so it gets its own reason. Past this point the trace has at least one iteration.
  if (r.samples.data->iterations.empty()) {
    return left_out_section("traces", "Traces", {r.input_name + ".dat holds only an unfinished line."});
  }
  const SampleTrace& trace = *r.samples.data;
  // Without a log the settings are default-constructed, so the traces can still be drawn. Burn-in
  // and the optional parts then follow the defaults of LoggedSettings rather than this run.
  const LoggedSettings settings = r.log.data ? r.log.data->settings : LoggedSettings{};
  std::string html = section_open("traces", "Traces", false);
  html += "<p>Every chain's state at each file update, burn-in included (shaded).</p>\n" + legend(trace.chains.size());
  TraceChart location = chain_trace("location", "mutation location", trace, settings.burn_in, &ChainTrace::location);
  if (settings.simulated) location.reference = settings.simulated_location;
  html += trace_figure(location, settings.simulated ? "Mutation location (Morgans); the dashed line marks the "
                                                      "simulated location."
                                                    : "Mutation location (Morgans)");
  html +=
      trace_figure(chain_trace("log-posterior", "log posterior", trace, settings.burn_in, &ChainTrace::log_posterior),
                   "Log posterior (natural logarithm)");
  html += trace_figure(chain_trace("age", "mutation age", trace, settings.burn_in, &ChainTrace::age),
                       "Mutation age (generations)");
  // The lineage curves make sense only for a run with founders switched on, so they are left out
  // otherwise.
  if (settings.founders) {
    html += trace_figure(
        chain_trace("lineages", "further founder lineages", trace, settings.burn_in, &ChainTrace::lineages),
        "Further founder lineages holding chromosomes");
  }
  html += convergence_part(trace, settings.burn_in, s);
  html += diagnostics_part(s);
  html += acceptance_part(trace, settings.burn_in, settings.acceptance_stored);
  if (trace.dropped_unfinished_line) {
    html += note("The last line of " + r.input_name + ".dat was unfinished (an interrupted run) and is left out.");
  }
  if (!trace.gaps.empty()) {
    html += note(r.input_name + ".dat has a gap: the lines of " + gaps_text(trace.gaps) +
                 " are missing; the curves join the lines on either side.");
  }
  return html + "</section>\n";
}

// ---- Haplotypes ----

std::string alleles_text(const std::vector<long long>& alleles, const RunResults& r) {
  // Genotype keys hold the disease haplotype and then the individual's other haplotype.
  const bool two_halves = r.log.data && r.log.data->settings.genotypes &&
                          alleles.size() == 2 * static_cast<std::size_t>(r.log.data->settings.loci) && !alleles.empty();
  std::string text;
  for (std::size_t i = 0; i < alleles.size(); ++i) {
    // The slash goes in front of the first allele of the second half. For a genotype key of two
    // loci, 1 2 1 2, it falls at index 2 and gives "1 2 / 1 2". Other keys are separated by spaces
    // alone.
    if (i > 0) text += two_halves && i == alleles.size() / 2 ? " / " : " ";
    text += std::to_string(alleles[i]);
  }
  return text;
}

std::string share_cell(double share) {
  // Only the bar is held to 0 to 100 percent; the number beside it is printed as it is. The test
  // for a finite share is needed because clamp passes nan through, and that is no valid CSS width.
  // A share of 0.25 gives a bar of 25%.
  const double percent = std::isfinite(share) ? std::clamp(share * 100, 0.0, 100.0) : 0;
  return "<td class=\"num\">" + esc(number_text(share * 100)) +
         "%</td><td class=\"share-cell\"><span class=\"share-track\"><i class=\"share\" "
         "style=\"width:" +
         esc(number_text(percent)) + "%\"></i></span></td>";
}

// The alleles of a key, those that were missing in the input marked as imputed.
std::string alleles_html(const std::vector<long long>& alleles, const RunResults& r, const std::vector<bool>* missing) {
  // The flags are looked up by allele index, so they are used only if there is exactly one per
  // allele. Otherwise the key is shown without marks rather than with marks in the wrong places.
  if (missing == nullptr || missing->size() != alleles.size()) return esc(alleles_text(alleles, r));
  const bool two_halves = r.log.data && r.log.data->settings.genotypes && alleles.size() % 2 == 0;
  std::string html;
  for (std::size_t i = 0; i < alleles.size(); ++i) {
    if (i > 0) html += two_halves && i == alleles.size() / 2 ? " / " : " ";
    const std::string allele = std::to_string(alleles[i]);
    // The allele is printed from an integer and holds no characters special to HTML, so it goes in
    // without esc.
    html += (*missing)[i] ? "<span class=\"imputed\" title=\"imputed: missing in the input\">" + allele + "</span>"
                          : allele;
  }
  return html;
}

std::string tally_table(const HaplotypeTally& tally, const RunResults& r) {
  std::string t =
      "<table class=\"haplotypes\"><thead><tr><th>#</th><th>haplotype (alleles)</th><th>count</th>"
      "<th>share</th><th></th></tr></thead><tbody>\n";
  // The rows are taken in the order given, without sorting. The note below calls the remainder
  // less frequent, which relies on the tally listing the most frequent haplotypes first.
  const std::size_t shown = std::min(tally.rows.size(), kShownHaplotypes);
  for (std::size_t i = 0; i < shown; ++i) {
    const HaplotypeCount& row = tally.rows[i];
    t += "<tr><td>" + std::to_string(i + 1) + "</td><td class=\"alleles\">" + esc(alleles_text(row.alleles, r)) +
         "</td><td class=\"num\">" + std::to_string(row.count) + "</td>" + share_cell(row.share) + "</tr>\n";
  }
  t += "</tbody></table>\n";
  if (tally.rows.size() > shown) {
    // The hidden rows are summed rather than taken as 1 minus the shown ones, so the note reports
    // what the file holds. Two hidden rows of 0.05 and 0.03 add up to 8%.
    double rest = 0;
    for (std::size_t i = shown; i < tally.rows.size(); ++i) rest += tally.rows[i].share;
    t += note(std::to_string(tally.rows.size() - shown) + " less frequent haplotypes hold the other " +
              number_text(rest * 100) + "%.");
  }
  return t;
}

// One small table per individual, cut to a fixed number of rows. Unlike tally_table it writes its
// keys through alleles_html, so that imputed alleles can be marked; the flags may be null.
std::string individual_card(const IndividualTally& ind, const RunResults& r, const std::vector<bool>* missing) {
  std::string html =
      "<table class=\"individual\"><caption>individual " + std::to_string(ind.individual) + "</caption><tbody>\n";
  if (ind.rows.empty()) html += "<tr><td class=\"note\">nothing tallied</td></tr>\n";
  const std::size_t shown = std::min(ind.rows.size(), kShownIndividualRows);
  for (std::size_t i = 0; i < shown; ++i) {
    const HaplotypeCount& row = ind.rows[i];
    html += "<tr><td class=\"alleles\">" + alleles_html(row.alleles, r, missing) + "</td><td class=\"num\">" +
            std::to_string(row.count) + "</td>" + share_cell(row.share) + "</tr>\n";
  }
  if (ind.rows.size() > shown) {
    // The note spans four cells: the alleles, the count and the two that share_cell writes.
    html += "<tr><td colspan=\"4\" class=\"note\">and " + std::to_string(ind.rows.size() - shown) + " more</td></tr>\n";
  }
  return html + "</tbody></table>\n";
}

std::string haplotypes_section(const RunResults& r) {
  // The section is left out only when all three sources are missing, and then each reason is
  // listed. If at least one was loaded, the others show their note under their own heading.
  if (!r.population.data && !r.final_haplotypes.data && !r.individuals.data) {
    return left_out_section("haplotypes", "Haplotypes",
                            {r.population.note, r.final_haplotypes.note, r.individuals.note});
  }
  std::string html = section_open("haplotypes", "Haplotypes", false);
  html +=
      "<p>Marker haplotypes that the first chain assigns to the disease chromosomes. For genotype data a key "
      "shows the disease-carrying haplotype, a slash, then the individual's other haplotype.</p>\n";
  html += "<h3>Most frequent haplotypes over the sampling iterations</h3>\n";
  html += r.population.data ? tally_table(*r.population.data, r) : note(r.population.note);
  html += "<h3>Haplotypes of the final genealogy</h3>\n";
  html += r.final_haplotypes.data ? tally_table(*r.final_haplotypes.data, r) : note(r.final_haplotypes.note);
  html += "<h3>Haplotypes per individual</h3>\n";
  // This early return has to close the section itself, or the sections after it would end up
  // nested inside this one.
  if (!r.individuals.data) return html + note(r.individuals.note) + "</section>\n";
  const bool genotypes = r.log.data && r.log.data->settings.genotypes;
  html += genotypes ? "<p>An individual is one genotyped person: one row of the input&#39;s genotypes, numbered in "
                      "input order. Each key shows the disease-carrying haplotype, a slash, then the other one.</p>\n"
                    : "<p>An individual is one disease chromosome: a row of the input&#39;s disease haplotypes stands "
                      "for as many chromosomes as its count (the row&#39;s first number), numbered in input order.</p>\n";
  // Outer index is the individual, inner index the allele. Without a log the list is empty, so no
  // card gets flags and the key to the marks isn't shown.
  const std::vector<std::vector<bool>> missing = r.log.data ? missing_alleles(*r.log.data) : std::vector<std::vector<bool>>{};
  bool any_missing = false;
  for (const auto& flags : missing) {
    for (const bool f : flags) any_missing = any_missing || f;
  }
  if (any_missing) {
    html += "<p class=\"key\"><span><b class=\"imputed sample\">2</b> an allele "
            "missing in the input, imputed by the sampler" +
            std::string(genotypes ? " (for genotypes: a marker with a missing allele, marked in both halves)" : "") +
            "</span></p>\n";
  }
  // Cards wide enough for a key on one line, the count, the share and its bar.
  std::size_t key_chars = 0;
  // The longest key sets one width for all cards, so they form an even grid. Rows beyond the shown
  // limit are measured too, so a card can be wider than its visible keys need.
  for (const auto& ind : *r.individuals.data) {
    for (const auto& row : ind.rows) key_chars = std::max(key_chars, alleles_text(row.alleles, r).size());
  }
  // Eight pixels are allowed per character plus 190 for the other cells, and never less than 260.
  // A key of 20 characters gives 350 pixels; one of 5 would give 230 and is raised to 260.
  const long card_px = std::max(260L, static_cast<long>(key_chars) * 8 + 190);
  html += "<div class=\"individuals\" style=\"--card:" + std::to_string(card_px) + "px\">\n";
  for (const auto& ind : *r.individuals.data) {
    // Individuals are numbered from 1 and the flags from 0. For a number below 1 the cast would
    // wrap to a huge index, so the next line tests the number itself as well as the bound. An
    // individual with no flags gets a null pointer.
    const std::size_t index = static_cast<std::size_t>(ind.individual - 1);
    html += individual_card(ind, r, ind.individual >= 1 && index < missing.size() ? &missing[index] : nullptr);
  }
  return html + "</div>\n</section>\n";
}

// ---- Parameters ----

constexpr const char* kUnsetFrequenciesCaption = "Frequencies";

// The log's seed of a run seeded from the clock is 0; the run file has the seed it used.
std::string clock_seed_note(const LogEntry& entry, const RunResults& r) {
  // Applies only to the seed entry, and only if its single value is exactly "0". Any other row
  // gets an empty text, so the caller can append the result without a test.
  if (entry.caption != "Fixed random seed?" || entry.values != std::vector<std::string>{"0"}) return "";
  const std::optional<long long> seed = used_seed(r);
  if (!seed) return "";
  // The number offered after --seed is the used seed with its sign turned: a used seed of -123 is
  // printed as --seed 123. The text is returned unescaped, as parameter_row escapes it.
  return " (from the clock: this run used seed " + std::to_string(*seed) + ", as " + run_record_path(r.input_name) +
         " records; --seed " + std::to_string(-*seed) + " repeats it)";
}

// An entry with no values leaves an empty cell, one value is shown in place, and several are
// folded behind a line count. Only the single-value case can carry the seed note.
std::string parameter_row(const LogEntry& entry, const RunResults& r) {
  std::string row = "<tr><th>" + esc(entry.caption) + "</th><td>";
  if (entry.values.size() == 1) {
    row += "<span class=\"alleles\">" + esc(entry.values.front()) + "</span>" + esc(clock_seed_note(entry, r));
  } else if (entry.values.size() > 1) {
    // The data echo and the segment list: folded, as they can run long.
    std::string lines;
    for (const auto& value : entry.values) lines += value + "\n";
    row += "<details><summary>" + std::to_string(entry.values.size()) + " lines</summary><pre>" + esc(lines) +
           "</pre></details>";
  }
  return row + "</td></tr>\n";
}

// What the run file says of the run: the version, the seed, the times, the end, the command line.
std::string run_record_part(const RunResults& r) {
  // A note takes precedence over data. With neither, the part is empty and the parameters follow
  // directly.
  if (r.run_record.note.size() > 0) return note(r.run_record.note);
  if (!r.run_record.data) return "";
  std::string html;
  for (const std::string& line : run_record_lines(*r.run_record.data)) html += "<p>" + esc(line) + "</p>\n";
  return html;
}

std::string parameters_section(const RunResults& r, const RunSummary& s) {
  if (!r.log.data) return left_out_section("parameters", "Run parameters", {r.log.note});
  const std::vector<LogEntry>& entries = r.log.data->entries;
  std::string html = section_open("parameters", "Run parameters", false);
  // An empty list of runs means a single run. For combined runs the parameters come from one log,
  // so the text says which one and what may differ between them.
  if (s.runs.empty()) {
    html += "<p>As recorded in " + esc(r.input_name) + ".log.</p>\n";
  } else {
    html += "<p>As recorded in " + esc(s.runs.front().input_name) +
            ".log and the same in every run's log, but for the seed and the starting state; the number of chains "
            "is the total.</p>\n";
  }
  html += run_record_part(r);
  // The log writes its "Frequencies" line before the starting allele frequencies are
  // computed, so its zeros would read as if every allele frequency were zero.
  std::vector<const LogEntry*> shown;
  // Keeps pointers to the entries instead of copies, in the log's order. They stay valid because
  // the entries belong to the results and are not changed here.
  for (const LogEntry& entry : entries) {
    if (entry.caption != kUnsetFrequenciesCaption) shown.push_back(&entry);
  }
  html += "<div class=\"parameters\">\n";
  // Two tables side by side keep the page short.
  const std::size_t half = (shown.size() + 1) / 2;
  // Both pairs must have the same type to form one list, which is why the zero is written as a
  // size_t.
  for (const auto& [from, to] : {std::pair{std::size_t{0}, half}, std::pair{half, shown.size()}}) {
    html += "<table class=\"parameters\"><tbody>\n";
    for (std::size_t i = from; i < to; ++i) html += parameter_row(*shown[i], r);
    html += "</tbody></table>\n";
  }
  html += "</div>\n";
  // A shorter list means the filter removed something, so the reader is told about it. A log
  // without that line gets no note.
  if (shown.size() < entries.size()) {
    html += note(
        "Left out: the log's \"Frequencies\" line, written before the starting allele frequencies are computed, "
        "so it does not show them.");
  }
  return html + "</section>\n";
}

// ---- Runs combined ----

std::string runs_section(const RunSummary& s) {
  std::string html = section_open("runs", "Runs combined", false);
  html +=
      "<p>The chains of every run, numbered in this order. The estimates and the diagnostics of the draws "
      "pool all of them.</p>\n";
  html +=
      "<table class=\"runs\"><thead><tr><th>run</th><th>seed</th><th>chains</th><th>convergence statistic (its own "
      "chains)</th></tr></thead><tbody>\n";
  // The runs are listed in the order in which their chains are numbered, so the chain ranges here
  // are the key to the chain numbers used in the rest of the page.
  for (const auto& run : s.runs) {
    html += "<tr><td>" + esc(run.input_name) + "</td><td class=\"num\">" + esc(part_seed_text(run)) + "</td><td>" +
            esc(chain_range_text(run)) + "</td><td>" + esc(convergence_text(run.convergence)) + "</td></tr>\n";
  }
  return html + "</tbody></table>\n</section>\n";
}

}  // namespace

// Sets up the two views and the map scale, then joins the sections in reading order and hands the
// text to page. Sections that lack their data return their own explanation, so this function needs
// no error handling for them.
std::string render_report(const RunResults& r, const RunSummary& s, std::string_view version) {
  // The view takes the addresses of members of r and s, which live for the whole call. The fields
  // are filled by position, so their order must follow the struct.
  const QuantityView location{"location",
                              "Mutation location",
                              "Morgans",
                              "Morgan",
                              r.marker_bp.empty() ? "mutation location (Morgans; centimorgans below)"
                                                  : "mutation location (Morgans; centimorgans and base pairs below)",
                              &r.locations,
                              &s.location,
                              true};
  const QuantityView age{"age", "Mutation age", "generations", "generation", "mutation age (generations)",
                         &r.ages,   &s.age,         false};
  // The scale is shared by both quantity sections. Without a log it has no marker positions, and
  // quantity_section then doesn't pass it on to the charts.
  MapScale scale;
  if (r.log.data) scale.marker_morgans = r.log.data->settings.markers;
  scale.marker_bp = r.marker_bp;
  std::string body = answer_section(s);
  // This section appears only for combined runs and comes before the charts, because it explains
  // which run each chain number belongs to.
  if (!s.runs.empty()) body += runs_section(s);
  body += quantity_section(location, r, s, scale);
  body += quantity_section(age, r, s, scale);
  body += founders_section(r, s);
  body += traces_section(r, s);
  body += haplotypes_section(r);
  body += parameters_section(r, s);
  return page(r.input_name, body, version);
}

}  // namespace hapfine::report
