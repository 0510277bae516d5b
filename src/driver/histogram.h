// The histogram and highest-density summary of a sample trace.
#pragma once

#include <vector>

namespace hapfine {

class TextOut;

// One block per chain: `bars` equal-width bars over the chain's sorted samples, each line
// "centre frequency count flag " with flag 1 on the bars of the highest-density region that
// holds a share 1 - alpha of the samples, then the region's length at the coverage levels
// 99, 95, 90, 80 and 50%. `n` samples per chain; `iterations` sets the targets.
void Histogram(const std::vector<const double*>& traces, int n, int bars, TextOut& out, double alpha, int iterations);

}  // namespace hapfine
