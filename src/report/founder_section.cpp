// Drawing the founder-lineage charts and the section around them. Coordinates are written
// with one decimal; the page's style sheet gives the classes their colours.
#include "report/founder_section.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/text_output.h"
#include "report/html_page.h"
#include "report/svg_chart.h"

namespace hapfine::report {

namespace {

// The bar chart of the units: wide, like the overlays and traces.
// Under the plot: the unit numbers, and the axis title just below them.
constexpr double kBarsWidth = kWideChartWidth, kBarsHeight = 232, kBarsLeft = 62, kBarsRight = 16, kBarsTop = 14,
                 kBarsBottom = 40;
// The lineages chart: the size of a histogram.
constexpr double kCountWidth = kGridChartWidth, kCountHeight = 218, kCountLeft = 62, kCountRight = 16, kCountTop = 14,
                 kCountBottom = 40;
// Both drops must stay under the 40 pixels that kBarsBottom and kCountBottom leave below the plot,
// or the text would fall outside the drawing.
constexpr double kTickDrop = 15, kTitleDrop = 32;  // baselines below the plot
// The matrix: square cells, smaller for more units, so that 120 units fit in about 650 pixels.
constexpr double kMatrixSpan = 600, kMatrixMinCell = 4, kMatrixMaxCell = 40, kMatrixMargin = 44;
// Passed to label_every as the width of a label. At 150 units a cell is 4 pixels, 12 / 4 is 3, and
// every third unit gets its number.
constexpr double kLabelGap = 12;        // pixels between two labels of a row of numbers
// With kMatrixSpan at 600 this is reached at 20 units or fewer: 600 / 20 gives 30, while 21 units
// give cells of 28.
constexpr double kCellLabelWidth = 30;  // cells at least this wide show their share in figures

std::string number(double v) {
  return format_general(v, 4);
}

// Takes a share from 0 to 1, not a figure already in percent: 0.25 becomes "25%".
std::string percent(double share) {
  return number(share * 100) + "%";
}

// Every how many slots of `slot` pixels a label of `width` pixels fits.
std::size_t label_every(double slot, double width) {
  // Rounds up, because rounding down would let labels overlap: slots of 10 pixels and labels of 26
  // give 2.6, so every third slot is labelled. The slot must be above 0; the callers see to that
  // by dividing the plot into at least one slot.
  return slot >= width ? 1 : static_cast<std::size_t>(std::ceil(width / slot));
}

// Estimates the room for the longest number at 7 pixels a digit plus a gap of 5, so 120 needs 26
// pixels.
double digits_width(long long largest) {
  return 7.0 * static_cast<double>(std::to_string(largest).size()) + 5;
}

// Only the title is escaped here, so callers pass it as plain text. `extra` goes into the tag as
// it stands, and must be ready-made attributes ending in a space, or empty. Browsers show the
// title element when the pointer rests on the shape.
std::string rect(double x, double y, double w, double h, const std::string& cls, const std::string& extra,
                 const std::string& title) {
  return "<rect class=\"" + cls + "\" " + extra + "x=\"" + svg_coordinate(x) + "\" y=\"" + svg_coordinate(y) +
         "\" width=\"" + svg_coordinate(w) + "\" height=\"" + svg_coordinate(h) + "\"><title>" + esc(title) +
         "</title></rect>\n";
}

// A vertical axis from 0 to `high` with its grid lines and a rotated label.
std::string value_axis(double left, double right, double top, double bottom, double high,
                       const std::vector<double>& ticks, const std::string& label, bool as_percent) {
  std::string s = svg_line(left, top, left, bottom, "axis") + "\n";
  double widest = 0;
  for (const double t : ticks) {
    // SVG's y grows downwards, so a value is subtracted from the bottom edge. `high` must not be
    // 0, as it is the divisor.
    const double y = bottom - t / high * (bottom - top);
    const std::string tick = as_percent ? percent(t) : number(t);
    // The widest label decides where the rotated title goes. With `left` at 62 and a widest label
    // of 25 pixels, the title stands at 62 - 7 - 25 - 9 = 21; the lower limit of 12 keeps it
    // inside the drawing when labels are long.
    widest = std::max(widest, label_width(tick, 11));
    s += svg_line(left - 4, y, right, y, "grid");
    s += svg_text(left - 7, y + 4, "tick-label y", tick) + "\n";
  }
  s += svg_line(left, bottom, right, bottom, "axis") + "\n";
  // The title's baseline just clear of the widest tick label (its glyphs reach 3 px past it).
  const double title_at = std::max(left - 7 - widest - 9, 12.0);
  return s + "<text class=\"axis-label y\" transform=\"translate(" + svg_coordinate(title_at) + " " +
         svg_coordinate((top + bottom) / 2) + ") rotate(-90)\">" + esc(label) + "</text>\n";
}

// The headline units with their "both chromosomes" row under genetic model 1.
struct BarUnit {
  // The bars own neither unit. `both` points into the summary's own list, so the summary must stay
  // alive and unchanged while the bars are in use.
  const UnitEstimate* unit;
  const UnitEstimate* both;  // nullptr but under genetic model 1
};

// Under kTwoRows the row of chromosome 1 holds the "at least one" figure and that of chromosome 2
// the "both" figure. The second rows are indexed by individual first, then attached to the
// headline units.
std::vector<BarUnit> bar_units(const FounderSummary& f) {
  std::map<long long, const UnitEstimate*> both;
  for (const UnitEstimate& u : f.units) {
    // For the other kinds the map stays empty, so each bar gets a null `both` and is drawn without
    // an inner bar.
    if (f.kind == UnitKind::kTwoRows && u.chromosome == 2) both[u.individual] = &u;
  }
  std::vector<BarUnit> bars;
  for (const UnitEstimate* u : headline_units(f)) {
    const auto found = both.find(u->individual);
    // An individual without a second row also gets nullptr, which the sort, the title and the
    // drawing each test for.
    bars.push_back({u, found == both.end() ? nullptr : found->second});
  }
  // Sorts by the whole-number counts, which compare exactly and give the order of the
  // probabilities when the units share one sample count. Ties go to the higher "both" count, a
  // missing one standing as 0, and then keep the order of headline_units. Counts of 900 with 400
  // both come before 900 with 100 both, then 850.
  std::stable_sort(bars.begin(), bars.end(), [](const BarUnit& a, const BarUnit& b) {
    if (a.unit->main_founder != b.unit->main_founder) return a.unit->main_founder > b.unit->main_founder;
    const long long both_a = a.both ? a.both->main_founder : 0;
    const long long both_b = b.both ? b.both->main_founder : 0;
    return both_a > both_b;
  });
  return bars;
}

// Returns plain text, which rect escapes. The outer and the inner bar share it, so hovering over
// either one gives both figures.
std::string bar_title(const FounderSummary& f, const BarUnit& b) {
  std::string title = unit_label(f, b.unit->individual) + ": ";
  if (f.kind == UnitKind::kTwoRows) title += "at least one chromosome from the main founder with probability ";
  title += number(b.unit->probability) + " (" + std::to_string(b.unit->main_founder) + " of " +
           std::to_string(b.unit->samples) + " samples)";
  if (b.both) title += "; both with probability " + number(b.both->probability);
  return title;
}

// Gives the body rows only; lineages_part writes the table and the header cells, whose order must
// match the five cells here.
std::string lineage_table_rows(const LineagePosterior& p) {
  std::string t;
  for (const LineageShare& l : p.distribution) {
    t += "<tr><td class=\"num\">" + std::to_string(l.lineages()) + "</td><td class=\"num\">" +
         std::to_string(l.singles) + "</td><td class=\"num\">" + std::to_string(l.clades) + "</td><td class=\"num\">" +
         std::to_string(l.samples) + "</td><td class=\"num\">" + esc(percent(l.share)) + "</td></tr>\n";
  }
  return t;
}

// The wording is already HTML, with its apostrophe as an entity, so only the inserted number goes
// through esc. Escaping the whole paragraph would show its tags and entities as text.
std::string intro(const FounderSummary& f) {
  return "<p>In this run any branch of the genealogy of the disease chromosomes may start a further founder "
         "lineage: a chromosome whose haplotype is drawn from the population instead of inherited. At a single "
         "chromosome that is a sporadic case (a phenocopy or a private mutation); above several it is a further "
         "founder, whose descendants share a haplotype of their own. A chromosome descends from the main founder, "
         "whose age and location the sections above show, when no branch on its way to the root starts a further "
         "lineage. The prior expects " +
         esc(number(f.expected_lineages)) + " further lineage" + (f.expected_lineages == 1 ? "" : "s") +
         "; the figures below pool the " + std::to_string(f.samples) +
         " samples of every chain at the sampling phase&#39;s file updates.</p>\n";
}

// Returns HTML rather than plain text, so bars_part inserts it without esc.
std::string units_meaning(const FounderSummary& f) {
  switch (f.kind) {
    case UnitKind::kChromosome:
      return "Each disease chromosome is numbered in input order (a row of the input&#39;s disease haplotypes "
             "stands for as many chromosomes as its count).";
    case UnitKind::kIndividual:
      return "Each individual is numbered in input order; its disease chromosome is the one counted.";
    case UnitKind::kTwoRows:
      return "Each individual is numbered in input order. Under genetic model 1 either of its two chromosomes may "
             "carry the mutation: the full bar is the probability that at least one descends from the main "
             "founder, the dark inner bar that both do.";
  }
  // Reached only if the kind holds none of the values above; it gives the function a result on
  // that path too.
  return "";
}

// The key and the wording repeat what founder_bars_svg decides: the limit of 0.5 and the main,
// other and both classes. A change to one of them has to be made in both places.
std::string bars_part(const FounderSummary& f) {
  std::string html = "<h3>Who descends from the main founder</h3>\n<p>" + units_meaning(f) +
                     " Bars at 0.5 or above (blue) mark the units that more probably than not carry the main "
                     "founder&#39;s mutation; the others (orange) more probably descend from a further lineage.</p>\n";
  html += "<p class=\"key\"><span><i class=\"swatch box main\"></i>probability 0.5 or more</span><span><i "
          "class=\"swatch box other\"></i>below 0.5</span>";
  if (f.kind == UnitKind::kTwoRows) html += "<span><i class=\"swatch box both\"></i>both chromosomes</span>";
  html += "</p>\n";
  return html + "<figure>" + founder_bars_svg(f) + "<figcaption>" +
         esc("The probability of descending from the main founder, units sorted from most to least probable; the "
             "dashed line marks 0.5.") +
         "</figcaption></figure>\n";
}

std::string matrix_part(const FounderSummary& f) {
  std::string html = "<h3>Who groups together</h3>\n";
  // Tells a table that was not available from one that was read but holds no pairs; the latter
  // goes on and ends at the note about no shared lineage.
  if (!f.pairs_known) return html + note("Left out: no pair table.");
  // One list serves the text, the caption and the drawing, so the number of units they state is
  // the number of rows drawn.
  const std::vector<long long> order = co_lineage_order(f.pairs, kMatrixShare, kMatrixUnits);
  // Stops before the drawing when no units qualify, so the page gets a sentence instead of an
  // empty frame.
  if (order.empty()) {
    return html + note("No two " + units_noun(f) + " share a further lineage in " + percent(kMatrixShare) +
                       " of the samples or more.");
  }
  html += "<p>Each cell is shaded by the share of samples in which the two " + esc(units_noun(f)) +
          " sit in one further lineage (white: never; full blue: always; cells large enough give it in percent). Shown: the " + std::to_string(order.size()) +
          " that share one with another in " + esc(percent(kMatrixShare)) +
          " of the samples or more, ordered so that units that group together stand next to each other "
          "(single-linkage clustering on the shares, strongest pairs joined first). A block of dark cells is a "
          "further founder and its descendants; a unit with no dark cell but a low bar above is sporadic.</p>\n";
  return html + "<figure>" + co_lineage_svg(f, order) + "<figcaption>" +
         esc("Co-lineage matrix: " + std::to_string(order.size()) + " " + units_noun(f) +
             " in single-linkage order; hover a cell for its share.") +
         "</figcaption></figure>\n";
}

std::string lineages_part(const FounderSummary& f, const RunSummary& s) {
  std::string html = "<h3>How many further lineages</h3>\n";
  if (!f.lineages) return html;
  // The test above has to come first, as this dereferences the posterior that may be absent.
  const LineagePosterior& p = *f.lineages;
  html += "<p>" +
          esc("Further lineages that hold at least one chromosome: mode " + std::to_string(p.lineages.mode) +
              ", mean " + number(p.lineages.mean) + ", 95% interval " + std::to_string(p.lineages.low) + " to " +
              std::to_string(p.lineages.high) + "; singles (sporadic chromosomes) mean " + number(p.singles.mean) +
              ", clades (further founders of two or more) mean " + number(p.clades.mean) +
              ". R-hat of the number over the chains: " + lineages_rhat_text(s.diagnostics) + ".") +
          "</p>\n";
  // The two swatches stand for the "bar hdr" and plain "bar" classes that lineages_svg chooses by
  // the same 95% interval.
  html += "<p class=\"key\"><span><i class=\"swatch box hdr\"></i>in the central 95% interval</span><span><i "
          "class=\"swatch box bar\"></i>outside it</span></p>\n";
  html += "<figure>" + lineages_svg(p) + "<figcaption>" +
          esc("The share of samples with each number of further lineages.") + "</figcaption></figure>\n";
  // Counts rows of the distribution, not bars of the chart: 2 singles with 1 clade and 3 singles
  // with none are two combinations but one bar at 3.
  html += "<details><summary>" + std::to_string(p.distribution.size()) +
          " combinations of singles and clades</summary>\n<table class=\"founders\"><thead><tr><th>lineages</th>"
          "<th>singles</th><th>clades</th><th>samples</th><th>share</th></tr></thead><tbody>\n" +
          lineage_table_rows(p) + "</tbody></table>\n</details>\n";
  return html;
}

// Either layout has four columns: the unit, two that depend on the kind, and the samples. The
// header and the loop below branch on the same `two`, so that cells and headings stay aligned.
std::string units_table(const FounderSummary& f) {
  const bool two = f.kind == UnitKind::kTwoRows;
  std::string t = "<details><summary>Every unit, in input order</summary>\n<table class=\"founders\"><thead><tr><th>" +
                  std::string(f.kind == UnitKind::kChromosome ? "chromosome" : "individual") + "</th>";
  t += two ? "<th>at least one from the main founder</th><th>both</th>"
           : "<th>probability from the main founder</th><th>samples in its lineage</th>";
  t += "<th>samples</th></tr></thead><tbody>\n";
  for (std::size_t k = 0; k < f.units.size(); ++k) {
    const UnitEstimate& u = f.units[k];
    // A chromosome 2 entry gets no table row of its own; its figure was placed in the row of the
    // chromosome 1 entry before it.
    if (two && u.chromosome != 1) continue;
    t += "<tr><td>" + std::to_string(u.individual) + "</td>" + num_cell(u.probability);
    if (two) {
      // Relies on an individual's two entries standing next to each other, chromosome 1 first. The
      // bounds test comes before the access, since the last unit has no successor.
      const bool has_both = k + 1 < f.units.size() && f.units[k + 1].individual == u.individual;
      // NAN stands for the missing figure, so the cell is still written and the later column stays
      // in place.
      t += num_cell(has_both ? f.units[k + 1].probability : NAN);
    } else {
      t += "<td class=\"num\">" + std::to_string(u.main_founder) + "</td>";
    }
    t += "<td class=\"num\">" + std::to_string(u.samples) + "</td></tr>\n";
  }
  return t + "</tbody></table>\n</details>\n";
}

}  // namespace

std::string founder_bars_svg(const FounderSummary& f) {
  const std::vector<BarUnit> bars = bar_units(f);
  const double left = kBarsLeft, right = kBarsWidth - kBarsRight, top = kBarsTop, bottom = kBarsHeight - kBarsBottom;
  // With no bars the divisor is 1, so the axes can still be drawn over one empty slot.
  const double slot = (right - left) / static_cast<double>(std::max<std::size_t>(bars.size(), 1));
  // From 3 pixels up, a fifth of the slot is left as a gap, 0.6 pixels at the least. Narrower bars
  // fill their slots and touch.
  const double width = slot >= 3 ? slot * 0.8 : slot;
  // Maps a probability to a height in the plot. Its bottom is at 232 - 40 = 192 and its top at 14,
  // so 0.5 falls at 192 - 89 = 103.
  const auto y = [&](double p) { return bottom - p * (bottom - top); };
  std::string s =
      svg_chart_open(kBarsWidth, kBarsHeight, "founder-bars", "data-units=\"" + std::to_string(bars.size()) + "\"",
                     "Probability of descending from the main founder, per unit", true);
  s += "<title>Probability of descending from the main founder, units sorted</title>\n";
  s += value_axis(left, right, top, bottom, 1, {0, 0.25, 0.5, 0.75, 1}, "probability from the main founder", false);
  // The labels are input numbers and not ranks, so the room they need follows from the largest
  // number shown, not from the count of bars.
  long long largest = 1;
  for (const BarUnit& b : bars) largest = std::max(largest, b.unit->individual);
  const std::size_t every = label_every(slot, digits_width(largest));
  for (std::size_t k = 0; k < bars.size(); ++k) {
    const BarUnit& b = bars[k];
    // Half of the slot's unused width goes to the left of the bar, which centres it.
    const double x = left + static_cast<double>(k) * slot + (slot - width) / 2;
    const std::string data = "data-unit=\"" + std::to_string(b.unit->individual) + "\" data-probability=\"" +
                             number(b.unit->probability) + "\" ";
    const double top_at = y(b.unit->probability);
    s += rect(x, top_at, width, bottom - top_at, b.unit->probability >= 0.5 ? "bar main" : "bar other", data,
              bar_title(f, b));
    if (b.both) {
      const double inner = y(b.both->probability);
      // SVG paints in document order, so the inner bar has to be written after the outer one to be
      // seen. A quarter of the width in and half as wide, it sits in the middle.
      s += rect(x + width * 0.25, inner, width * 0.5, bottom - inner, "bar both", "", bar_title(f, b));
    }
    // Thins the labels by position in the sorted row, while the text is the unit's input number,
    // so the numbers along the axis need not rise.
    if (k % every == 0) {
      s += svg_text(x + width / 2, bottom + kTickDrop, "tick-label x", std::to_string(b.unit->individual)) + "\n";
    }
  }
  // Written after the bars so that the line runs over them.
  s += "<g class=\"reference\">" + svg_line(left, y(0.5), right, y(0.5), "reference-line") + "<title>0.5</title></g>\n";
  const std::string noun = f.kind == UnitKind::kChromosome ? "disease chromosomes" : "individuals";
  s += svg_text((left + right) / 2, bottom + kTitleDrop, "axis-label x",
                "the " + std::to_string(bars.size()) + " " + noun + ", most probable first (numbers in input order)");
  return s + "</svg>\n";
}

// Expects `order` to name the units in display order, as matrix_part gets it from
// co_lineage_order, and looks up the share of each two in f.pairs.
std::string co_lineage_svg(const FounderSummary& f, const std::vector<long long>& order) {
  std::map<std::pair<long long, long long>, double> share;
  // The key is taken as the pair gives it, so pairs must hold the smaller number in `a`: the
  // lookup below asks for the smaller number first.
  for (const PairShare& p : f.pairs) share[{p.a, p.b}] = p.share;
  const double n = static_cast<double>(order.size());
  // Whole pixels, held between 4 and 40: 30 units get cells of 20, 10 units would get 60 and are
  // cut to 40, and 200 units would get 3 and are raised to 4, making the matrix 800 wide. An empty
  // order divides by 1.
  const double cell = std::clamp(std::floor(kMatrixSpan / std::max(n, 1.0)), kMatrixMinCell, kMatrixMaxCell);
  // The margin at the top and left holds the labels, and 10 pixels are left on the other two
  // sides. For 120 units that is 44 + 600 + 10 = 654.
  const double side = kMatrixMargin + n * cell + 10;
  std::string s = svg_chart_open(side, side, "co-lineage", "data-units=\"" + std::to_string(order.size()) + "\"",
                                 "Co-lineage matrix", false);
  s += "<title>Shares of samples in which two units sit in one further lineage</title>\n";
  const double origin = kMatrixMargin;
  // The frame comes first so that the cells lie over it; pairs without a share leave its
  // background showing.
  s += "<rect class=\"matrix-frame\" x=\"" + svg_coordinate(origin) + "\" y=\"" + svg_coordinate(origin) +
       "\" width=\"" + svg_coordinate(n * cell) + "\" height=\"" + svg_coordinate(n * cell) + "\"/>\n";
  const std::size_t every = label_every(cell, kLabelGap);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const double at = origin + static_cast<double>(i) * cell;
    // The same index labels row and column, so a unit has either both of its numbers or neither.
    if (i % every == 0) {
      const std::string label = std::to_string(order[i]);
      s += svg_text(origin - 4, at + cell / 2 + 4, "tick-label y", label);
      s += "<text class=\"tick-label x\" transform=\"translate(" + svg_coordinate(at + cell / 2 + 4) + " " +
           svg_coordinate(origin - 4) + ") rotate(-90)\" text-anchor=\"start\">" + esc(label) + "</text>\n";
    }
    // Walks the full square, so each pair is drawn twice, mirrored across the diagonal. The work
    // and the markup grow with the square of the units: 120 of them can give 14,400 cells.
    for (std::size_t j = 0; j < order.size(); ++j) {
      const double x = origin + static_cast<double>(j) * cell;
      if (i == j) {
        s += rect(x, at, cell, cell, "cell self", "data-unit=\"" + std::to_string(order[i]) + "\" ",
                  unit_label(f, order[i]));
        continue;
      }
      // The display order follows the clustering, not the numbers, so the two are sorted before
      // the lookup: a 7 placed before a 3 still finds the pair 3 7.
      const long long a = std::min(order[i], order[j]);
      const long long b = std::max(order[i], order[j]);
      const auto found = share.find({a, b});
      // A pair not in the table gets no cell at all, which keeps the markup small where the matrix
      // is sparse.
      if (found == share.end()) continue;
      const std::string title = unit_label(f, a) + " and " + unit_label(f, b) + ": in one further lineage in " +
                                percent(found->second) + " of the samples";
      // The opacity is at least 0.04, so that a rare pair still differs from an empty place. A
      // share of 0.01 is drawn at 0.04, while its title gives the true 1%.
      s += rect(x, at, cell, cell, "cell",
                "data-a=\"" + std::to_string(a) + "\" data-b=\"" + std::to_string(b) + "\" fill-opacity=\"" +
                    format_general(std::max(found->second, 0.04), 3) + "\" ",
                title);
      if (cell >= kCellLabelWidth) {
        // The figure is a rounded percentage without its sign, 35 for 0.347, to fit the cell.
        // Shares above 0.5 use another class because the shading behind the text is stronger
        // there.
        s += svg_text(x + cell / 2, at + cell / 2 + 4, found->second > 0.5 ? "cell-label dark" : "cell-label",
                      format_general(std::round(found->second * 100), 3)) +
             "\n";
      }
    }
  }
  return s + "</svg>\n";
}

std::string lineages_svg(const LineagePosterior& p) {
  std::map<long long, long long> counts;
  long long total = 0;
  // Adds up the combinations with the same total, so 2 singles with 1 clade and 3 singles with
  // none both count towards the bar at 3.
  for (const LineageShare& l : p.distribution) counts[l.lineages()] += l.samples, total += l.samples;
  // A std::map is ordered by key, so its last entry is the largest number of lineages seen.
  const long long last = counts.empty() ? 0 : counts.rbegin()->first;
  const double left = kCountLeft, right = kCountWidth - kCountRight, top = kCountTop,
               bottom = kCountHeight - kCountBottom;
  double highest = 0;
  // The cast makes this a division of doubles, as whole numbers would give 0 for shares below 1.
  // An empty distribution never enters the loop, so its total of 0 is not divided by.
  for (const auto& [value, count] : counts) highest = std::max(highest, static_cast<double>(count) / total);
  // Leaves 8 percent of room above the tallest bar: a highest share of 0.5 gives an axis up to
  // 0.54. Without data the axis ends at 1, since value_axis divides by this.
  const double high = highest > 0 ? highest * 1.08 : 1;
  std::vector<double> ticks;
  for (const double t : nice_ticks({0, high}, 4)) ticks.push_back(t);
  // Zero further lineages has a slot too, so a largest value of 4 makes five slots.
  const double slot = (right - left) / static_cast<double>(last + 1);
  const std::size_t every = label_every(slot, digits_width(last));
  std::string s =
      svg_chart_open(kCountWidth, kCountHeight, "lineages", "data-values=\"" + std::to_string(last + 1) + "\"",
                     "Number of further founder lineages", false);
  s += "<title>Share of samples with each number of further founder lineages</title>\n";
  s += value_axis(left, right, top, bottom, high, ticks, "share of samples", true);
  // Visits values that no sample had as well, so that the axis stays even and a gap in the
  // distribution shows as a gap.
  for (long long v = 0; v <= last; ++v) {
    const double x = left + static_cast<double>(v) * slot;
    if (static_cast<std::size_t>(v) % every == 0) {
      s += svg_text(x + slot / 2, bottom + kTickDrop, "tick-label x", std::to_string(v)) + "\n";
    }
    const auto found = counts.find(v);
    // Comes after the label, so a value without samples keeps its number on the axis and lacks
    // only the bar.
    if (found == counts.end()) continue;
    const double share = static_cast<double>(found->second) / total;
    const double y = bottom - share / high * (bottom - top);
    // Both ends of the interval count as inside.
    const bool inside = v >= p.lineages.low && v <= p.lineages.high;
    s += rect(x + slot * 0.1, y, slot * 0.8, bottom - y, inside ? "bar hdr" : "bar",
              "data-lineages=\"" + std::to_string(v) + "\" ",
              std::to_string(v) + " further lineages: " + percent(share) + " of the samples (" +
                  std::to_string(found->second) + ")");
  }
  s += svg_text((left + right) / 2, bottom + kTitleDrop, "axis-label x", "further lineages holding chromosomes");
  return s + "</svg>\n";
}

// Has three outcomes: no section, a section that only says why it was left out, or the full one.
// The parts below take the summary by reference, so they run only after the tests here.
std::string founders_section(const RunResults& r, const RunSummary& s) {
  // Without log data, or with the founders setting off, the page gets nothing at all. The data is
  // tested first because the settings are read through it.
  if (!r.log.data || !r.log.data->settings.founders) return "";
  // Here the run did use founder lineages but no summary exists, so the reader gets the note kept
  // with the founder units instead of silence.
  if (!s.founders) return left_out_section("founders", "Founders", {r.founder_units.note});
  const FounderSummary& f = *s.founders;
  std::string html = section_open("founders", "Founders", false);
  html += intro(f);
  html += "<div class=\"answer\"><p>" + esc(founders_sentence(f)) + "</p></div>\n";
  html += bars_part(f);
  html += matrix_part(f);
  html += lineages_part(f, s);
  html += "<h3>The figures</h3>\n" + units_table(f);
  // The reasons for single missing pieces go at the end, after the parts that could be shown.
  for (const std::string& why : f.notes) html += note("Left out: " + why);
  return html + "</section>\n";
}

}  // namespace hapfine::report
