// Labels of map positions, the shared ranges of the charts, the overlay of the chains, the
// map strip and its marker numbers, the widths charts are shown at and where trace notes stand.
#include "report/svg_chart.h"

#include <gtest/gtest.h>

namespace hapfine::report {
namespace {

// Counts matches that don't overlap, since each search resumes just after the last match. `what`
// must not be empty, or the search would resume at the same place for ever.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(ReportSvgChart, LabelsMapPositionsInMorgansCentimorgansAndBasePairs) {
  EXPECT_EQ(morgans_text(0.01138), "0.01138 M");
  EXPECT_EQ(centimorgans_text(0.01138), "1.138 cM");
  MapScale scale{{0, 0.01, 0.02}, {}};
  EXPECT_EQ(base_pairs_text(0.005, scale), "");  // no base pairs known
  scale.marker_bp = {117000000, 117100000, 117400000};
  // Base pairs are interpolated between the two markers around the position. 0.005 is halfway from
  // 0 to 0.01, so 117,000,000 + 0.5 * 100,000 = 117,050,000. The second interval spans 300,000 bp
  // over the same 0.01 M, so one rate for the whole map would fail here.
  EXPECT_EQ(base_pairs_text(0.005, scale), "117,050,000 bp");
  EXPECT_EQ(base_pairs_text(0.015, scale), "117,250,000 bp");
  EXPECT_EQ(base_pairs_text(0.01, scale), "117,100,000 bp");
  EXPECT_EQ(base_pairs_text(0.025, scale), "");  // beyond the last marker: no base pair invented
  EXPECT_EQ(base_pairs_text(-0.001, scale), "");
}

// Takes pairs of bar centre and count. The bars' other two fields stay 0 and false, and the rest
// of the block keeps its defaults.
HistogramBlock block_of(std::vector<std::pair<double, double>> bars) {
  HistogramBlock block;
  for (const auto& [centre, count] : bars) block.bars.push_back({centre, 0, count, false});
  return block;
}

TEST(ReportSvgChart, OverlaysEveryChainOnOneAxisWithTheRegionShaded) {
  const HistogramBlock a = block_of({{1, 2}, {2, 6}, {3, 2}});
  const HistogramBlock b = block_of({{2, 1}, {4, 3}, {6, 1}});
  // The bars of `a` are 1 apart, so they reach from 0.5 to 3.5, and the 3 is that width. The
  // margin is 2% of it, which puts the low end at 0.44. A margin taken from the joint span, 0.5 to
  // 7, would give 0.37 instead.
  EXPECT_DOUBLE_EQ(shared_range({&a, &b}).low, 0.5 - 0.02 * 3);
  OverlayChart chart;
  chart.quantity = "age";
  chart.x_label = "mutation age (generations)";
  chart.y_label = "density (per generation)";
  chart.chains = {&a, &b};
  chart.x_range = shared_range({&a, &b});
  chart.shaded = {{1.5, 2.5}};
  chart.shaded_label = "95% highest-density region";
  const std::string svg = overlay_svg(chart);
  // The pattern stops before the series number, so it matches the outline of either chain.
  EXPECT_EQ(count(svg, "<path class=\"series outline s"), 2);
  EXPECT_EQ(count(svg, "data-chain=\"2\""), 1);
  EXPECT_EQ(count(svg, "<rect class=\"region\""), 1);
}

TEST(ReportSvgChart, MapStripShowsEveryMarkerTheSearchIntervalAndTheWindow) {
  MapStrip strip;
  strip.scale.marker_morgans = {0, 0.005, 0.01, 0.015, 0.02};
  strip.search = Range{0.007, 0.0147};
  strip.window = Range{0.0112, 0.0117};
  const std::string svg = map_strip_svg(strip);
  EXPECT_EQ(count(svg, "<g class=\"marker\">"), 5);
  // Five ticks could still lack their numbers, so the last marker's label is looked for as well.
  EXPECT_NE(svg.find(">M5</text>"), std::string::npos);
  EXPECT_EQ(count(svg, "<rect class=\"search\""), 1);
  EXPECT_EQ(count(svg, "<rect class=\"window\""), 1);
  EXPECT_NE(svg.find(" cM</text>"), std::string::npos);
}

TEST(ReportSvgChart, ZoomedHistogramClipsBarsOutsideTheWindowAndNumbersTheMarkersInside) {
  const HistogramBlock block = block_of({{0.010, 1}, {0.011, 5}, {0.012, 1}});
  const MapScale scale{{0.005, 0.0112, 0.02}, {}};
  HistogramChart chart;
  chart.quantity = "location";
  chart.chain = "1";
  chart.block = &block;
  chart.markers = scale.marker_morgans;
  chart.map = &scale;
  // The bars are 0.001 wide, so the one at 0.010 ends at 0.0105, just where the window starts, and
  // has no width left inside it. The other two fill the window exactly, up to 0.0125.
  chart.x_range = Range{0.0105, 0.0125};
  const std::string svg = histogram_svg(chart);
  EXPECT_EQ(count(svg, "<rect class=\"bar"), 2);  // the bar at 0.010 lies outside
  EXPECT_EQ(count(svg, "<g class=\"marker\">"), 1);
  // The only marker in the window, at 0.0112, is the second of the map and keeps that number.
  // Counting just the markers drawn would make it M1.
  EXPECT_NE(svg.find(">M2</text>"), std::string::npos);
}

// The number after `name="` in each piece of `svg` that starts with `open`.
std::vector<double> attribute_values(const std::string& svg, const std::string& open, const std::string& name) {
  std::vector<double> values;
  for (auto at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    // The attribute has to follow `open`. If it were missing, npos plus the offset below would
    // wrap round and the number would be read from near the start of the text.
    const auto value = svg.find(name + "=\"", at);
    // The 2 skips the equals sign and the opening quote, and stod stops at the closing quote.
    values.push_back(std::stod(svg.substr(value + name.size() + 2)));
  }
  return values;
}

TEST(ReportSvgChart, NumbersMarkersOnlyWhereTheNumbersHaveRoom) {
  MapStrip strip;
  for (int i = 0; i < 99; ++i) strip.scale.marker_morgans.push_back(0.001 * i);
  strip.window = Range{0.05, 0.06};
  const std::string svg = map_strip_svg(strip);
  EXPECT_EQ(count(svg, "<g class=\"marker\">"), 99);  // every marker keeps its tick and tooltip
  EXPECT_EQ(count(svg, "<title>marker "), 99);
  const std::string open = "<text class=\"marker-label\"";
  const std::vector<double> at = attribute_values(svg, open, "x");
  std::vector<std::string> numbers;
  // The label is the text between the end of the opening tag and the next tag. This walks the same
  // openings as attribute_values, so numbers[i] belongs to the position at[i].
  for (auto found = svg.find(open); found != std::string::npos; found = svg.find(open, found + 1)) {
    const auto from = svg.find('>', found) + 1;
    numbers.push_back(svg.substr(from, svg.find('<', from) - from));
  }
  ASSERT_EQ(numbers.size(), at.size());
  // Enough numbers must remain for the spacing loop below to mean something, and fewer than 99
  // shows that some were left out.
  ASSERT_GT(at.size(), 10u);
  EXPECT_LT(at.size(), 99u);
  EXPECT_EQ(numbers.front(), "M1");
  // Two neighbouring numbers, centred on their markers, stand at least 6 px apart.
  for (std::size_t i = 1; i < at.size(); ++i) {
    // Half of each label lies between the two centres. Labels 12 and 18 px wide need centres at
    // least 15 + 6 = 21 px apart.
    const double half_widths = (label_width(numbers[i - 1], 11) + label_width(numbers[i], 11)) / 2;
    EXPECT_GE(at[i] - at[i - 1], half_widths + 6) << numbers[i - 1] << " and " << numbers[i];
  }
}

TEST(ReportSvgChart, ChartsAreNeverShownNarrowerThanTheyAreDrawn) {
  const HistogramBlock block = block_of({{1, 2}, {2, 6}, {3, 2}});
  HistogramChart histogram;
  histogram.quantity = "age";
  histogram.chain = "1";
  histogram.block = &block;
  const std::string drawn = histogram_svg(histogram);
  EXPECT_NE(drawn.find(" width=\"500.0\" height=\""), std::string::npos) << drawn.substr(0, 300);
  // The width attribute alone would let a style shrink the chart, so the minimum is checked in the
  // style too.
  EXPECT_NE(drawn.find("\" style=\"min-width:500.0px\""), std::string::npos) << drawn.substr(0, 300);
  OverlayChart overlay;
  overlay.quantity = "age";
  overlay.chains = {&block};
  overlay.x_range = shared_range({&block});
  const std::string wide = overlay_svg(overlay);
  EXPECT_NE(wide.find(" width=\"720.0\" height=\""), std::string::npos) << wide.substr(0, 300);
  // The overlay may also grow to fill its container, but has the same kind of lower limit, at its
  // drawn width of 720.
  EXPECT_NE(wide.find("\" style=\"width:100%;min-width:720.0px\""), std::string::npos) << wide.substr(0, 300);
}

TEST(ReportSvgChart, TraceNotesStandAboveThePlotClearOfItsLines) {
  const std::vector<long long> iterations = {0, 100, 200, 300};
  const std::vector<double> values = {5, 2, 1.2, 1.05};
  TraceChart chart;
  chart.name = "psrf";
  chart.y_label = "psrf";
  chart.iterations = &iterations;
  chart.series = {{"psrf", &values}};
  chart.burn_in = 100;
  // Only the first value, 5, exceeds the cap. It is drawn at the top edge and brings the second of
  // the two notes expected below.
  chart.y_cap = 3.0;
  const std::string svg = trace_svg(chart);
  // The burn-in rectangle starts at the top of the plot, so its y stands in for the plot's upper
  // edge.
  const std::vector<double> plot_top = attribute_values(svg, "<rect class=\"burnin\"", "y");
  const std::vector<double> notes = attribute_values(svg, "<text class=\"note-label", "y");
  ASSERT_EQ(plot_top.size(), 1u);
  ASSERT_EQ(notes.size(), 2u);  // "burn-in" and the note on values drawn at the top edge
  // In SVG y grows downwards, so a smaller y is higher up. A text's y is its baseline, and the 3
  // leaves room for what hangs below it.
  for (const double y : notes) EXPECT_LT(y + 3, plot_top[0]);
}

}  // namespace
}  // namespace hapfine::report
