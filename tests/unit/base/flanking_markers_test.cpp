// The markers on either side of a map position, under both rules for a marker that lies at
// the position: the report's, for which the position is "at" it, and the simulator's truth,
// for which it is the left end of the interval that holds the position.
#include "base/flanking_markers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hapfine {
namespace {

struct FlankCase {
  double position;
  std::vector<double> markers;
  MarkerAtPosition at;
  int left;
  int right;
};

TEST(FlankingMarkers, FindsTheNearestMarkerOnEachSide) {
  const std::vector<double> map = {0, 0.005, 0.01, 0.02, 0.03};
  const std::vector<double> even = {0, 0.01, 0.02};
  const std::vector<double> doubled = {0, 0.01, 0.01, 0.02};
  constexpr auto kBoth = MarkerAtPosition::kBothSides;
  constexpr auto kLeft = MarkerAtPosition::kLeft;
  const FlankCase cases[] = {
      {0.012, map, kBoth, 3, 4},
      {0.01, map, kBoth, 3, 3},
      {-1, map, kBoth, 0, 1},
      {0.05, map, kBoth, 5, 0},
      {0.015, {0.03, 0.01, 0.02}, kBoth, 2, 3},  // a map out of order
      {0.5, {}, kBoth, 0, 0},
      {0.012, {NAN, 0.01, 0.02}, kBoth, 2, 3},  // a position that is no number is passed over
      {0.012, {0, INFINITY, 0.02}, kBoth, 1, 3},
      {NAN, map, kBoth, 0, 0},
      {0.01, doubled, kBoth, 2, 2},  // of two markers at the position, the first
      {0.015, doubled, kBoth, 2, 4},
      {0.005, doubled, kBoth, 1, 2},
      {0, even, kLeft, 1, 2},
      {0.005, even, kLeft, 1, 2},
      {0.01, even, kLeft, 2, 3},
      {0.02, even, kLeft, 3, 0},
      {-0.1, even, kLeft, 0, 1},
      {0.01, doubled, kLeft, 3, 4},  // the last of two markers at the position: right is left + 1
      {0.015, doubled, kLeft, 3, 4},
      {0.005, doubled, kLeft, 1, 2},
  };
  for (const FlankCase& c : cases) {
    const Flanks f = flanking_markers(c.markers, c.position, c.at);
    const char* rule = c.at == kBoth ? "both sides" : "left";
    EXPECT_EQ(f.left, c.left) << c.position << " (" << rule << ")";
    EXPECT_EQ(f.right, c.right) << c.position << " (" << rule << ")";
  }
}

}  // namespace
}  // namespace hapfine
