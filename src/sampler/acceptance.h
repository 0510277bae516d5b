// The acceptance rule shared by every move, and its form for a log-likelihood known only to
// within a bound.
#pragma once

#include <cmath>

#include "base/random.h"

namespace hapfine {

// One value u is always drawn and the proposal is accepted when u < alpha.
inline bool accept_with(double alpha, RandomStream& rng) {
  return ran1(rng) < alpha;
}

// alpha = exp(delta) for delta < 0, else 1; delta is proposed minus current log terms.
inline double acceptance_probability(double delta) {
  return delta < 0 ? std::exp(delta) : 1.0;
}

inline bool accept(double delta, RandomStream& rng) {
  return accept_with(acceptance_probability(delta), rng);
}

enum class QuickDecision { kAccept, kReject, kUnsure };

// The common rule applied to a delta known only to within `slack` of `delta_estimate`: a
// decision when every delta in that range gives the same one (u against exp(delta), with a
// margin for the rounding of exp), kUnsure otherwise.
QuickDecision quick_decision(double delta_estimate, double slack, double u);

}  // namespace hapfine
