// The markers on either side of a map position, for the report's wording ("between marker 3
// and marker 4", "at marker 5") and the simulator's truth (the two markers around the
// mutation).
#pragma once

#include <vector>

namespace hapfine {

// Marker numbers count from 1 in map order; 0 stands for no marker on that side.
struct Flanks {
  int left = 0;
  int right = 0;
};

// Which side a marker that lies exactly at the position flanks it on.
enum class MarkerAtPosition {
  kBothSides,  // left and right are that marker: the position is "at" it
  kLeft,       // it is the left flank; the right one is the nearest marker beyond it
};

// The nearest marker at or left of `position` and the nearest one right of it (or at it,
// with kBothSides), on a map in any order; positions that are not finite numbers are passed
// over. Of several markers at one position the first in map order flanks it, except that
// with kLeft the last is the left flank, so that on a sorted map right is left + 1 (or 0).
Flanks flanking_markers(const std::vector<double>& positions, double position, MarkerAtPosition at);

}  // namespace hapfine
