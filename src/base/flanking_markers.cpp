// The flanking markers of a map position.
#include "base/flanking_markers.h"

#include <cmath>

namespace hapfine {

// Scans the map once, keeping the nearest marker found so far on each side; a position that is not
// a number matches neither side and leaves both at 0.
Flanks flanking_markers(const std::vector<double>& positions, double position, MarkerAtPosition at) {
  const bool at_is_left_only = at == MarkerAtPosition::kLeft;
  Flanks flanks;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const double m = positions[i];
    if (!std::isfinite(m)) continue;
    const int number = static_cast<int>(i) + 1;
    const bool on_left = m <= position;
    const bool on_right = at_is_left_only ? m > position : m >= position;
    // With markers at 0.1, 0.2, 0.2, 0.3 and position 0.2, kLeft gives 3 and 4, kBothSides 2 and
    // 2.
    if (on_left &&
        (flanks.left == 0 || m > positions[flanks.left - 1] || (at_is_left_only && m == positions[flanks.left - 1]))) {
      flanks.left = number;
    }
    if (on_right && (flanks.right == 0 || m < positions[flanks.right - 1])) flanks.right = number;
  }
  return flanks;
}

}  // namespace hapfine
