// Point and interval estimates read off a histogram (bar centres and counts) and the pooled
// histogram of several chains.
#pragma once

#include <optional>
#include <vector>

#include "report/result_files.h"

namespace hapfine::report {

struct Interval {
  double low = 0;
  double high = 0;
};

struct PosteriorEstimate {
  double samples = 0;            // total count of the bars
  double mode = 0;               // centre of the most populated bar
  double median = 0;             // interpolated within its bar
  double mean = 0;               // count-weighted mean of the centres
  std::vector<Interval> region;  // the marked bars, adjacent ones merged
  bool single_value = false;     // every sample equal (bars of no width): the value was never updated
};

// Distance between consecutive bar centres; 0 for one bar or when all centres are equal.
double bar_width(const HistogramBlock& block);

// nullopt when the block holds no samples or a non-finite centre.
std::optional<PosteriorEstimate> estimate(const HistogramBlock& block);

// The marked bars as intervals: a bar spans centre ± width/2, and bars next to each other
// form one interval.
std::vector<Interval> region_intervals(const HistogramBlock& block);

// A chain's highest-density region at `coverage` by the sampler's own rule: drop the least
// populated bars (in the order its sort leaves equal counts) until the dropped ones hold at
// least n - floor(n coverage) of the n samples. At the run's coverage these are the bars the
// sampler marked; at the five fixed levels their lengths are the ones it wrote.
std::vector<Interval> chain_region(const HistogramBlock& block, double coverage);

// A pool's region at `coverage`: its fullest bars until they hold that share (see pool_chains).
std::vector<Interval> pooled_region(const HistogramBlock& pooled, double coverage);

// All chains' samples on one common set of `bars` equal bars spanning every chain's bars.
// Each chain bar's count is spread evenly over its width (a chain whose bars have no width
// adds its count at its centre). The pooled highest-density region is the fullest bars that
// together hold at least a share `coverage` of the samples; so are the coverage lengths.
HistogramBlock pool_chains(const std::vector<HistogramBlock>& chains, int bars, double coverage);

// The mean of several chains, weighted by their samples (more exact than the pooled bars).
std::optional<double> pooled_mean(const std::vector<HistogramBlock>& chains);

}  // namespace hapfine::report
