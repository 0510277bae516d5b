// Log prior densities of a genealogy's node times given the mutation age, and of the age
// itself, for a population growing at rate r of which a proportion rho was sampled.
#pragma once

#include <vector>

namespace hapfine {

// `times` holds the 2n - 1 node times in ascending order (n leaf zeros first, the root
// last); only the internal ones are read. `age` is the mutation age that goes with them.
double tprior(int n, const std::vector<double>& times, double rho, double r, double age);

double tpriormut(int n, double age, double r, double rho);

}  // namespace hapfine
