// Log prior densities of a genealogy's node times given the mutation age, and of the age
// itself, for a population growing at rate r of which a proportion rho was sampled.
#pragma once

#include <vector>

namespace hapfine {

// `times` holds the 2n - 1 node times in ascending order (n leaf zeros first, the root
// last); only the internal ones are read. `age` is the mutation age that goes with them.
double tprior(int n, const std::vector<double>& times, double rho, double r, double age);

double tpriormut(int n, double age, double r, double rho);

// The prior of the founder-lineage marks of a genealogy's m = 2n - 2 non-root nodes: each
// node marked independently with probability pi, and pi ~ Beta(1, b) with b = (m - E) / E,
// so that E marked nodes (further founder lineages) are expected and the density of pi falls
// from 0 to 1. With pi integrated out, marks of which k are set have the log prior
// ln B(1 + k, b + m - k) - ln B(1, b), computed from the ratios of neighbouring k, which keep
// their precision for any E. E = 0 leaves no room for any: 0 at k = 0, -inf otherwise.
// Needs 0 <= E < m.
double founder_log_prior(int nodes, double expected, int marked);

// The same for every k from 0 to m, computed once for a run, for the moves to look up.
struct FounderPrior {
  bool on = false;     // the run samples founder lineages (--founders)
  double expected = 0;  // E
  std::vector<double> by_marked;  // index k

  double operator()(int marked) const { return by_marked[static_cast<std::size_t>(marked)]; }
};
FounderPrior founder_prior(int nodes, double expected);

// The distribution function of the mutation age's prior (tpriormut) restricted to
// [low, high], by the trapezoid rule on `steps` equal steps, and its inverse; both linear
// between grid points. Densities are taken relative to the largest on the grid, so that
// neither overflows nor all underflow for any number of chromosomes.
struct AgePriorTable {
  AgePriorTable(int n, double r, double rho, double low, double high, int steps);
  double cdf(double age) const;     // 0 at or below low, 1 at or above high
  double quantile(double u) const;  // the age below which the prior puts the share u

  double low;
  double high;
  double step;
  std::vector<double> cumulative;  // at low + k step, ending at 1
};

}  // namespace hapfine
