// Genealogy and mutation-age priors.
#include "likelihood/priors.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace hapfine {

double tprior(int n, const std::vector<double>& times, double rho, double r, double age) {
  // Each internal time has density g(t) = 2 rho r^2 e(t) / (rho - (rho - 2r) e(t))^2 with
  // e(t) = exp(-r t), restricted to [0, age].
  double sum = 0;
  for (int k = 2 * n - 2; k >= n; --k) {
    const double t = times[k];
    const double q = 2 * rho * r / (rho - (rho - 2 * r) * std::exp(-r * t));
    sum = sum + (std::log(1 / (2 * rho) * std::pow(q, 2.0)) - r * t);
  }
  const double E = std::exp(-r * age);
  return sum - (n - 1) * std::log(1 - 2 * r * E / (rho - (rho - 2 * r) * E));
}

double tpriormut(int n, double age, double r, double rho) {
  const double E = std::exp(-r * age);
  double result = std::log(r);
  result += std::log(r);
  result += std::log(2.0 * n);
  result += n * std::log(rho);
  result -= r * age;
  result += (n - 1) * std::log(1 - E);
  result -= (n + 1) * std::log(rho - (rho - 2 * r) * E);
  return result;
}

AgePriorTable::AgePriorTable(int n, double r, double rho, double low_, double high_, int steps)
    : low(low_), high(high_), step((high_ - low_) / steps), cumulative(static_cast<std::size_t>(steps) + 1, 0.0) {
  std::vector<double> log_density(cumulative.size());
  for (std::size_t k = 0; k < log_density.size(); ++k) log_density[k] = tpriormut(n, low + k * step, r, rho);
  const double largest = *std::max_element(log_density.begin(), log_density.end());
  double previous = std::exp(log_density[0] - largest);
  for (std::size_t k = 1; k < cumulative.size(); ++k) {
    const double density = std::exp(log_density[k] - largest);
    cumulative[k] = cumulative[k - 1] + (previous + density) * step / 2;
    previous = density;
  }
  const double total = cumulative.back();
  for (double& c : cumulative) c /= total;
}

double AgePriorTable::cdf(double age) const {
  const double at = (age - low) / step;
  if (!(at > 0)) return 0;
  if (!(age < high)) return 1;
  const auto k = static_cast<std::size_t>(at);
  if (k + 1 >= cumulative.size()) return 1;
  return cumulative[k] + (at - static_cast<double>(k)) * (cumulative[k + 1] - cumulative[k]);
}

double AgePriorTable::quantile(double u) const {
  // The first grid point whose share exceeds u; u lies in the step before it, where the
  // share rises (a step of no share is never the first to exceed u).
  const double share = std::clamp(u, 0.0, 1.0);
  const auto above = std::upper_bound(cumulative.begin() + 1, cumulative.end(), share);
  if (above == cumulative.end()) return high;
  const auto k = static_cast<std::size_t>(above - cumulative.begin());
  const double within = (share - cumulative[k - 1]) / (cumulative[k] - cumulative[k - 1]);
  return low + (static_cast<double>(k - 1) + within) * step;
}

namespace {

// The log prior of k marks for k = 0 .. up_to, each handed to `each` in turn, from the ratio
// of neighbours: P(0) = B(1, b + m) / B(1, b) = b / (b + m), and one mark more multiplies P by
// (1 + k) / (b + m - k - 1). A small E makes b large, and the log-gamma values of the closed
// form, of size b ln b, would then lose every digit of their difference (E = 1e-300 gave
// every number of marks the same prior); the ratios keep theirs, and an E so small that b
// is infinite leaves no room for a mark, as E = 0 does.
template <typename Each>
void founder_log_priors(int nodes, double expected, int up_to, Each each) {
  const double m = nodes;
  const double b = (m - expected) / expected;
  double log_p = 0.0 - std::log1p(m / b);
  each(0, log_p);
  for (int k = 0; k < up_to; ++k) {
    log_p += std::log(1.0 + k) - std::log(b + (m - 1 - k));  // m - 1 - k exactly, then b
    each(k + 1, log_p);
  }
}

}  // namespace

double founder_log_prior(int nodes, double expected, int marked) {
  if (marked < 0 || marked > nodes) return -std::numeric_limits<double>::infinity();
  if (expected == 0) return marked == 0 ? 0.0 : -std::numeric_limits<double>::infinity();
  double result = 0;
  founder_log_priors(nodes, expected, marked, [&](int, double log_p) { result = log_p; });
  return result;
}

FounderPrior founder_prior(int nodes, double expected) {
  FounderPrior prior;
  prior.on = true;
  prior.expected = expected;
  if (expected == 0) {
    for (int k = 0; k <= nodes; ++k) prior.by_marked.push_back(founder_log_prior(nodes, expected, k));
    return prior;
  }
  // Once for every k, in the order founder_log_prior takes: the same values to the bit.
  founder_log_priors(nodes, expected, nodes, [&](int, double log_p) { prior.by_marked.push_back(log_p); });
  return prior;
}

}  // namespace hapfine
