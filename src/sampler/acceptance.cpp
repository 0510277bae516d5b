// The acceptance rule when the log-likelihood is known to within a bound.
#include "sampler/acceptance.h"

namespace hapfine {

QuickDecision quick_decision(double delta_estimate, double slack, double u) {
  if (!std::isfinite(delta_estimate) || !std::isfinite(slack)) return QuickDecision::kUnsure;
  // exp is accurate to well within this relative margin, and monotone.
  constexpr double kExpMargin = 1e-12;
  if (delta_estimate - slack >= 0) return QuickDecision::kAccept;  // alpha is 1 for every delta in range
  // alpha is at least exp(delta_estimate - slack) for every delta in range, also when the
  // range straddles 0 (a proposal that changed no term at all lands there).
  if (u < std::exp(delta_estimate - slack) * (1 - kExpMargin)) return QuickDecision::kAccept;
  if (delta_estimate + slack < 0 && u >= std::exp(delta_estimate + slack) * (1 + kExpMargin)) {
    return QuickDecision::kReject;
  }
  return QuickDecision::kUnsure;
}

}  // namespace hapfine
