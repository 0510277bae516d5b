// The prior of the mutation location when sequence weights are used: the log of the weight
// of the exon, intron or non-gene segment that the location falls in.
#pragma once

#include "input/parameters.h"

namespace hapfine {

// Returned for a location whose segment has weight 0: not a logarithm, a mark that the
// location move never accepts.
inline constexpr double kZeroWeightMark = 99.99;

double sequenceprob(double x, const RunInput& input);

// True when `q` is the zero-weight mark.
inline bool is_zero_weight_mark(double q) { return 99.98 < q && q < 99.991; }

}  // namespace hapfine
