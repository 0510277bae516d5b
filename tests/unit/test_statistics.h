// The distributions the statistical tests judge by: the chi-square tail and critical value,
// Pearson's statistic of counts with small cells pooled, the one- and two-sample
// Kolmogorov-Smirnov distances and their asymptotic critical values, and probabilities from
// log weights.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace hapfine::testing_support {

// P(X > x) for X chi-square with df degrees of freedom: the regularised upper incomplete
// gamma function Q(df / 2, x / 2), by its series below a + 1 and its continued fraction
// (modified Lentz) above.
inline double chi_square_upper_tail(double x, int df) {
  const double a = df / 2.0;
  const double z = x / 2.0;
  if (!(z > 0)) return 1;
  if (std::isinf(z)) return 0;
  const double log_prefix = a * std::log(z) - z - std::lgamma(a);
  if (z < a + 1) {
    double term = 1 / a;
    double sum = term;
    for (int k = 1; k < 10000 && term > sum * 1e-17; ++k) {
      term *= z / (a + k);
      sum += term;
    }
    return 1 - std::exp(log_prefix) * sum;
  }
  constexpr double kTiny = 1e-300;
  double b = z + 1 - a;
  double c = 1 / kTiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i < 10000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    h *= d * c;
    if (std::fabs(d * c - 1) < 1e-16) break;
  }
  return std::exp(log_prefix) * h;
}

// The value that a chi-square statistic with df degrees of freedom exceeds with probability
// `level`, by bisection of the tail.
inline double chi_square_critical(int df, double level) {
  double low = 0;
  double high = df + 100.0 * std::sqrt(2.0 * df) + 100;
  for (int k = 0; k < 200; ++k) {
    const double mid = (low + high) / 2;
    (chi_square_upper_tail(mid, df) > level ? low : high) = mid;
  }
  return (low + high) / 2;
}

// Pearson's statistic of a table of counts, its degrees of freedom and its critical value at
// the test's level.
struct ChiSquare {
  double statistic = 0;
  int df = 0;
  double critical = 0;
  bool rejects() const { return !(statistic < critical); }
};

// Pearson's statistic of `counts` against the probabilities `p`, judged at `level`. Cells
// expected to hold fewer than 5 are pooled into one (itself joined to the smallest other
// cells while it stays below 5), so the chi-square approximation holds. A count in a cell of
// probability 0 makes the statistic infinite: the sampler reached a state that the target
// rules out.
inline ChiSquare chi_square(const std::vector<long>& counts, const std::vector<double>& p, double level) {
  double total = 0;
  bool impossible = false;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    total += static_cast<double>(counts[k]);
    impossible = impossible || (p[k] == 0 && counts[k] > 0);
  }
  std::vector<std::pair<double, double>> cells;  // expected, observed
  std::pair<double, double> pool{0, 0};
  for (std::size_t k = 0; k < counts.size(); ++k) {
    const double expected = p[k] * total;
    if (expected >= 5) {
      cells.emplace_back(expected, static_cast<double>(counts[k]));
    } else {
      pool.first += expected;
      pool.second += static_cast<double>(counts[k]);
    }
  }
  std::sort(cells.begin(), cells.end());
  while (pool.first < 5 && !cells.empty() && (pool.first > 0 || pool.second > 0)) {
    pool.first += cells.front().first;
    pool.second += cells.front().second;
    cells.erase(cells.begin());
  }
  if (pool.first > 0 || pool.second > 0) cells.push_back(pool);
  ChiSquare result;
  for (const auto& [expected, observed] : cells) {
    const double d = observed - expected;
    result.statistic += expected > 0 ? d * d / expected : std::numeric_limits<double>::infinity();
  }
  if (impossible) result.statistic = std::numeric_limits<double>::infinity();
  result.df = std::max(1, static_cast<int>(cells.size()) - 1);
  result.critical = chi_square_critical(result.df, level);
  return result;
}

// The probabilities proportional to exp(log_weights).
inline std::vector<double> normalised(const std::vector<double>& log_weights) {
  const double top = *std::max_element(log_weights.begin(), log_weights.end());
  std::vector<double> p(log_weights.size());
  double sum = 0;
  for (std::size_t k = 0; k < p.size(); ++k) sum += p[k] = std::exp(log_weights[k] - top);
  for (double& x : p) x /= sum;
  return p;
}

// The largest distance between the empirical distribution function of `draws` and the
// distribution function `cdf`.
template <typename Cdf>
double ks_one_sample(std::vector<double> draws, const Cdf& cdf) {
  std::sort(draws.begin(), draws.end());
  const double n = static_cast<double>(draws.size());
  double d = 0;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const double f = cdf(draws[i]);
    d = std::max({d, std::fabs((i + 1) / n - f), std::fabs(f - i / n)});
  }
  return d;
}

// The asymptotic critical value of the one-sample statistic of n draws at level alpha.
inline double ks_one_sample_critical(double alpha, std::size_t n) {
  return std::sqrt(-std::log(alpha / 2) / 2) / std::sqrt(static_cast<double>(n));
}

// The largest distance between the empirical distribution functions of two samples.
inline double ks_statistic(std::vector<double> a, std::vector<double> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::size_t i = 0;
  std::size_t j = 0;
  double d = 0;
  while (i < a.size() && j < b.size()) {
    const double x = std::min(a[i], b[j]);
    while (i < a.size() && a[i] == x) ++i;
    while (j < b.size() && b[j] == x) ++j;
    d = std::max(d, std::fabs(static_cast<double>(i) / a.size() - static_cast<double>(j) / b.size()));
  }
  return d;
}

// The asymptotic critical value of the two-sample statistic at level alpha.
inline double ks_critical(double alpha, std::size_t n, std::size_t m) {
  const double c = std::sqrt(-std::log(alpha / 2) / 2);
  return c * std::sqrt(static_cast<double>(n + m) / (static_cast<double>(n) * m));
}

}  // namespace hapfine::testing_support
