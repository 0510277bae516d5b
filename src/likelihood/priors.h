// Log prior densities of a genealogy's node times given the mutation age, and of the age
// itself, for a population growing at rate r of which a proportion rho was sampled.
#pragma once

#include <vector>

namespace hapfine {

// `times` holds the 2n - 1 node times in ascending order (n leaf zeros first, the root
// last); only the internal ones are read. `age` is the mutation age that goes with them.
double tprior(int n, const std::vector<double>& times, double rho, double r, double age);

double tpriormut(int n, double age, double r, double rho);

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
