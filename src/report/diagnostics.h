// Convergence diagnostics of Markov chain draws: the rank-normalised split R-hat (bulk and
// folded tail) and the bulk and tail effective sample sizes of Vehtari, Gelman, Simpson,
// Carpenter and Bürkner (2021, Bayesian Analysis 16:667), computed exactly as their R package
// `posterior` does, so that its numbers can serve as test references.
//
// A statistic that can't be computed (constant draws, too few draws, a missing draw; an
// infinite one for moments and quantiles, though not for ranks) is NaN, where `posterior`
// returns NA; every comparison with it is false, so it never passes a threshold.
#pragma once

#include <cstddef>
#include <vector>

namespace hapfine::report {

// The draws of one quantity: one vector per chain, all of the same length.
using ChainDraws = std::vector<std::vector<double>>;

// The inverse of the standard normal distribution function (Wichura's algorithm AS241,
// PPND16, about 16 digits). NaN outside (0, 1), minus or plus infinity at 0 and 1.
double normal_quantile(double p);

// Each chain cut into its first and second half; an odd middle draw is dropped.
ChainDraws split_chains(const ChainDraws& chains);

// Every draw replaced by the normal quantile of its fractional rank among all draws of all
// chains: (r - 3/8) / (S + 1/4) for rank r of S, ties given their average rank.
ChainDraws rank_normalise(const ChainDraws& chains);

// |x - m| for every draw, m the median of all draws.
ChainDraws fold(const ChainDraws& chains);

// The potential scale reduction of chains taken as they are (no split, no ranks).
double basic_rhat(const ChainDraws& chains);

// The effective sample size of the mean of chains taken as they are: autocorrelations
// combined over chains, cut by Geyer's initial positive and monotone sequences, bounded above
// by S log10 S for S draws.
double basic_ess(const ChainDraws& chains);

// The statistics of one quantity as `posterior` reports them.
double rhat_bulk(const ChainDraws& chains);                         // split, rank-normalised
double rhat_tail(const ChainDraws& chains);                         // split, folded then rank-normalised
double ess_bulk(const ChainDraws& chains);                          // split, rank-normalised
double ess_tail(const ChainDraws& chains);                          // the smaller of the 5% and 95% quantile ESS
double ess_quantile(const ChainDraws& chains, double probability);  // of the split indicator x <= quantile

struct Diagnostics {
  double rhat_bulk = 0;
  double rhat_tail = 0;
  double ess_bulk = 0;
  double ess_tail = 0;
  long long draws = 0;  // of all chains given
};

Diagnostics diagnose(const ChainDraws& chains);

// The sample quantile that interpolates between order statistics (R's default, type 7).
double sample_quantile(std::vector<double> values, double probability);
// The middle draw, or the mean of the middle two.
double median_of(std::vector<double> values);

// The mean's Monte Carlo standard error: the draws' standard deviation over the square root
// of their effective sample size (basic_ess of the unsplit chains).
double mean_standard_error(const ChainDraws& chains);

}  // namespace hapfine::report
