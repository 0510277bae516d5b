// Labels of map positions, the shared ranges of the charts, the overlay of the chains and
// the map strip.
#include "report/svg_chart.h"

#include <gtest/gtest.h>

namespace hapfine::report {
namespace {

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
  EXPECT_EQ(base_pairs_text(0.005, scale), "117,050,000 bp");
  EXPECT_EQ(base_pairs_text(0.015, scale), "117,250,000 bp");
  EXPECT_EQ(base_pairs_text(0.01, scale), "117,100,000 bp");
  EXPECT_EQ(base_pairs_text(0.025, scale), "117,550,000 bp");  // beyond the last marker: extrapolated
}

HistogramBlock block_of(std::vector<std::pair<double, double>> bars) {
  HistogramBlock block;
  for (const auto& [centre, count] : bars) block.bars.push_back({centre, 0, count, false});
  return block;
}

TEST(ReportSvgChart, OverlaysEveryChainOnOneAxisWithTheRegionShaded) {
  const HistogramBlock a = block_of({{1, 2}, {2, 6}, {3, 2}});
  const HistogramBlock b = block_of({{2, 1}, {4, 3}, {6, 1}});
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
  chart.x_range = Range{0.0105, 0.0125};
  const std::string svg = histogram_svg(chart);
  EXPECT_EQ(count(svg, "<rect class=\"bar"), 2);  // the bar at 0.010 lies outside
  EXPECT_EQ(count(svg, "<g class=\"marker\">"), 1);
  EXPECT_NE(svg.find(">M2</text>"), std::string::npos);
}

}  // namespace
}  // namespace hapfine::report
